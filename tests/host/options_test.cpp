#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/command_line/options.h"

namespace {

using host::Options;

std::variant<Options, std::string> parse(std::vector<std::string_view> args) {
    return host::parse_options(args);
}

TEST(Options, DefaultsDescribeTheDemosMachine) {
    const auto parsed = parse({});
    ASSERT_TRUE(std::holds_alternative<Options>(parsed));
    const Options& o = std::get<Options>(parsed);
    EXPECT_FALSE(o.headless);
    EXPECT_TRUE(o.machine.gus);
    EXPECT_TRUE(o.machine.vga);
    EXPECT_EQ(o.machine.gus_config.base_port, 0x220);
    EXPECT_EQ(o.machine.gus_config.dram_kib, 1024u);
    EXPECT_EQ(o.machine.cpu, machine::CpuModel::i386);
    EXPECT_EQ(o.machine.free_kib, 600u);
    EXPECT_EQ(o.machine.port_cost, machine::port_access_cost);
    EXPECT_TRUE(o.wav_path.empty() && o.frames_dir.empty() && o.trace_path.empty() && o.keys.empty());
}

TEST(Options, EveryOptionReachesItsSetting) {
    const auto parsed =
        parse({"--headless", "--wav", "a.wav",          "--frames=out", "--trace",  "t.json", "--no-gus",
               "--gus-port", "0x260", "--gus-dram",     "512",          "--no-vga", "--cpu",  "286",
               "--free-kib", "64",    "--fullscreen",   "--scale",      "2",        "--keys", "4c@1",
               "--drawing",  "cpu",   "--port-cost-ns", "20000"});
    ASSERT_TRUE(std::holds_alternative<Options>(parsed)) << std::get<std::string>(parsed);
    const Options& o = std::get<Options>(parsed);
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.wav_path, "a.wav");
    EXPECT_EQ(o.frames_dir, "out");
    EXPECT_EQ(o.trace_path, "t.json");
    EXPECT_FALSE(o.machine.gus);
    EXPECT_EQ(o.machine.gus_config.base_port, 0x260);
    EXPECT_EQ(o.machine.gus_config.dram_kib, 512u);
    EXPECT_FALSE(o.machine.vga);
    EXPECT_EQ(o.machine.cpu, machine::CpuModel::i286);
    EXPECT_EQ(o.machine.free_kib, 64u);
    EXPECT_EQ(o.machine.port_cost, machine::microseconds(20));
    EXPECT_TRUE(o.fullscreen);
    EXPECT_EQ(o.scale, 2);
    EXPECT_EQ(o.drawing, host::Drawing::cpu);
    ASSERT_EQ(o.keys.size(), 1u);
    EXPECT_EQ(o.keys[0].scan_code, 0x4C);
}

struct ValueCase {
    std::vector<std::string_view> args;
    bool accepted;
};

class OptionValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(OptionValues, AreAcceptedOnlyInRange) {
    const auto parsed = parse(GetParam().args);
    EXPECT_EQ(std::holds_alternative<Options>(parsed), GetParam().accepted)
        << (std::holds_alternative<std::string>(parsed) ? std::get<std::string>(parsed) : "accepted");
}

