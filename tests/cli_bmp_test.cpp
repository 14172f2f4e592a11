// The core's BMP reader: the generated pictures and every form it takes,
// checked against Qt's reading of the same bytes, and what it refuses.
#include "bmpfile.h"
#include "ioerror.h"
#include "testutil.h"
#include "picturefile.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

using skyreef::DecodeBmp;
using skyreef::ReadBmpFile;
using skyreef::RgbImage;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Stores the low 16 bits of value little-endian, as every BMP field is stored: 0x1234 puts 0x34 at
// pos and 0x12 at pos + 1. Higher bits are dropped, and pos + 1 must lie inside out.
void Put16(Bytes& out, std::size_t pos, std::uint32_t value) {
    out[pos] = static_cast<std::uint8_t>(value);
    out[pos + 1] = static_cast<std::uint8_t>(value >> 8);
}

// The low half goes first, so 0x11223344 lands as 44 33 22 11. The refusal cases also use it to
// overwrite one field of a good file, passing a negative number as its two's complement, such as
// 0xFFFFFFFD for -3.
void Put32(Bytes& out, std::size_t pos, std::uint32_t value) {
    Put16(out, pos, value & 0xFFFF);
    Put16(out, pos + 2, value >> 16);
}

// Every pixel differs from its neighbours in each channel, so a swapped
// channel, row or column shows.
std::uint32_t PatternPixel(int x, int y) {
    // The top byte is always FF, so the value can equal what an opaque Qt RGB32 pixel returns. At
    // (0, 0) red is 0, green 13 and blue 200, giving 0xFF000DC8; each channel is masked to 0..255.
    return 0xFF000000u | static_cast<std::uint32_t>((x * 37 + y * 11) & 0xFF) << 16 |
           static_cast<std::uint32_t>((x * 5 + y * 71 + 13) & 0xFF) << 8 |
           static_cast<std::uint32_t>((x * 101 + y * 3 + 200) & 0xFF);
}

// One layout to encode. bits is 24 or 32, since EncodePattern writes bits / 8 bytes a pixel.
// topDown selects a negative height, and headerSize is the info header's length, which is 40, 108
// or 124 here.
struct Form {
    int width;
    int height;
    int bits;
    bool topDown;
    std::uint32_t headerSize;
};

// A BMP written from the file format's layout, independently of the reader.
Bytes EncodePattern(const Form& form) {
    const std::size_t pixelBytes = static_cast<std::size_t>(form.bits / 8);
    // Rows are padded to a multiple of 4 bytes: 5 pixels at 24 bits take 15 bytes, and (15 + 3) /
    // 4 * 4 = 16.
    const std::size_t stride = (form.width * pixelBytes + 3) / 4 * 4;
    // The 14-byte file header comes first, then the info header, then the pixels at once with no
    // colour table: 54 for a 40-byte header.
    const std::size_t offset = 14 + form.headerSize;
    // The buffer is zero-filled, so every field not set below reads as 0: compression at 30
    // (uncompressed), the resolutions, the colour counts and the rest of a 108- or 124-byte
    // header. The row padding is 0 as well.
    Bytes out(offset + stride * form.height, 0);
    out[0] = 'B';
    out[1] = 'M';
    Put32(out, 2, static_cast<std::uint32_t>(out.size()));
    Put32(out, 10, static_cast<std::uint32_t>(offset));
    Put32(out, 14, form.headerSize);
    Put32(out, 18, static_cast<std::uint32_t>(form.width));
    // A negative height marks a top-down file; the cast keeps its two's complement bits.
    Put32(out, 22, static_cast<std::uint32_t>(form.topDown ? -form.height : form.height));
    Put16(out, 26, 1);
    Put16(out, 28, static_cast<std::uint32_t>(form.bits));
    Put32(out, 34, static_cast<std::uint32_t>(stride * form.height));
    for (int y = 0; y < form.height; ++y) {
        // A bottom-up file stores the last row first: with a height of 4, picture row 0 goes to
        // stored row 3.
        const int row = form.topDown ? y : form.height - 1 - y;
        for (int x = 0; x < form.width; ++x) {
            const std::uint32_t c = PatternPixel(x, y);
            const std::size_t at = offset + row * stride + x * pixelBytes;
            // Pixels are stored blue, green, red, so the pattern's low byte comes first.
            out[at] = c & 0xFF;
            out[at + 1] = (c >> 8) & 0xFF;
            out[at + 2] = (c >> 16) & 0xFF;
            if (pixelBytes == 4) {
                out[at + 3] = 0x5A; // not alpha: no reader may let it through
            }
        }
    }
    return out;
}

