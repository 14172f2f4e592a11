#include "livesrolls.h"



namespace skyreef {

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
