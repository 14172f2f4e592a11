#include "demovalues.h"

namespace skyreef {

RomValues DemoRomValues() {
    RomValues values;
    // Sea at the bottom, land in the middle, a carrier deck every fourth
    // level, all within the tile cycle 00..16.
    for (int level = 1; level <= LevelCount; ++level) {
        for (int k = 0; k < StripLength; ++k) {
            int code = (level * 3 + k * 5) % 23;
            if (level % 4 == 0 && k >= 5) {
                code = 0x11 + (k - 5);
            }
            if (k == 0) {
                code = 0x00;
            }
            values.strips[level - 1][k] = static_cast<std::uint8_t>(code);
        }
    }
    // Four groups of sixteen colour codes.
    for (int k = 0; k < PaletteLength; ++k) {
        values.palette[k] = static_cast<std::uint8_t>((k * 7 + (k / 16) * 3) & 0x3F);
    }
    values.lives = 3;
    values.rolls = 3;
    return values;
}

} // namespace skyreef