// How many pixels of image differ from Qt's reading (every pixel opaque).
int PixelsDifferingFromQt(const RgbImage& image, const QImage& qt) {
    // A null image or a different size is reported once and returns -1. The caller's expectation
    // of 0 then fails too, and no pixel outside either image is compared.
    if (qt.isNull() || qt.width() != image.width || qt.height() != image.height) {
        ADD_FAILURE() << "Qt reads " << qt.width() << "x" << qt.height() << ", the core "
                      << image.width << "x" << image.height;
        return -1;
    }
    // Converting to RGB32 gives every pixel a top byte of FF, whatever format Qt loaded, so it can
    // equal the core's pixels.
    const QImage rgb = qt.convertToFormat(QImage::Format_RGB32);
    int wrong = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            wrong += image.Pixel(x, y) != rgb.pixel(x, y);
        }
    }
    return wrong;
}

} // namespace

TEST(CliBmp, GeneratedPicturesReadAsQtReadsThem) {
    // Every picture the build writes: the window, the pickers and the maps
    // all show them through this reader.
    std::vector<std::string> names;
    // SKYREEF_PICTURES_DIR comes from the build; every .bmp under it, at any depth, is checked.
    const std::filesystem::path root(SKYREEF_PICTURES_DIR);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_regular_file() && entry.path().extension() == ".bmp") {
            // Names are relative and use '/' separators, so "big/00.bmp" matches on Windows as
            // well.
            names.push_back(entry.path().lexically_relative(root).generic_string());
        }
    }
    const std::vector<std::string> expected = {"big/logo.bmp", "big/00.bmp", "big/FF.bmp",
                                               "small/s00.bmp", "small/sFF.bmp"};
    for (const std::string& name : expected) {
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    }
    EXPECT_EQ(names.size(), 1u + 256u + 256u); // the title, then each code big and small
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string path = std::string(SKYREEF_PICTURES_DIR) + "/" + name;
        const RgbImage image = ReadBmpFile(path);
        // Only the small pictures have a size fixed here, 64x60; the others are checked against Qt
        // alone.
        if (name.rfind("small/", 0) == 0) {
            EXPECT_EQ(image.width, 64);
            EXPECT_EQ(image.height, 60);
        }
        // Qt reads the same file through its own BMP support, which gives a reading independent of
        // the core's.
        EXPECT_EQ(PixelsDifferingFromQt(image, QImage(QString::fromStdString(path))), 0);
    }
}

// Headers of 108 and 124 bytes and both row orders at 32 bits are covered too. Each form is
// compared with PatternPixel directly as well as with Qt.
TEST(CliBmp, EveryUncompressedFormReadsItsPixels) {
    // Widths 1, 2, 3 and 5 need 1, 2, 3 and 1 bytes of padding at 24 bits.
    const Form forms[] = {
        {5, 4, 24, false, 40}, {5, 4, 24, true, 40},   {1, 3, 24, false, 40},
        {2, 3, 24, true, 40},  {3, 1, 24, false, 40},  {5, 4, 32, false, 40},
        {3, 2, 32, true, 40},  {4, 3, 24, false, 108}, {4, 3, 32, true, 124},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(std::to_string(form.width) + "x" + std::to_string(form.height) + ", " +
                     std::to_string(form.bits) + " bits, " +
                     (form.topDown ? "top-down" : "bottom-up") + ", header " +
                     std::to_string(form.headerSize));
        const Bytes bytes = EncodePattern(form);
        const RgbImage image = DecodeBmp(bytes);
        ASSERT_EQ(image.width, form.width);
        ASSERT_EQ(image.height, form.height);
        // There is one entry per pixel, width * height, with no row padding.
        ASSERT_EQ(image.pixels.size(), static_cast<std::size_t>(form.width * form.height));
        int wrong = 0;
        for (int y = 0; y < form.height; ++y) {
            for (int x = 0; x < form.width; ++x) {
                wrong += image.Pixel(x, y) != PatternPixel(x, y);
            }
        }
        EXPECT_EQ(wrong, 0);
        // The fixture is a BMP to another reader too.
        const QImage qt = QImage::fromData(bytes.data(), static_cast<int>(bytes.size()), "BMP");
        EXPECT_EQ(PixelsDifferingFromQt(image, qt), 0);
    }
}

