#include "mapimage.h"

// zlib then takes its input through const pointers.
#define ZLIB_CONST
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>

namespace skyreef::cli {

namespace {

[[noreturn]] void Fail(const std::string& why) {
    throw std::runtime_error("cannot encode the map as PNG: " + why);
}

// The compressed stream goes out in IDAT chunks of at most this size, so only
// one chunk's worth of it is held apart from the output, and every chunk's
// length fits the int-sized counts zlib's crc32 takes.
constexpr std::size_t kMaxIdat = std::size_t{1} << 16;

// Three bytes a pixel: 8-bit RGB, every pixel opaque.
constexpr std::size_t kPixelBytes = 3;

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

void AppendChunk(std::vector<std::uint8_t>& out, const char (&type)[5], const std::uint8_t* data,
                 std::size_t size) {
    PutU32(out, static_cast<std::uint32_t>(size));
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + size);
    // The CRC covers the type and the data, not the length.
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), out.data() + typeAt, static_cast<uInt>(4 + size));
    PutU32(out, static_cast<std::uint32_t>(crc));
}

/// Deflates what it is fed into the image's IDAT chunks.
class IdatWriter {
public:
    explicit IdatWriter(std::vector<std::uint8_t>& png) : png_(png), buffer_(kMaxIdat) {
        // Level 6: the level map comes out 1% larger than at 9 in a quarter of
        // the time. Z_FILTERED suits the small differences the row filters leave.
        const int rc = deflateInit2(&stream_, 6, Z_DEFLATED, 15, 8, Z_FILTERED);
        if (rc != Z_OK) {
            Fail(rc == Z_MEM_ERROR ? "out of memory" : Reason(rc));
        }
        open_ = true;
    }

    ~IdatWriter() {
        // Only on a failure already being reported; the result then is moot.
        if (open_) {
            deflateEnd(&stream_);
        }
    }

    IdatWriter(const IdatWriter&) = delete;
    IdatWriter& operator=(const IdatWriter&) = delete;

    void Write(const std::uint8_t* data, std::size_t size) { Deflate(data, size, Z_NO_FLUSH); }

    /// Ends the stream and writes out what is left of it.
    void Finish() {
        Deflate(nullptr, 0, Z_FINISH);
        if (used_ > 0) {
            AppendChunk(png_, "IDAT", buffer_.data(), used_);
            used_ = 0;
        }
        open_ = false;
        const int rc = deflateEnd(&stream_);
        if (rc != Z_OK) {
            Fail(Reason(rc));
        }
    }

private:
    std::string Reason(int rc) const {
        return std::string("zlib: ") + (stream_.msg ? stream_.msg : zError(rc));
    }

    void Deflate(const std::uint8_t* data, std::size_t size, int flush) {
        // zlib counts its input in uInt; a row can in theory be longer.
        constexpr std::size_t kMaxPiece = std::size_t{1} << 30;
        do {
            const std::size_t piece = std::min(size, kMaxPiece);
            stream_.next_in = data;
            stream_.avail_in = static_cast<uInt>(piece);
            data += piece;
            size -= piece;
            const int mode = size == 0 ? flush : Z_NO_FLUSH;
            int rc = Z_OK;
            do {
                stream_.next_out = buffer_.data() + used_;
                stream_.avail_out = static_cast<uInt>(kMaxIdat - used_);
                rc = deflate(&stream_, mode);
                // There is always room to write, and input or a finish to act
                // on, so anything else is zlib failing.
                if (rc != Z_OK && rc != Z_STREAM_END) {
                    Fail(Reason(rc));
                }
                used_ = kMaxIdat - stream_.avail_out;
                if (used_ == kMaxIdat) {
                    AppendChunk(png_, "IDAT", buffer_.data(), used_);
                    used_ = 0;
                }
            } while (stream_.avail_in > 0 || (mode == Z_FINISH && rc != Z_STREAM_END));
        } while (size > 0);
    }

