#pragma once

#include <cstdint>

namespace skyreef {

// Where the editable data lives in the ROM image. These offsets hold for this
// one game only; nothing else in the file is read or written.
inline constexpr std::int64_t StripBase = 1107;      // level L's strip at L * 8 + StripBase
inline constexpr std::int64_t PaletteOffset = 10112; // 64 colour codes
inline constexpr std::int64_t LivesOffset = 14318;
inline constexpr std::int64_t RollsOffset = 22625;

inline constexpr int LevelCount = 32;
inline constexpr int StripLength = 8;
inline constexpr int PaletteLength = 64;

} // namespace skyreef
