/*
 * Builds the master colour table at compile time from 64 rows, each holding red, green, blue and a
 * text-colour flag, and answers palette lookups against it. Those lookups give a square's row, a
 * swatch's file offset, and the colour a click moves to. Each lookup bounds the code by
 * ColourRowCount, so no index leaves the table.
 */
#include "palette.h"

#include "romlayout.h"

namespace skyreef {

namespace {

constexpr ColorRef kWhite = Rgb(255, 255, 255);
constexpr ColorRef kBlack = Rgb(0, 0, 0);

// One table row before packing: the display colour's components, and whether the swatch's label is
// drawn in white rather than black.
struct RowSpec {
    int r, g, b;
    bool whiteText;
};

// The console's 64 colours as this editor shows them, code 0x00 first.
constexpr RowSpec kRows[ColourRowCount] = {
    {120, 128, 132, true},  {0, 0, 252, true},      {0, 0, 196, true},      {64, 40, 196, true},
    {148, 0, 140, true},    {172, 0, 40, true},     {172, 16, 0, true},     {140, 24, 0, true},
    {80, 48, 0, true},      {0, 120, 0, true},      {0, 104, 0, true},      {0, 88, 0, true},
    {0, 64, 88, true},      {0, 0, 0, true},        {0, 0, 0, true},        {0, 0, 0, true},
    {188, 192, 196, false}, {0, 120, 252, false},   {0, 136, 252, false},   {104, 72, 252, false},
    {220, 0, 212, false},   {228, 0, 96, false},    {252, 56, 0, false},    {228, 96, 24, false},
    {172, 128, 0, false},   {0, 184, 0, false},     {0, 168, 0, false},     {0, 168, 72, false},
    {0, 136, 148, false},   {44, 44, 44, true},     {0, 0, 0, true},        {0, 0, 0, true},
    {252, 248, 252, false}, {56, 192, 252, true},   {104, 136, 252, true},  {252, 120, 252, true},
    {252, 120, 252, true},  {252, 88, 156, true},   {252, 120, 88, true},   {252, 160, 72, true},
    {252, 184, 0, true},    {188, 248, 24, true},   {88, 248, 156, true},   {88, 248, 156, true},
    {0, 232, 228, true},    {96, 96, 96, true},     {0, 0, 0, true},        {0, 0, 0, true},
    {252, 248, 252, false}, {164, 232, 252, false}, {188, 184, 252, false}, {220, 184, 252, false},
    {252, 184, 252, false}, {244, 192, 224, false}, {244, 208, 180, false}, {252, 224, 180, false},
    {252, 216, 132, false}, {220, 248, 120, false}, {184, 248, 120, false}, {176, 240, 216, false},
    {0, 248, 252, false},   {200, 192, 192, false}, {0, 0, 0, true},        {0, 0, 0, true},
};

constexpr std::array<ColourRow, ColourRowCount> BuildTable() {
    std::array<ColourRow, ColourRowCount> table{};
    for (int i = 0; i < ColourRowCount; ++i) {
        const auto& s = kRows[i];
        // A row's code is its index, so row 0x10 reports code 16.
        table[i] = {Rgb(s.r, s.g, s.b), s.whiteText ? kWhite : kBlack, i};
    }
    return table;
}

constexpr auto kTable = BuildTable();

} // namespace

const ColourRow* ColourRowFor(PaletteSquare square) {
    if (!square || *square >= ColourRowCount) {
        return nullptr;
    }
    return &kTable[*square];
}

std::int64_t PaletteEntryOffset(int swatch) {
    // Swatches are numbered from 1: swatch 1 is at 10112 and swatch 64 at 10175.
    return PaletteOffset + swatch - 1;
}

std::uint8_t NextColour(PaletteSquare square) {
    // 63 is the last row, so 0x3F wraps to 0, as do no colour and any byte above 0x3F; 0x05 gives
    // 0x06.
    if (!square || *square >= ColourRowCount - 1) {
        return 0;
    }
    return static_cast<std::uint8_t>(*square + 1);
}

} // namespace skyreef
