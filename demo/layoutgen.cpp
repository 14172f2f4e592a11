// Writes what the demo program is assembled and linked with, from the
// editor's table of regions and the demo's values:
//   demo-layout REGIONS_SOURCE LINKER_CONFIG
// The source holds each region's bytes in a segment of its own; the linker
// configuration puts each segment at the address the image's file offset
// maps to, so the program's code and data are laid out around them and the
// linker stops when they would not fit.
#include "demovalues.h"
#include "romvalues.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace skyreef;

constexpr std::int64_t kHeaderSize = 16;
constexpr std::int64_t kProgramStart = 0x8000; // the 32 KiB of program at $8000..$FFFF
constexpr std::int64_t kVectors = 0xFFFA;

std::string Hex(std::int64_t value, int digits) {
    char text[24];
    std::snprintf(text, sizeof text, "$%0*llX", digits, static_cast<long long>(value));
    return text;
}

struct Segment {
    std::string name;  // the segment
    std::string label; // the address the program imports
    std::int64_t offset;
    std::vector<std::uint8_t> bytes;
};

std::vector<Segment> Segments() {
    const RomValues values = DemoRomValues();
    const auto& regions = RomRegions();
    Segment strips{"STRIPS", "STRIPS", regions[0].offset, {}};
    for (int level = 1; level <= LevelCount; ++level) {
        // The program finds level L at STRIPS + (L - 1) * 8: the strips must follow one another.
        if (regions[level - 1].offset != strips.offset + (level - 1) * StripLength) {
            throw std::runtime_error("the level strips are not one after another");
        }
        strips.bytes.insert(strips.bytes.end(), values.strips[level - 1].begin(),
                            values.strips[level - 1].end());
    }
    std::vector<std::uint8_t> palette;
    for (const Value& entry : values.palette) {
        palette.push_back(entry.value()); // the demo gives every entry a colour
    }
    return {strips,
            {"PALETTE", "PALETTE_BLOCK", regions[LevelCount].offset, palette},
            {"LIVES",
             "LIVES",
             regions[LevelCount + 1].offset,
             {static_cast<std::uint8_t>(values.lives)}},
            {"ROLLS",
             "ROLLS",
             regions[LevelCount + 2].offset,
             {static_cast<std::uint8_t>(values.rolls)}}};
}

std::int64_t Address(const Segment& s) {
    const std::int64_t address = s.offset - kHeaderSize + kProgramStart;
    if (address < kProgramStart || address + static_cast<std::int64_t>(s.bytes.size()) > kVectors) {
        throw std::runtime_error(s.name + " is not in the program's banks");
    }
    return address;
}

std::string Source(const std::vector<Segment>& segments) {
    std::ostringstream out;
    out << "; The editor's regions as the demo image holds them, written by demo-layout.\n";
    for (const Segment& s : segments) {
        out << "\n.export " << s.label << "\n.segment \"" << s.name << "\"\n" << s.label << ":";
        for (std::size_t i = 0; i < s.bytes.size(); ++i) {
            out << (i % 8 == 0 ? "\n    .byte " : ", ") << Hex(s.bytes[i], 2);
        }
        out << "\n";
    }
    return out.str();
}

std::string LinkerConfig(std::vector<Segment> segments) {
    // The linker fills a memory area in the order of its segments.
    std::sort(segments.begin(), segments.end(),
              [](const Segment& a, const Segment& b) { return a.offset < b.offset; });
    std::ostringstream out;
    out << "# The demo image, written by demo-layout: a 16-byte header, 32 KiB of\n"
           "# program at $8000 (file offset = address - $8000 + 16), 8 KiB of\n"
           "# character data. The editor's regions are at fixed addresses; the\n"
           "# program's code and tables go in the room after the first of them.\n"
           "MEMORY {\n"
           "    ZP:     start = $0000, size = $0100, type = rw;\n"
           "    RAM:    start = $0300, size = $0500, type = rw;\n"
           "    HEADER: start = $0000, size = $0010, file = %O, fill = yes;\n"
           "    PRG:    start = $8000, size = $8000, file = %O, fill = yes, fillval = $FF;\n"
           "    CHR:    start = $0000, size = $2000, file = %O, fill = yes;\n"
           "}\n"
           "SEGMENTS {\n"
           "    ZEROPAGE: load = ZP, type = zp;\n"
           "    BSS:      load = RAM, type = bss;\n"
           "    HEADER:   load = HEADER, type = ro;\n";
    bool first = true;
    for (const Segment& s : segments) {
        out << "    " << (s.name + ":").append(10 - s.name.size() - 1, ' ')
            << "load = PRG, type = ro, start = " << Hex(Address(s), 4) << ";\n";
        if (first) {
            out << "    CODE:     load = PRG, type = ro;\n"
                   "    RODATA:   load = PRG, type = ro;\n";
            first = false;
        }
    }
    out << "    VECTORS:  load = PRG, type = ro, start = " << Hex(kVectors, 4) << ";\n"
        << "    CHARS:    load = CHR, type = ro;\n"
        << "}\n";
    return out.str();
}

bool Write(const char* path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    out.close();
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: demo-layout REGIONS_SOURCE LINKER_CONFIG\n";
        return 2;
    }
    try {
        const auto segments = Segments();
        if (!Write(argv[1], Source(segments)) || !Write(argv[2], LinkerConfig(segments))) {
            std::cerr << "demo-layout: cannot write " << argv[1] << " or " << argv[2] << "\n";
            return 1;
        }
    } catch (const std::exception& e) {
        std::cerr << "demo-layout: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
