#pragma once

#include <cstdint>

namespace skyreef {

/// One step down or up of lives or rolls, held within 0..255: the boxes'
/// arrows stop at either end.
std::uint8_t StepDown(std::uint8_t value);
std::uint8_t StepUp(std::uint8_t value);

} // namespace skyreef