TEST(CliBmp, RefusesWhatItCannotReadWithItsReason) {
    // A valid 3x2 picture at 24 bits: rows of 9 bytes padded to 12.
    const Bytes good = EncodePattern({3, 2, 24, false, 40});
    // The good file must read, so a case that throws fails only because of its own spoiling.
    ASSERT_NO_THROW(DecodeBmp(good));
    struct Case {
        const char* what;
        std::function<void(Bytes&)> spoil;
        const char* message;
    };
    // The good file is 54 header bytes plus 2 rows of 12, 78 in all. Dropping its last byte leaves
    // 23 of the 24 pixel bytes, and a pixel offset of 4000 leaves 0. A file of 16 bytes ends
    // inside the header-size field at 14. Sizes are reported as signed, so 0xFFFFFFFD shows as -3,
    // while 0x80000000 is shown as 2147483648.
    const Case cases[] = {
        {"another format", [](Bytes& b) { b[0] = 0x89; },
         "not a BMP picture (it does not start with \"BM\")"},
        {"an empty file", [](Bytes& b) { b.clear(); },
         "not a BMP picture (it does not start with \"BM\")"},
        {"cut inside the header", [](Bytes& b) { b.resize(30); },
         "damaged BMP: the file ends inside its header"},
        {"cut before the header size", [](Bytes& b) { b.resize(16); },
         "damaged BMP: the file ends inside its header"},
        {"cut inside the pixels", [](Bytes& b) { b.pop_back(); },
         "damaged BMP: the file ends inside its pixels (23 of 24 bytes)"},
        {"pixels placed past the end", [](Bytes& b) { Put32(b, 10, 4000); },
         "damaged BMP: the file ends inside its pixels (0 of 24 bytes)"},
        {"run-length compressed", [](Bytes& b) { Put32(b, 30, 1); },
         "unsupported BMP: compressed or masked pixels (compression 1)"},
        {"bit fields", [](Bytes& b) { Put32(b, 30, 3); },
         "unsupported BMP: compressed or masked pixels (compression 3)"},
        {"a colour table", [](Bytes& b) { Put16(b, 28, 8); },
         "unsupported BMP: 8 bits per pixel (only 24 and 32 are read)"},
        {"16 bits", [](Bytes& b) { Put16(b, 28, 16); },
         "unsupported BMP: 16 bits per pixel (only 24 and 32 are read)"},
        {"the old header", [](Bytes& b) { Put32(b, 14, 12); },
         "unsupported BMP: the old 12-byte header"},
        {"a header too short", [](Bytes& b) { Put32(b, 14, 20); },
         "damaged BMP: a header of 20 bytes"},
        {"no width", [](Bytes& b) { Put32(b, 18, 0); }, "unsupported BMP: a picture of 0x2 pixels"},
        {"a negative width", [](Bytes& b) { Put32(b, 18, 0xFFFFFFFD); },
         "unsupported BMP: a picture of -3x2 pixels"},
        {"a huge height", [](Bytes& b) { Put32(b, 22, 1u << 20); },
         "unsupported BMP: a picture of 3x1048576 pixels"},
        {"the most negative height", [](Bytes& b) { Put32(b, 22, 0x80000000u); },
         "unsupported BMP: a picture of 3x2147483648 pixels"},
        {"two planes", [](Bytes& b) { Put16(b, 26, 2); }, "damaged BMP: 2 colour planes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = good;
        c.spoil(bytes);
        // A decode that does not throw is a failure; a throw must carry exactly the case's message
        // and the BadPicture code.
        try {
            DecodeBmp(bytes);
            ADD_FAILURE() << "read";
        } catch (const skyreef::IoError& e) {
            EXPECT_STREQ(e.what(), c.message);
            EXPECT_EQ(e.Code(), skyreef::iocode::BadPicture);
        }
    }
}

// Errors of the file itself come with the file layer's own codes, not with BadPicture.
TEST(CliBmp, FileFailuresAreTheFileLayersErrors) {
    testutil::TempDir dir{"skyreef-bmp"};
    // A folder with a .bmp name, so only its kind makes it unreadable.
    std::filesystem::create_directory(dir.File("folder.bmp"));
    const std::string path = dir.File("picture.bmp");
    testutil::WriteFile(path, EncodePattern({2, 2, 24, false, 40}));
    // A real file reads first, so the failures below are due to their paths alone.
    EXPECT_EQ(ReadBmpFile(path).Pixel(1, 1), PatternPixel(1, 1));

    for (auto [name, code] : {std::pair{"missing.bmp", skyreef::iocode::FileNotFound},
                              std::pair{"folder.bmp", skyreef::iocode::NotRegularFile}}) {
        SCOPED_TRACE(name);
        try {
            ReadBmpFile(dir.File(name));
            ADD_FAILURE() << "read";
        } catch (const skyreef::IoError& e) {
            EXPECT_EQ(e.Code(), code) << e.what();
        }
    }
}
