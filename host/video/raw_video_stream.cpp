/*
 * Writes the framing of a Matroska (EBML) stream by hand. Each element is an ID, an 8-byte size
 * and a body; an element that holds others is built in its own byte vector first and then wrapped
 * by put_element, so its size is known. raw_video_stream_header is written once at the start.
 * raw_video_frame_header goes in front of every picture, and the caller must then write exactly
 * pixel_bytes of pixels, because the cluster and block sizes already count them.
 */
#include "host/video/raw_video_stream.h"

#include <string_view>

namespace host {

namespace {

// Element IDs keep their length marker bits, so they are written as they appear in the format's
// tables.
enum : std::uint32_t {
    ebml_header = 0x1A45DFA3,
    ebml_version = 0x4286,
    ebml_read_version = 0x42F7,
    ebml_max_id_length = 0x42F2,
    ebml_max_size_length = 0x42F3,
    doc_type = 0x4282,
    doc_type_version = 0x4287,
    doc_type_read_version = 0x4285,
    segment = 0x18538067,
    info = 0x1549A966,
    timestamp_scale = 0x2AD7B1,
    muxing_app = 0x4D80,
    writing_app = 0x5741,
    tracks = 0x1654AE6B,
    track_entry = 0xAE,
    track_number = 0xD7,
    track_uid = 0x73C5,
    track_type = 0x83,
    codec_id = 0x86,
    default_duration = 0x23E383,
    video = 0xE0,
    pixel_width = 0xB0,
    pixel_height = 0xBA,
    colour_space = 0x2EB524,
    colour = 0x55B0,
    matrix_coefficients = 0x55B1,
    colour_range = 0x55B9,
    transfer_characteristics = 0x55BA,
    colour_primaries = 0x55BB,
    cluster = 0x1F43B675,
    cluster_timestamp = 0xE7,
    simple_block = 0xA3,
};

constexpr std::uint64_t nanoseconds_per_tick = 1000; // timestamps in microseconds
constexpr std::uint8_t video_track_type = 1;
constexpr std::uint8_t key_frame_flag = 0x80;

using Bytes = std::vector<std::uint8_t>;

void put_id(Bytes& out, std::uint32_t id) {
    // The ID's length is taken from its highest non-zero byte, and the bytes go out most
    // significant first: 0x4286 becomes the two bytes 0x42, 0x86.
    int bytes = id > 0xFFFFFF ? 4 : id > 0xFFFF ? 3 : id > 0xFF ? 2 : 1;
    while (bytes-- > 0)
        out.push_back(static_cast<std::uint8_t>(id >> (8 * bytes)));
}

// A size as an 8-byte variable-length integer: always long enough, and the pictures need the room.
void put_size(Bytes& out, std::uint64_t size) {
    // A first byte of 0x01 marks an 8-byte length whose own value bits are zero, so the size sits
    // in the seven bytes that follow, big-endian, and must fit in 56 bits. For example, 300 is
    // written as 01 00 00 00 00 00 01 2C.
    out.push_back(0x01);
    for (int i = 6; i >= 0; --i)
        out.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
}

void put_element(Bytes& out, std::uint32_t id, const Bytes& body) {
    put_id(out, id);
    put_size(out, body.size());
    out.insert(out.end(), body.begin(), body.end());
}

void put_uint(Bytes& out, std::uint32_t id, std::uint64_t value) {
    Bytes body;
    // Uses the fewest bytes that hold the value, at least one and at most eight: 0 gives 00, and
    // 1000 gives 03 E8.
    int bytes = 1;
    while (bytes < 8 && value >> (8 * bytes) != 0)
        ++bytes;
    while (bytes-- > 0)
        body.push_back(static_cast<std::uint8_t>(value >> (8 * bytes)));
    put_element(out, id, body);
}

void put_text(Bytes& out, std::uint32_t id, std::string_view text) {
    put_element(out, id, Bytes(text.begin(), text.end()));
}

} // namespace

std::vector<std::uint8_t> raw_video_stream_header(PictureSize size, PixelFormat format,
                                                  std::uint64_t frame_ns) {
    Bytes header;
    put_uint(header, ebml_version, 1);
    put_uint(header, ebml_read_version, 1);
    put_uint(header, ebml_max_id_length, 4);
    put_uint(header, ebml_max_size_length, 8);
    put_text(header, doc_type, "matroska");
    put_uint(header, doc_type_version, 4);
    put_uint(header, doc_type_read_version, 2);

    Bytes segment_info;
    // With 1000 ns a tick, every cluster time and block offset below counts microseconds.
    put_uint(segment_info, timestamp_scale, nanoseconds_per_tick);
    put_text(segment_info, muxing_app, "QELMORLA");
    put_text(segment_info, writing_app, "QELMORLA");

    Bytes picture;
    put_uint(picture, pixel_width, static_cast<std::uint64_t>(size.width));
    put_uint(picture, pixel_height, static_cast<std::uint64_t>(size.height));
    // The pixel format as a four-character code: 'R','G','B' and the bits per pixel, or planar 4:2:0.
    if (format == PixelFormat::rgb24) {
        put_element(picture, colour_space, Bytes{'R', 'G', 'B', 24});
    } else {
        put_element(picture, colour_space, Bytes{'I', '4', '2', '0'});
        // BT.709 in TV range, as the scaler converts (the codes of ITU-T H.273).
        Bytes bt709;
        put_uint(bt709, matrix_coefficients, 1);
        put_uint(bt709, colour_range, 1);
        put_uint(bt709, transfer_characteristics, 1);
        put_uint(bt709, colour_primaries, 1);
        put_element(picture, colour, bt709);
    }

    Bytes track;
    put_uint(track, track_number, 1);
    put_uint(track, track_uid, 1);
    put_uint(track, track_type, video_track_type);
    put_text(track, codec_id, "V_UNCOMPRESSED");
    // Unlike the cluster times, which count ticks, this value is in nanoseconds.
    put_uint(track, default_duration, frame_ns);
    put_element(track, video, picture);
    Bytes track_list;
    put_element(track_list, track_entry, track);

    Bytes out;
    put_element(out, ebml_header, header);
    // The segment is not wrapped by put_element, because its content (info, tracks and every
    // cluster written later) follows in the same stream.
    put_id(out, segment);
    // All ones: a size that is not known, as for a live stream.
    out.insert(out.end(), {0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    put_element(out, info, segment_info);
    put_element(out, tracks, track_list);
    return out;
}

std::vector<std::uint8_t> raw_video_frame_header(std::uint64_t time_us, std::uint64_t pixel_bytes) {
    Bytes timestamp;
    // The cluster's timestamp holds the picture's absolute time, and the block below sits 0 ticks
    // after it.
    put_uint(timestamp, cluster_timestamp, time_us);
    // Track 1 (as a one-byte variable-length number), 0 ticks after the cluster's time, a key frame.
    const Bytes block_head{0x81, 0x00, 0x00, key_frame_flag};

    Bytes block_id_and_size;
    put_id(block_id_and_size, simple_block);
    // The block's size counts its 4-byte head plus the pixels that the caller writes after this
    // header.
    put_size(block_id_and_size, block_head.size() + pixel_bytes);

    Bytes out;
    put_id(out, cluster);
    // The cluster's size is the sum of its parts. With time_us 1000 the timestamp element is 11
    // bytes (1 for the ID, 8 for the size, 2 for the value), the block ID and size take 9, and the
    // head takes 4, so 1600×1200 RGB pixels (5,760,000 bytes) give a size of 5,760,024.
    put_size(out, timestamp.size() + block_id_and_size.size() + block_head.size() + pixel_bytes);
    out.insert(out.end(), timestamp.begin(), timestamp.end());
    out.insert(out.end(), block_id_and_size.begin(), block_id_and_size.end());
    out.insert(out.end(), block_head.begin(), block_head.end());
    // The pixels are not included: the returned bytes end exactly where they begin.
    return out;
}

} // namespace host
