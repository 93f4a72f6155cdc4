#pragma once
// The program's console messages, its own file name and the other built-in constants. The texts are the
// program's own, byte for byte; each ends in "$", the end mark of the DOS print service.
#include <cstdint>
#include <string_view>

namespace show::data {

inline constexpr std::string_view out_of_memory_message = "Out of memory error !!!\r\n$";
inline constexpr std::string_view need_386_message = "You need at least a 386 to run this program !!!\r\n$";
inline constexpr std::string_view need_gus_message =
    "You need a Gravis Ultrasound to run this program !!!\r\n$";
inline constexpr std::string_view file_error_message = "File error occurred !!!\r\n$";
inline constexpr std::string_view need_vga_message = "You need a VGA-card to run this program !!!\r\n$";
inline constexpr std::string_view need_dram_message =
    "Your Gravis Ultrasound should have at least 512Kb of DRAM to run this program !\r\n$";
inline constexpr std::string_view credit_notice = "(C) 1995-1996 by the Umbra Works.";
// A line break, then exactly one 80-column text line with no line end of its own.
inline constexpr std::string_view title_banner =
    "\r\n-Morla part I- Gravis Ultrasound version       (C) 1995-1996 by the Umbra Works.$";
inline constexpr std::string_view closing_line = "Morla part I - (C) 1995-1996 by the Umbra Works.\r\n$";

static_assert(credit_notice.size() == 33 && credit_notice.back() == '.');
static_assert(title_banner.size() == 2 + 80 + 1 && title_banner.substr(2 + 47, 33) == credit_notice);

// The program opens itself by this bare name, in the current directory.
inline constexpr std::string_view own_file_name = "QELMORLA.EXE"; // stored with its NUL: 13 bytes
// The appended module is the last this many bytes of the program file.
inline constexpr std::int32_t module_distance = 355'142;
inline constexpr std::uint16_t video_segment = 0xA000;

} // namespace show::data
