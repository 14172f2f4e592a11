/*
 * Moves the lives and rolls bytes, each at its own fixed offset, between the image and callbacks
 * or arguments, and steps a shown decimal value by one, stopping at 0 and 255.
 */
#include "livesrolls.h"

#include "bytefile.h"
#include "romlayout.h"

#include <cstdint>

namespace skyreef {

void ReadLivesAndRolls(ByteFile& file, const std::function<void(int)>& onLives,
                       const std::function<void(int)>& onRolls) {
    file.Seek(LivesOffset);
    onLives(file.ReadByte());
    file.Seek(RollsOffset);
    onRolls(file.ReadByte());
}

void WriteLivesAndRolls(ByteFile& file, int lives, int rolls) {
    file.Seek(LivesOffset);
    // The cast keeps only the low byte, so a caller must hold lives and rolls within 0..255.
    file.WriteByte(static_cast<std::uint8_t>(lives));
    file.Seek(RollsOffset);
    file.WriteByte(static_cast<std::uint8_t>(rolls));
}

// The bounds are tested on the text, as the boxes only ever hold decimal
// formatting of 0..255.
std::string StepDown(const std::string& shown) {
    if (shown == "0") {
        return shown;
    }
    return std::to_string(std::stoi(shown) - 1);
}

std::string StepUp(const std::string& shown) {
    if (shown == "255") {
        return shown;
    }
    return std::to_string(std::stoi(shown) + 1);
}

} // namespace skyreef
