#include "mapimage.h"

#include <png.h>

#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>

namespace skyreef::cli {

namespace {

void AppendToVector(png_structp png, png_bytep data, png_size_t size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    bool stored = true;
    try {
        out->insert(out->end(), data, data + size);
    } catch (const std::bad_alloc&) {
        stored = false;
    }
    if (!stored) {
        png_error(png, "out of memory");
    }
}

void NoFlush(png_structp) {}

// libpng reports failures by jumping back to WriteRows; the message waits
// here meanwhile.
struct Failure {
    char message[256] = "";
};

void Fail(png_structp png, png_const_charp message) {
    auto* failure = static_cast<Failure*>(png_get_error_ptr(png));
    std::snprintf(failure->message, sizeof failure->message, "%s", message);
    png_longjmp(png, 1);
}

void Ignore(png_structp, png_const_charp) {}

// Only plain locals here: the jump back skips no destructor.
bool WriteRows(png_structp png, png_infop info, const RgbImage& image, std::uint8_t* row) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    // Every pixel is opaque: 8-bit RGB, no alpha channel.
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t pixel = image.Pixel(x, y);
            row[3 * x] = static_cast<std::uint8_t>(pixel >> 16);
            row[3 * x + 1] = static_cast<std::uint8_t>(pixel >> 8);
            row[3 * x + 2] = static_cast<std::uint8_t>(pixel);
        }
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    return true;
}

struct WriteGuard {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~WriteGuard() { png_destroy_write_struct(&png, &info); }
};

} // namespace

std::vector<std::uint8_t> EncodePng(const RgbImage& image) {
    if (image.width <= 0 || image.height <= 0) {
        throw std::runtime_error("cannot encode the map as PNG: it is empty");
    }
    Failure failure;
    WriteGuard guard;
    guard.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, Fail, Ignore);
    if (!guard.png || !(guard.info = png_create_info_struct(guard.png))) {
        throw std::runtime_error("cannot encode the map as PNG: out of memory");
    }
    std::vector<std::uint8_t> out;
    png_set_write_fn(guard.png, &out, AppendToVector, NoFlush);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(image.width) * 3);
    if (!WriteRows(guard.png, guard.info, image, row.data())) {
        throw std::runtime_error(std::string("cannot encode the map as PNG: ") + failure.message);
    }
    return out;
}

} // namespace skyreef::cli
