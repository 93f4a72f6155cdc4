#include "host/files/png_writer.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace host {

namespace {

// What libpng's callbacks share with the writer. Trivially destructible, because a libpng error leaves
// the encoding by longjmp.
struct Encoding {
    std::FILE* file;
    char reason[128];
};

[[noreturn]] void on_error(png_structp png, png_const_charp message) {
    auto* encoding = static_cast<Encoding*>(png_get_error_ptr(png));
    std::snprintf(encoding->reason, sizeof encoding->reason, "%s", message);
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void write_bytes(png_structp png, png_bytep bytes, png_size_t count) {
    auto* encoding = static_cast<Encoding*>(png_get_io_ptr(png));
    if (std::fwrite(bytes, 1, count, encoding->file) != count) png_error(png, std::strerror(errno));
}

void flush_bytes(png_structp png) {
    auto* encoding = static_cast<Encoding*>(png_get_io_ptr(png));
    if (std::fflush(encoding->file) != 0) png_error(png, std::strerror(errno));
}

// Everything between setjmp and a possible longjmp lives here, where no object has a destructor to
// skip: the row pointers are the caller's, and libpng's own structures are freed by the caller too.
bool encode(png_structp png, png_infop info, int width, int height, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_compression_level(png, 6);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_rows(png, info, rows);
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    return true;
}

} // namespace

bool write_png_rgb(const std::string& path, int width, int height, std::span<const std::uint8_t> rgb,
                   std::string& error) {
    error.clear();
    if (width <= 0 || height <= 0 ||
        rgb.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3) {
        error = "cannot write " + path + ": no picture";
        return false;
    }
    std::vector<png_bytep> rows(static_cast<std::size_t>(height));
    for (std::size_t y = 0; y < rows.size(); ++y)
        rows[y] = const_cast<png_bytep>(rgb.data() + y * static_cast<std::size_t>(width) * 3);

    // Written under a temporary name first so that a failure never leaves half a picture behind.
    const std::string temporary = path + ".part";
    Encoding encoding{std::fopen(temporary.c_str(), "wb"), ""};
    if (!encoding.file) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &encoding, on_error, on_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool written = false;
    if (png && info) {
        png_set_write_fn(png, &encoding, write_bytes, flush_bytes);
        written = encode(png, info, width, height, rows.data());
    } else {
        std::snprintf(encoding.reason, sizeof encoding.reason, "out of memory");
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    if (std::fclose(encoding.file) != 0 && written) {
        written = false;
        std::snprintf(encoding.reason, sizeof encoding.reason, "%s", std::strerror(errno));
    }
    std::error_code renamed;
    if (written) std::filesystem::rename(temporary, path, renamed);
    if (written && !renamed) return true;
    error = "cannot write " + path + ": " + (renamed ? renamed.message() : std::string(encoding.reason));
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return false;
}

} // namespace host