INSTANTIATE_TEST_SUITE_P(
    Table, OptionValues,
    ::testing::Values(
        ValueCase{{"--gus-port", "0x210"}, true}, ValueCase{{"--gus-port", "240"}, true},
        ValueCase{{"--gus-port", "0x200"}, false}, ValueCase{{"--gus-port", "0x270"}, false},
        ValueCase{{"--gus-port", "0x228"}, false}, ValueCase{{"--gus-port", "0xzz"}, false},
        ValueCase{{"--gus-dram", "256"}, true}, ValueCase{{"--gus-dram", "768"}, true},
        ValueCase{{"--gus-dram", "640"}, false}, ValueCase{{"--gus-dram", "2048"}, false},
        ValueCase{{"--cpu", "8086"}, true}, ValueCase{{"--cpu", "486"}, false},
        ValueCase{{"--cpu", "386sx"}, false}, ValueCase{{"--free-kib", "620"}, true},
        ValueCase{{"--free-kib", "63"}, false}, ValueCase{{"--free-kib", "621"}, false},
        ValueCase{{"--free-kib", "-1"}, false}, ValueCase{{"--free-kib", "99999999999999999999999"}, false},
        ValueCase{{"--scale", "1"}, true}, ValueCase{{"--scale", "0"}, false},
        ValueCase{{"--scale", "17"}, false}, ValueCase{{"--wav", ""}, false},
        ValueCase{{"--headless=yes"}, false}, ValueCase{{"--wav"}, false}, ValueCase{{"--cpu"}, false},
        ValueCase{{"--record", "a.mkv"}, true}, ValueCase{{"--record", "a.avi"}, false},
        ValueCase{{"--record", "mp4"}, false}, ValueCase{{"--record-size", "320x240"}, true},
        ValueCase{{"--record-size", "7680X4320"}, true}, ValueCase{{"--record-size", "321x240"}, false},
        ValueCase{{"--record-size", "158x120"}, false}, ValueCase{{"--record-size", "1600x4322"}, false},
        ValueCase{{"--record-size", "1600*1200"}, false}, ValueCase{{"--record-size", "x1200"}, false},
        ValueCase{{"--audio-latency", "5"}, true}, ValueCase{{"--audio-latency", "500"}, true},
        ValueCase{{"--audio-latency", "4"}, false}, ValueCase{{"--audio-latency", "501"}, false},
        ValueCase{{"--audio-latency", "30ms"}, false}, ValueCase{{"--stats=1"}, false},
        ValueCase{{"--drawing", "gpu"}, true}, ValueCase{{"--drawing", "auto"}, true},
        ValueCase{{"--drawing", "opengl"}, false}, ValueCase{{"--port-cost-ns", "100"}, true},
        ValueCase{{"--port-cost-ns", "100000"}, true}, ValueCase{{"--port-cost-ns", "99"}, false},
        ValueCase{{"--port-cost-ns", "100001"}, false}, ValueCase{{"--port-cost-ns", "20us"}, false}));

TEST(Options, RecordingRunsHeadlessAtItsSize) {
    const auto parsed =
        parse({"--record", "show.webm", "--record-size", "640x480", "--audio-latency", "45", "--stats"});
    ASSERT_TRUE(std::holds_alternative<Options>(parsed)) << std::get<std::string>(parsed);
    const Options& o = std::get<Options>(parsed);
    EXPECT_EQ(o.record_path, "show.webm");
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.record_width, 640);
    EXPECT_EQ(o.record_height, 480);
    EXPECT_EQ(o.audio_latency_ms, 45u);
    EXPECT_TRUE(o.stats);

    const Options defaults = std::get<Options>(parse({}));
    EXPECT_EQ(defaults.record_width, 1600);
    EXPECT_EQ(defaults.record_height, 1200);
    EXPECT_EQ(defaults.audio_latency_ms, 30u);
    EXPECT_FALSE(defaults.stats);
}

TEST(Options, ErrorsNameTheOffenderInOneLine) {
    const struct {
        std::vector<std::string_view> args;
        std::string message;
    } cases[] = {
        {{"--bogus"}, "unknown option '--bogus' (see --help)"},
        {{"stray"}, "unexpected argument 'stray' (see --help)"},
        {{"--wav"}, "option --wav needs a value"},
        {{"--cpu", "486"}, "bad value '486' for --cpu (8086, 286 or 386)"},
        {{"--gus-port", "0x300"},
         "bad value '0x300' for --gus-port (0x210, 0x220, 0x230, 0x240, 0x250 or 0x260)"},
        {{"--port-cost-ns", "50"}, "bad value '50' for --port-cost-ns (100..100000 ns)"},
        {{"--keys", "4c@2,cc@1"},
         "key 'cc@1' in --keys comes before the key ahead of it (times must be in order)"},
    };
    for (const auto& c : cases) {
        const auto parsed = parse(c.args);
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << c.message;
        EXPECT_EQ(std::get<std::string>(parsed), c.message);
        EXPECT_EQ(std::get<std::string>(parsed).find('\n'), std::string::npos);
    }
}

