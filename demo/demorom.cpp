#include "demorom.h"

#include "romlayout.h"

#include <algorithm>
#include <iterator>

namespace skyreef {

std::vector<std::uint8_t> MakeDemoRom() {
    std::vector<std::uint8_t> rom(DemoRomSize, 0);
    // iNES header: 2 program banks, 1 character bank, mapper 0.
    const std::uint8_t header[16] = {'N', 'E', 'S', 0x1A, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::copy(std::begin(header), std::end(header), rom.begin());

    // Filler so the file is not mostly zeros: a fixed pseudo-random stream.
    std::uint32_t x = 0x2545F491u;
    for (std::size_t i = 16; i < rom.size(); ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        rom[i] = static_cast<std::uint8_t>(x);
    }

    // Levels: sea at the bottom, land in the middle, a carrier deck every
    // fourth level, all within the tile cycle 00..16.
    for (int level = 1; level <= LevelCount; ++level) {
        for (int k = 0; k < StripLength; ++k) {
            int code = (level * 3 + k * 5) % 23;
            if (level % 4 == 0 && k >= 5) {
                code = 0x11 + (k - 5);
            }
            if (k == 0) {
                code = 0x00;
            }
            rom[StripBase + level * 8 + k] = static_cast<std::uint8_t>(code);
        }
    }
    // Palette: four groups of sixteen colour codes, all in 0x00..0x3F.
    for (int k = 0; k < PaletteLength; ++k) {
        rom[PaletteOffset + k] = static_cast<std::uint8_t>((k * 7 + (k / 16) * 3) & 0x3F);
    }
    rom[LivesOffset] = 3;
    rom[RollsOffset] = 3;
    return rom;
}

} // namespace skyreef
