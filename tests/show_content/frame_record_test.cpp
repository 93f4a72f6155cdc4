#include "binary_file.h"
#include "frame_record_encoder.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace show_content {
namespace {

constexpr std::size_t page_size = 8000;
using Bytes = std::vector<std::uint8_t>;

// Decodes a record the way the program does: the end test follows each token and stops once the read
// position is within two bytes of the record's end, so a token beginning there is never drawn.
Bytes reference_decode(const Bytes& record) {
    const auto at = [&](std::size_t i) { return i < record.size() ? record[i] : std::uint8_t{0}; };
    const std::size_t length = at(0) | at(1) << 8;
    const std::uint8_t escape = at(5);
    const std::size_t end = length - 2;
    Bytes out;
    std::size_t p = 6;
    do {
        const std::uint8_t b = at(p++);
        if (b == escape) {
            out.insert(out.end(), at(p + 1), at(p));
            p += 2;
        } else {
            out.push_back(b);
        }
    } while (p < end);
    return out;
}

struct Token {
    bool run;
    std::uint8_t value;
    int count;
};

// All tokens up to the record's end, ignoring the end rule: what the encoder meant to say.
std::vector<Token> tokens_of(const Bytes& record) {
    std::vector<Token> tokens;
    const std::uint8_t escape = record[5];
    for (std::size_t p = 6; p < record.size();) {
        if (record[p] == escape && p + 2 < record.size()) {
            tokens.push_back({true, record[p + 1], record[p + 2]});
            p += 3;
        } else {
            tokens.push_back({false, record[p], 1});
            p += 1;
        }
    }
    return tokens;
}

void expect_decodes_to(const Bytes& record, const Bytes& picture) {
    ASSERT_GE(record.size(), 7u);
    EXPECT_EQ(record[0] | record[1] << 8, static_cast<int>(record.size()));
    EXPECT_EQ(std::string(record.begin() + 2, record.begin() + 5), "qel");
    EXPECT_LT(record.size(), 65536u);
    const Bytes out = reference_decode(record);
    ASSERT_GE(out.size(), picture.size());
    EXPECT_TRUE(std::equal(picture.begin(), picture.end(), out.begin()));
    for (std::size_t i = picture.size(); i < out.size(); ++i)
        ASSERT_EQ(out[i], 0) << "trailing byte " << i;
}

Bytes page(std::function<std::uint8_t(std::size_t)> byte_at) {
    Bytes p(page_size);
    for (std::size_t i = 0; i < page_size; ++i)
        p[i] = byte_at(i);
    return p;
}

Bytes with_tail(Bytes p, std::initializer_list<std::uint8_t> tail) {
    std::copy(tail.begin(), tail.end(), p.end() - static_cast<std::ptrdiff_t>(tail.size()));
    return p;
}

struct PictureCase {
    const char* name;
    Bytes picture;
    std::size_t decoded_size;
};

std::vector<PictureCase> tricky_pictures() {
    const Bytes zeros(page_size, 0);
    return {
        {"all zero", zeros, 8000},
        {"all 0xFF", Bytes(page_size, 0xFF), 8000},
        {"alternating", page([](std::size_t i) { return i % 2 ? 0xAA : 0x55; }), 8040},
        {"all values but 0x7E", page([](std::size_t i) { return i % 255 < 0x7E ? i % 255 : i % 255 + 1; }),
         8040},
        {"singletons at the end", with_tail(zeros, {0x12, 0x34}), 8040},
        {"one singleton after a run", with_tail(zeros, {0x01}), 8040},
        {"ends in a run of three", with_tail(zeros, {0x12, 0x34, 9, 9, 9}), 8000},
        {"run of 256 at the end", page([](std::size_t i) { return i < page_size - 256 ? 0 : 0x0F; }), 8040},
        {"run of 257 at the end", page([](std::size_t i) { return i < page_size - 257 ? 0 : 0x0F; }), 8040},
        {"run of 258 at the end", page([](std::size_t i) { return i < page_size - 258 ? 0 : 0x0F; }), 8000},
        {"no zero byte, singleton at the end", with_tail(Bytes(page_size, 0x11), {0x22}), 8040},
        {"one byte", Bytes{0x42}, 41},
    };
}

TEST(FrameRecordEncoder, TrickyPicturesRoundTripThroughTheEndRule) {
    for (const PictureCase& c : tricky_pictures()) {
        SCOPED_TRACE(c.name);
        const Bytes record = encode_frame_record(c.picture);
        expect_decodes_to(record, c.picture);
        EXPECT_EQ(reference_decode(record).size(), c.decoded_size);
    }
}

TEST(FrameRecordEncoder, KeepsTheRecordConventions) {
    for (const PictureCase& c : tricky_pictures()) {
        SCOPED_TRACE(c.name);
        const Bytes record = encode_frame_record(c.picture);
        const Bytes out = reference_decode(record);
        std::array<bool, 256> present{};
        for (const std::uint8_t b : out)
            present[b] = true;
        const std::uint8_t escape = record[5];
        EXPECT_FALSE(present[escape]);
        for (int v = 0; v < escape; ++v)
            EXPECT_TRUE(present[v]) << "smaller absent value " << v;
        for (const Token& t : tokens_of(record)) {
            if (!t.run) continue;
            EXPECT_GE(t.count, 3);
            EXPECT_LE(t.count, 255);
            EXPECT_NE(t.value, escape);
        }
    }
}

TEST(FrameRecordEncoder, LongStretchesSplitIntoFullRunsAndARemainder) {
    Bytes picture(600, 0x33); // 255 + 255 + 90
    picture.push_back(0x44);
    picture.push_back(0x44);
    picture.push_back(0x44);
    const auto tokens = tokens_of(encode_frame_record(picture));
    ASSERT_EQ(tokens.size(), 4u);
    EXPECT_EQ(tokens[0].count, 255);
    EXPECT_EQ(tokens[1].count, 255);
    EXPECT_EQ(tokens[2].count, 90);
    EXPECT_EQ(tokens[3].value, 0x44);
}

// With every byte value present no value is free for the escape; the record must still decode exactly.
TEST(FrameRecordEncoder, PictureWithEveryByteValueStillRoundTrips) {
    const Bytes picture = page([](std::size_t i) { return static_cast<std::uint8_t>(i * 7 + i / 256); });
    expect_decodes_to(encode_frame_record(picture), picture);
}

TEST(FrameRecordEncoder, GeneratedRecordsDecodeToThePictures) {
    const std::string dir = QELMORLA_CONTENT_DIR;
    ASSERT_TRUE(std::filesystem::exists(dir + "/frame_records.bin")) << "the build writes it";
    ASSERT_TRUE(std::filesystem::exists(dir + "/pictures.bin")) << "the build writes it";
    const Bytes records = read_binary_file(dir + "/frame_records.bin");
    const Bytes pictures = read_binary_file(dir + "/pictures.bin");
    ASSERT_EQ(pictures.size(), 156 * page_size);
    std::size_t offset = 0;
    for (int frame = 0; frame < 156; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        ASSERT_LE(offset + 2, records.size());
        const std::size_t length = records[offset] | records[offset + 1] << 8;
        ASSERT_LE(offset + length, records.size());
        const Bytes record(records.begin() + offset, records.begin() + offset + length);
        expect_decodes_to(
            record, Bytes(pictures.begin() + frame * page_size, pictures.begin() + (frame + 1) * page_size));
        offset += length;
    }
    EXPECT_EQ(offset, records.size());
}

} // namespace
} // namespace show_content
