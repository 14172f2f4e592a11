/*
 * Steps a byte by one, holding it at 0 and 0xFF rather than wrapping round.
 */
#include "livesrolls.h"

namespace skyreef {

std::uint8_t StepDown(std::uint8_t value) {
    return value == 0 ? value : static_cast<std::uint8_t>(value - 1);
}

std::uint8_t StepUp(std::uint8_t value) {
    return value == 0xFF ? value : static_cast<std::uint8_t>(value + 1);
}

} // namespace skyreef
