/*
 * Decodes an uncompressed 24- or 32-bit BMP held in memory into an RgbImage of opaque 0xAARRGGBB
 * pixels, top row first. DecodeBmp checks the signature, the information header's size and fields,
 * and the length of the pixel area before allocating anything. Each refusal is an IoError with
 * iocode::BadPicture whose text says why. The little-endian readers below take the header's fields
 * at their fixed offsets.
 */
#include "bmpfile.h"

#include <cstddef>

namespace skyreef {

namespace {

// The 14-byte file header ends where the information header starts with its own size, which tells
// the 12-byte core header from the 40-byte one and its longer successors.
constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint32_t kUncompressed = 0;

/// Content this reader does not take, and why.
IoError PictureRefused(const std::string& why) {
    return IoError(iocode::BadPicture, why);
}

// pos + 1 (pos + 3 for U32) must lie inside bytes; DecodeBmp checks the length before each read.
std::uint32_t U16(const std::vector<std::uint8_t>& bytes, std::size_t pos) {
    return static_cast<std::uint32_t>(bytes[pos]) | static_cast<std::uint32_t>(bytes[pos + 1]) << 8;
}

std::uint32_t U32(const std::vector<std::uint8_t>& bytes, std::size_t pos) {
    return U16(bytes, pos) | U16(bytes, pos + 2) << 16;
}

// Sign-extends to 64 bits, so a stored height of -2 stays -2 and negating any stored value cannot
// overflow.
std::int64_t I32(const std::vector<std::uint8_t>& bytes, std::size_t pos) {
    return static_cast<std::int32_t>(U32(bytes, pos));
}

} // namespace

RgbImage::RgbImage(int w, int h, std::uint32_t fill)
    : width(w), height(h), pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), fill) {
}

RgbImage DecodeBmp(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < 2 || bytes[0] != 'B' || bytes[1] != 'M') {
        throw PictureRefused("not a BMP picture (it does not start with \"BM\")");
    }
    // Four bytes past the file header are needed to read the header size at offset 14.
    if (bytes.size() < kFileHeaderSize + 4) {
        throw PictureRefused("damaged BMP: the file ends inside its header");
    }
    const std::uint32_t headerSize = U32(bytes, kFileHeaderSize);
    if (headerSize == kCoreHeaderSize) {
        throw PictureRefused("unsupported BMP: the old 12-byte header");
    }
    if (headerSize < kInfoHeaderSize) {
        throw PictureRefused("damaged BMP: a header of " + std::to_string(headerSize) + " bytes");
    }
    // Every field read below lies within these first 54 bytes.
    if (bytes.size() < kFileHeaderSize + kInfoHeaderSize) {
        throw PictureRefused("damaged BMP: the file ends inside its header");
    }
    const std::uint32_t dataOffset = U32(bytes, 10);
    const std::int64_t width = I32(bytes, 18);
    const std::int64_t storedHeight = I32(bytes, 22);
    const std::uint32_t planes = U16(bytes, 26);
    const std::uint32_t bits = U16(bytes, 28);
    const std::uint32_t compression = U32(bytes, 30);

    if (compression != kUncompressed) {
        throw PictureRefused("unsupported BMP: compressed or masked pixels (compression " +
                             std::to_string(compression) + ")");
    }
    if (bits != 24 && bits != 32) {
        throw PictureRefused("unsupported BMP: " + std::to_string(bits) +
                             " bits per pixel (only 24 and 32 are read)");
    }
    if (planes != 1) {
        throw PictureRefused("damaged BMP: " + std::to_string(planes) + " colour planes");
    }
    // A negative height stores the rows top-down.
    const bool topDown = storedHeight < 0;
    // The most negative 32-bit height negates to 2^31 here and is refused by the size check below.
    const std::int64_t height = topDown ? -storedHeight : storedHeight;
    if (width <= 0 || height <= 0 || width > BmpMaxSide || height > BmpMaxSide) {
        throw PictureRefused("unsupported BMP: a picture of " + std::to_string(width) + "x" +
                             std::to_string(height) + " pixels");
    }

    // For a width of 5 at 24 bits, 15 bytes round up to a stride of 16. With both sides at most
    // BmpMaxSide and at most 4 bytes a pixel, need stays within 2^30 and cannot overflow.
    const std::size_t pixelBytes = bits / 8;
    // Rows are padded to whole 4-byte words.
    const std::size_t stride = (static_cast<std::size_t>(width) * pixelBytes + 3) & ~std::size_t{3};
    const std::size_t need = stride * static_cast<std::size_t>(height);
    // dataOffset is compared first so the subtraction cannot wrap; any bytes between the headers
    // and dataOffset are skipped unread.
    if (dataOffset > bytes.size() || bytes.size() - dataOffset < need) {
        throw PictureRefused(
            "damaged BMP: the file ends inside its pixels (" +
            std::to_string(dataOffset > bytes.size() ? 0 : bytes.size() - dataOffset) + " of " +
            std::to_string(need) + " bytes)");
    }

    RgbImage image(static_cast<int>(width), static_cast<int>(height), 0);
    for (int y = 0; y < image.height; ++y) {
        // A bottom-up file stores the picture's last row first, so output row 0 reads stored row
        // height - 1.
        const int stored = topDown ? y : image.height - 1 - y;
        const std::uint8_t* p =
            bytes.data() + dataOffset + static_cast<std::size_t>(stored) * stride;
        for (int x = 0; x < image.width; ++x, p += pixelBytes) {
            // Pixels are stored blue, green, red; the fourth byte of a 32-bit pixel is skipped and
            // alpha is set to 0xFF.
            image.SetPixel(x, y,
                           0xFF000000u | static_cast<std::uint32_t>(p[2]) << 16 |
                               static_cast<std::uint32_t>(p[1]) << 8 | p[0]);
        }
    }
    return image;
}

} // namespace skyreef
