#pragma once

#include <functional>
#include <string>

namespace skyreef {

/// One step down or up of a shown decimal value, held within 0..255.
std::string StepDown(const std::string& shown);
std::string StepUp(const std::string& shown);

} // namespace skyreef
