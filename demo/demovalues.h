#pragma once

#include "romvalues.h"

namespace skyreef {

/// What the demo image holds in the editor's regions: plausible level strips
/// (tile codes 00..16), a palette block of colour codes 00..3F, 3 lives and
/// 3 rolls. The demo program is assembled around these bytes.
RomValues DemoRomValues();

} // namespace skyreef
