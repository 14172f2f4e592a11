/*
 * Level L's strip starts at L * 8 + StripBase, so level 1 starts at 1115.
 */
#include "levelstrip.h"

#include "romlayout.h"

namespace skyreef {

std::int64_t StripOffset(int level) {
    return static_cast<std::int64_t>(level) * 8 + StripBase;
}

} // namespace skyreef