    std::vector<std::uint8_t>& png_;
    std::vector<std::uint8_t> buffer_;
    std::size_t used_ = 0;
    z_stream stream_{};
    bool open_ = false;
};

int Paeth(int left, int up, int upLeft) {
    const int guess = left + up - upLeft;
    const int toLeft = std::abs(guess - left);
    const int toUp = std::abs(guess - up);
    const int toUpLeft = std::abs(guess - upLeft);
    if (toLeft <= toUp && toLeft <= toUpLeft) {
        return left;
    }
    return toUp <= toUpLeft ? up : upLeft;
}

/// Writes `row` filtered with `type` (None, Sub, Up, Average, Paeth) into
/// `out` after the type byte; returns the sum of the filtered bytes taken as
/// signed, a cheap guess at how well deflate packs them.
std::uint64_t FilterRow(int type, const std::vector<std::uint8_t>& row,
                        const std::vector<std::uint8_t>& above, std::vector<std::uint8_t>& out) {
    out[0] = static_cast<std::uint8_t>(type);
    std::uint64_t cost = 0;
    for (std::size_t i = 0; i < row.size(); ++i) {
        const int left = i >= kPixelBytes ? row[i - kPixelBytes] : 0;
        const int up = above[i];
        const int upLeft = i >= kPixelBytes ? above[i - kPixelBytes] : 0;
        int predicted = 0;
        switch (type) {
        case 1:
            predicted = left;
            break;
        case 2:
            predicted = up;
            break;
        case 3:
            predicted = (left + up) / 2;
            break;
        case 4:
            predicted = Paeth(left, up, upLeft);
            break;
        default:
            break;
        }
        const auto value = static_cast<std::uint8_t>(row[i] - predicted);
        out[i + 1] = value;
        cost += value < 128 ? value : 256 - value;
    }
    return cost;
}

std::vector<std::uint8_t> Encode(const RgbImage& image) {
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

    std::vector<std::uint8_t> header;
    PutU32(header, static_cast<std::uint32_t>(image.width));
    PutU32(header, static_cast<std::uint32_t>(image.height));
    // Bit depth 8, colour type 2 (RGB), deflate, adaptive filtering, no interlace.
    header.insert(header.end(), {8, 2, 0, 0, 0});
    AppendChunk(png, "IHDR", header.data(), header.size());

    const std::size_t rowBytes = static_cast<std::size_t>(image.width) * kPixelBytes;
    std::vector<std::uint8_t> row(rowBytes), above(rowBytes, 0);
    std::vector<std::uint8_t> best(rowBytes + 1), trial(rowBytes + 1);
    IdatWriter idat(png);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t pixel = image.Pixel(x, y);
            const std::size_t at = static_cast<std::size_t>(x) * kPixelBytes;
            row[at] = static_cast<std::uint8_t>(pixel >> 16);
            row[at + 1] = static_cast<std::uint8_t>(pixel >> 8);
            row[at + 2] = static_cast<std::uint8_t>(pixel);
        }
        // Each row takes the filter that leaves the smallest bytes; a tie goes
        // to the lower type, so the same image always gives the same file.
        std::uint64_t bestCost = FilterRow(0, row, above, best);
        for (int type = 1; type <= 4; ++type) {
            const std::uint64_t cost = FilterRow(type, row, above, trial);
            if (cost < bestCost) {
                bestCost = cost;
                best.swap(trial);
            }
        }
        idat.Write(best.data(), best.size());
        row.swap(above);
    }
    idat.Finish();

    AppendChunk(png, "IEND", nullptr, 0);
    return png;
}

} // namespace

std::vector<std::uint8_t> EncodePng(const RgbImage& image) {
    if (image.width <= 0 || image.height <= 0) {
        throw std::runtime_error("cannot encode the map as PNG: it is empty");
    }
    try {
        return Encode(image);
    } catch (const std::bad_alloc&) {
        Fail("out of memory");
    }
}

} // namespace skyreef::cli