TEST(Keys, ListGivesScanCodesAtExactVirtualTimes) {
    const auto parsed = host::parse_keys("4c@12.5,CC@12.6,1@0,e0@100000");
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << "times out of order must be refused";

    const auto ok = host::parse_keys("1@0,4c@12.5,CC@12.6,e0@100000");
    ASSERT_TRUE(std::holds_alternative<std::vector<machine::ScheduledKey>>(ok)) << std::get<std::string>(ok);
    const auto& keys = std::get<std::vector<machine::ScheduledKey>>(ok);
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[0].scan_code, 0x01);
    EXPECT_EQ(keys[0].time, 0u);
    EXPECT_EQ(keys[1].scan_code, 0x4C);
    EXPECT_EQ(keys[1].time, machine::units_per_second * 25 / 2);
    EXPECT_EQ(keys[2].scan_code, 0xCC);
    EXPECT_EQ(keys[2].time, machine::units_per_second * 126 / 10);
    EXPECT_EQ(keys[3].time, machine::units_per_second * 100000);
}

TEST(Keys, MalformedItemsAreRefused) {
    for (const std::string_view list : {"", "4c", "@1", "4c@", "100@1", "4g@1", "4c@1.", "4c@.5", "4c@-1",
                                        "4c@1e3", "4c@1,", "4c@100001", "4c@0.1234567891"}) {
        EXPECT_TRUE(std::holds_alternative<std::string>(host::parse_keys(list))) << list;
    }
}

TEST(Seconds, NineDecimalsAreExactAndLargeValuesDoNotOverflow) {
    machine::Ticks t = 0;
    ASSERT_TRUE(host::parse_seconds("0.000000001", t));
    EXPECT_EQ(t, machine::units_per_second / 1'000'000'000);
    ASSERT_TRUE(host::parse_seconds("99999.999999999", t));
    EXPECT_GT(t, 99999 * machine::units_per_second);
    EXPECT_LT(t, 100000 * machine::units_per_second);
}

TEST(ModplayOptions, TakeOneModuleAndTheirOwnSettings) {
    std::vector<std::string_view> args{"song.mod",      "--wav", "o.wav",      "--gus-dram", "256",
                                       "--max-seconds", "2.5",   "--headless", "--trace",    "t.json"};
    const auto parsed = host::parse_modplay_options(args);
    ASSERT_TRUE(std::holds_alternative<host::ModplayOptions>(parsed)) << std::get<std::string>(parsed);
    const auto& o = std::get<host::ModplayOptions>(parsed);
    EXPECT_EQ(o.module_path, "song.mod");
    EXPECT_EQ(o.wav_path, "o.wav");
    EXPECT_EQ(o.dram_kib, 256u);
    EXPECT_EQ(o.max_time, machine::units_per_second * 5 / 2);
    EXPECT_TRUE(o.headless);

    std::vector<std::string_view> bare{"song.mod"};
    EXPECT_EQ(std::get<host::ModplayOptions>(host::parse_modplay_options(bare)).max_time,
              machine::units_per_second * host::default_max_seconds);

    for (std::vector<std::string_view> bad :
         std::vector<std::vector<std::string_view>>{{},
                                                    {"a.mod", "b.mod"},
                                                    {"a.mod", "--max-seconds", "0"},
                                                    {"a.mod", "--gus-dram", "100"},
                                                    {"a.mod", "--no-gus"}}) {
        EXPECT_TRUE(std::holds_alternative<std::string>(host::parse_modplay_options(bad)));
    }
}

} // namespace
