#pragma once
// Run-length compression of one bit-plane picture into a FrameRecord, the form in which the program carries
// its 156 pictures.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace show_content {

inline constexpr std::size_t frame_record_header_size = 6; // record_length (2), magic (3), escape (1)
inline constexpr std::size_t frame_record_max_size = 65535;
inline constexpr std::uint8_t frame_record_max_run = 255;
inline constexpr std::uint8_t frame_record_min_run = 3;
// Blank bytes appended when the stream would otherwise end in a literal (see encode_frame_record).
inline constexpr std::uint8_t frame_record_tail_zeros = 40;

// The escape a record for `picture` uses: the smallest byte value absent from what the record decodes to.
// `with_tail_zeros` says whether zero bytes will follow the picture. When every value occurs, the least
// frequent one (smallest on a tie) is used and its occurrences travel as runs.
std::uint8_t choose_escape(std::span<const std::uint8_t> picture, bool with_tail_zeros);

// Encodes `picture` (normally a plane page of 8,000 bytes) so that a decoder that stops once its read
// position reaches two bytes before the record's end still yields every byte. Throws std::length_error when
// the record would not fit its 16-bit length.
std::vector<std::uint8_t> encode_frame_record(std::span<const std::uint8_t> picture);

} // namespace show_content
