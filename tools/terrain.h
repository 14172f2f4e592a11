// Full-size (256 x 240) background art for the tiles in the game's tile cycle.
#pragma once

#include "image.h"

#include <cstdint>

namespace tileart {

// Paints the terrain for a cycle code (0x00..0x16) over the whole big image.
void paintTerrain(Image& img, std::uint8_t code);

// Small top-down fighter, nose up; shared with the title screen.
void drawJet(Image& img, double cx, double cy, double size, Rgb body, Rgb canopy);

} // namespace tileart
