/*
 * Paints one picture per terrain code into an Image. paintTerrain picks a painter from a table
 * indexed by code, and each painter fills every pixel from a noise-driven colour function such as
 * grassAt or deckAt, then stamps shapes over the result with the paint.h toolbox. Scattered detail
 * comes from scatter, which visits a jittered grid and hands each cell one hash whose bytes pick
 * turns into separate choices. Every value comes from fixed seeds and pixel coordinates, so a code
 * always yields the same picture; painters share no state, and the order of drawing within a
 * painter decides what covers what.
 */
#include "terrain.h"

#include "paint.h"
#include "tileart.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace tileart {

namespace {

constexpr double kPi = std::numbers::pi;

// Overwrites every pixel in row-major order with f(x, y), so whatever the picture held before is
// lost.
template <typename F> void paintEach(Image& img, F f) {
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, f(x, y));
    }
}

// One random byte of r as a value in [0, 1]; lets a single hash drive several choices.
double pick(std::uint32_t r, int which) {
    // Byte which (0..3) of r, so 0xFF maps to exactly 1.0; the four bytes of one hash act as four
    // separate random choices.
    return ((r >> (which * 8)) & 0xFFu) / 255.0;
}

// Calls f(x, y, r) once per cell of a jittered grid that overhangs the picture by one cell, so
// scattered things are cut by the edges instead of stopping short of them.
template <typename F>
void scatter(const Image& img, int cellW, int cellH, std::uint32_t seed, F f) {
    // The grid runs from cell -1 to size / cell inclusive: for a width of 256 and cellW 40, cx
    // goes -1..6, covering x from -40 to 280. Seeds seed and seed + 1 jitter x and y inside the
    // cell, and seed + 2 gives the per-cell hash.
    for (int cy = -1; cy <= img.height() / cellH; ++cy) {
        for (int cx = -1; cx <= img.width() / cellW; ++cx) {
            const double x = (cx + hashUnit(cx, cy, seed)) * cellW;
            const double y = (cy + hashUnit(cx, cy, seed + 1)) * cellH;
            f(x, y, hash(cx, cy, seed + 2));
        }
    }
}

// With e0 above e1 the ramp runs downward, as paintHighland uses it: smoothstep(0.4, 0.34, h) is 0
// at 0.4 and 1 at 0.34.
double smoothstep(double e0, double e1, double v) {
    const double t = std::clamp((v - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};

// Broad colour comes from fbm; speckles come from a hash taken once per 3 by 5 pixel block through
// integer division, so about 12% of blocks are darkened and 10% brightened.
Rgb grassAt(int x, int y) {
    Rgb c = mix({58, 128, 46}, {98, 166, 64}, fbm(x / 40.0, y / 40.0, 11));
    const double u = hashUnit(x / 3, y / 5, 12);
    if (u < 0.12)
        return scale(c, 0.8);
    if (u > 0.9)
        return scale(c, 1.15);
    return c;
}

// Grains are 2 by 2 pixel blocks: about 5% are darkened and 4% are whitened.
Rgb sandAt(int x, int y) {
    Rgb c = mix({206, 182, 122}, {234, 214, 158}, fbm(x / 32.0, y / 32.0, 21));
    const double u = hashUnit(x / 2, y / 2, 22);
    if (u < 0.05)
        return scale(c, 0.82);
    if (u > 0.96)
        return mix(c, kWhite, 0.3);
    return c;
}

Rgb shallowAt(int x, int y) {
    // A band is drawn only where the noise lies within a narrow margin of 0.5, which traces a thin
    // line through the noise field; the finer second field fills gaps with fainter lines.
    Rgb c = mix({34, 140, 170}, {62, 176, 192}, fbm(x / 50.0, y / 50.0, 31));
    // Contour lines of noise read as the light network on a lagoon floor.
    if (std::fabs(fbm(x / 36.0, y / 36.0, 32, 3) - 0.5) < 0.018)
        c = mix(c, {175, 232, 232}, 0.55);
    else if (std::fabs(fbm(x / 22.0, y / 22.0, 33, 2) - 0.5) < 0.015)
        c = mix(c, {175, 232, 232}, 0.35);
    return c;
}

Rgb deepAt(int x, int y) {
    return mix({14, 36, 100}, {28, 66, 140}, fbm(x / 60.0, y / 60.0, 41));
}

Rgb deckAt(int x, int y) {
    // Tone is fixed per 48 by 32 plate by hashing the plate index, with a little fbm added so
    // single plates are not flat.
    const double tone = 0.94 + 0.1 * hashUnit(x / 48, y / 32, 0xE1) +
                        0.08 * (fbm(x / 24.0, y / 24.0, 0xE2, 3) - 0.5);
    // Seams run along every 48th column and 32nd row, and the second test places a 2 by 2 rivet at
    // columns and rows 7..8 of each 16-pixel block.
    if (x % 48 == 0 || y % 32 == 0)
        return {72, 76, 80};
    if (x % 16 >= 7 && x % 16 <= 8 && y % 16 >= 7 && y % 16 <= 8)
        return {70, 74, 78};
    return scale({96, 100, 106}, tone);
}

void waveCrests(Image& img, std::uint32_t seed) {
    scatter(img, 40, 30, seed, [&](double x, double y, std::uint32_t r) {
        // Each crest is a 2-pixel-thick sine stroke over 2 * len + 1 columns, len 8..18. The
        // highlight covers |dx + len / 2| < len / 3 in integer division: for len 12 that is dx
        // -9..-3, on the left half of the stroke.
        const int len = 8 + static_cast<int>(pick(r, 0) * 10);
        for (int dx = -len; dx <= len; ++dx) {
            const int yy = static_cast<int>(std::lround(y + 1.8 * std::sin(dx * kPi / len)));
            const bool crest = std::abs(dx + len / 2) < len / 3;
            fillRect(img, static_cast<int>(x) + dx, yy, 1, 2,
                     crest ? Rgb{220, 235, 250} : Rgb{100, 150, 210});
        }
    });
}

void paintDeepSea(Image& img) {
    paintEach(img, deepAt);
    waveCrests(img, 42);
}

void paintLagoon(Image& img) {
    paintEach(img, [](int x, int y) {
        const Rgb water = shallowAt(x, y);
        const double bottom = smoothstep(0.56, 0.66, fbm(x / 70.0, y / 70.0, 34));
        return mix(water, {196, 196, 150}, 0.35 * bottom);
    });
}

void paintCoast(Image& img) {
    paintEach(img, [](int x, int y) {
        // Sampling noise at a fixed y turns it into a one-dimensional curve, so the shoreline is
        // one wavy row height per column, between 86 and 138.
        const double shore = 112 + 52 * (valueNoise(x / 50.0, 7.3, 51) - 0.5);
        // Bands are tested from the land side inward: dry sand from 14 rows below the shore, wet
        // and darker sand from 1 row below it, foam from 6 rows above it, and open water above the
        // foam.
        if (y >= shore + 14)
            return sandAt(x, y);
        if (y >= shore + 1)
            return scale(sandAt(x, y), 0.8);
        if (y >= shore - 6)
            return mix(kWhite, shallowAt(x, y), hashUnit(x / 2, y / 2, 52) * 0.45);
        // The weight is 0 at the shore and 1 at row 0, so the water deepens toward the top of the
        // picture.
        Rgb water = mix(shallowAt(x, y), deepAt(x, y), std::clamp((shore - y) / shore, 0.0, 1.0));
        // Adds a thin line of white water 24 rows above the shore that sways 4 rows with x.
        if (std::fabs(y - (shore - 24 + 4 * std::sin(x / 13.0))) < 1.2)
            water = mix(water, kWhite, 0.5);
        return water;
    });
}

void paintBeach(Image& img) {
    paintEach(img, sandAt);
    static constexpr std::array<Rgb, 3> kShells{
        {{240, 232, 220}, {232, 186, 176}, {150, 140, 130}}};
    // About 65% of cells get a shell; each shadow is a translucent ellipse drawn 1.5 pixels down
    // and right before the shell, so the shell covers most of it.
    scatter(img, 36, 32, 0x31, [&](double x, double y, std::uint32_t r) {
        if (pick(r, 0) > 0.65)
            return;
        const double rx = 3 + pick(r, 1) * 3;
        blendEllipse(img, x + 1.5, y + 1.5, rx, rx * 0.7, kBlack, 0.25);
        shadedBall(img, x, y, rx, rx * 0.7, kShells[r % kShells.size()]);
    });
}

void paintDunes(Image& img) {
    paintEach(img, [](int x, int y) {
        Rgb c = mix({214, 164, 96}, {238, 196, 128}, fbm(x / 60.0, y / 60.0, 61));
        // Ridges are bands of a sine over a slanted coordinate, bent by noise. Where the sine
        // exceeds 0.93 a dark crest line is drawn; elsewhere the shade ranges from 0.76 to about
        // 0.99.
        const double s = std::sin(0.13 * (x * 0.35 + y) + 5 * fbm(x / 80.0, y / 80.0, 62));
        double shade = s > 0.93 ? 0.74 : 0.88 + 0.12 * s;
        shade *= 0.85 + 0.3 * fbm(x / 120.0, y / 120.0, 63, 2);
        return scale(c, shade);
    });
}

void paintGrass(Image& img) {
    paintEach(img, grassAt);
    // About half the cells get a tuft of three 1.5-pixel strokes fanning up from one base point;
    // the second byte picks a dark or light green.
    scatter(img, 24, 20, 0x51, [&](double x, double y, std::uint32_t r) {
        if (pick(r, 0) > 0.5)
            return;
        const Rgb tuft = pick(r, 1) < 0.5 ? Rgb{40, 96, 34} : Rgb{140, 200, 96};
        thickLine(img, {x, y}, {x - 3, y - 6}, 1.5, tuft);
        thickLine(img, {x, y}, {x, y - 7}, 1.5, tuft);
        thickLine(img, {x, y}, {x + 3, y - 6}, 1.5, tuft);
    });
}

void paintMeadow(Image& img) {
    paintEach(img, [](int x, int y) { return mix(grassAt(x, y), {128, 192, 84}, 0.3); });
    static constexpr std::array<Rgb, 4> kPetals{
        {{250, 250, 250}, {250, 220, 60}, {240, 130, 180}, {140, 130, 230}}};
    // About 80% of cells get a flower: four 3 by 3 petal squares around a 3 by 3 orange centre,
    // which is drawn last so it sits on top.
    scatter(img, 22, 20, 0x61, [&](double x, double y, std::uint32_t r) {
        if (pick(r, 0) > 0.8)
            return;
        const Rgb petal = kPetals[r % kPetals.size()];
        const int cx = static_cast<int>(x), cy = static_cast<int>(y);
        fillRect(img, cx - 4, cy - 1, 3, 3, petal);
        fillRect(img, cx + 2, cy - 1, 3, 3, petal);
        fillRect(img, cx - 1, cy - 4, 3, 3, petal);
        fillRect(img, cx - 1, cy + 2, 3, 3, petal);
        fillRect(img, cx - 1, cy - 1, 3, 3, {246, 170, 40});
    });
}

void paintBushes(Image& img) {
    paintEach(img, [](int x, int y) { return scale(grassAt(x, y), 0.92); });
    static constexpr std::array<Rgb, 3> kLeaves{{{44, 124, 44}, {62, 138, 40}, {36, 108, 58}}};
    scatter(img, 64, 60, 0x71, [&](double x, double y, std::uint32_t r) {
        const Rgb leaf = kLeaves[r % kLeaves.size()];
        std::array<Point, 3> lobes{};
        std::array<double, 3> radii{};
        // hash(x, i, r) gives each of the three lobes its own bytes, so their offsets and radii
        // differ inside one bush.
        for (int i = 0; i < 3; ++i) {
            const std::uint32_t lr = hash(static_cast<int>(x), i, r);
            lobes[i] = {x + (pick(lr, 0) - 0.5) * 20, y + (pick(lr, 1) - 0.5) * 16};
            radii[i] = 11 + pick(lr, 2) * 7;
        }
        // All three shadows are drawn before any lobe, so no shadow falls across the same bush's
        // leaves.
        for (int i = 0; i < 3; ++i)
            blendEllipse(img, lobes[i].x + 6, lobes[i].y + 8, radii[i], radii[i] * 0.85, kBlack,
                         0.3);
        for (int i = 0; i < 3; ++i)
            shadedBall(img, lobes[i].x, lobes[i].y, radii[i], radii[i], leaf);
    });
}

void paintForest(Image& img) {
    fillRect(img, 0, 0, img.width(), img.height(), {18, 52, 24});
    scatter(img, 30, 28, 0x81, [&](double x, double y, std::uint32_t r) {
        // Radius 15..21 and a hue between 95 and 135 degrees per tree; crowns drawn later overlap
        // earlier ones.
        const double radius = 15 + pick(r, 0) * 6;
        const Rgb crown = fromHsv(95 + pick(r, 1) * 40, 0.62, 0.42 + pick(r, 2) * 0.16);
        blendEllipse(img, x + 6, y + 7, radius, radius, kBlack, 0.35);
        shadedBall(img, x, y, radius, radius, crown);
        // Leaf clumps on the lit side keep the crowns from looking like plain balls.
        for (int i = 0; i < 3; ++i) {
            // Angles of 1.05, 1.40 and 1.75 pi put the clumps left, above and upper right of the
            // centre, since y grows downward.
            const double a = kPi * (1.05 + 0.35 * i);
            shadedBall(img, x + std::cos(a) * radius * 0.45, y + std::sin(a) * radius * 0.45,
                       radius * 0.4, radius * 0.4, mix(crown, {150, 210, 90}, 0.25));
        }
    });
}

void paintStones(Image& img) {
    paintEach(img, grassAt);
    // The shadow offset grows with the radius, so big stones cast longer shadows than pebbles.
    auto stone = [&](double x, double y, double rx, double t) {
        blendEllipse(img, x + rx * 0.3, y + rx * 0.35, rx, rx * 0.75, kBlack, 0.4);
        shadedBall(img, x, y, rx, rx * 0.75, mix({120, 118, 112}, {172, 168, 156}, t));
    };
    // The fine pebble grid is drawn first so the larger stones from the coarse grid land on top of
    // it.
    scatter(img, 20, 20, 0x92, [&](double x, double y, std::uint32_t r) {
        if (pick(r, 0) < 0.3)
            stone(x, y, 2 + pick(r, 1) * 2, pick(r, 2));
    });
    scatter(img, 52, 48, 0x91, [&](double x, double y, std::uint32_t r) {
        if (pick(r, 0) < 0.75)
            stone(x, y, 9 + pick(r, 1) * 8, pick(r, 2));
    });
}

void paintGravel(Image& img) {
    paintEach(img, [](int x, int y) {
        return mix({118, 86, 56}, {152, 114, 74}, fbm(x / 30.0, y / 30.0, 0xA1));
    });
    // Up to 70% of the 12 by 12 cells get a flattened pebble with a shadow 1.5 pixels down and
    // right; the third byte picks its colour between brown and grey.
    scatter(img, 12, 12, 0xA2, [&](double x, double y, std::uint32_t r) {
        if (pick(r, 0) > 0.7)
            return;
        const double rx = 2.5 + pick(r, 1) * 2.5;
        blendEllipse(img, x + 1.5, y + 1.5, rx, rx * 0.7, kBlack, 0.35);
        shadedBall(img, x, y, rx, rx * 0.7, mix({176, 150, 118}, {150, 150, 146}, pick(r, 2)));
    });
}

// Shared by the ground colour and the coral placement, so coral follows the same rock shapes the
// ground shows.
double reefRock(int x, int y) {
    return fbm(x / 45.0, y / 45.0, 0xB1);
}

void paintReef(Image& img) {
    paintEach(img, [](int x, int y) {
        const double rock = smoothstep(0.53, 0.58, reefRock(x, y));
        const Rgb stone = scale({70, 112, 108}, 0.8 + 0.4 * fbm(x / 10.0, y / 10.0, 0xB2, 2));
        return mix(shallowAt(x, y), stone, rock);
    });
    static constexpr std::array<Rgb, 5> kCoral{
        {{242, 112, 124}, {246, 150, 70}, {158, 92, 186}, {240, 214, 90}, {230, 240, 235}}};
    scatter(img, 18, 18, 0xB3, [&](double x, double y, std::uint32_t r) {
        const bool onRock = reefRock(static_cast<int>(x), static_cast<int>(y)) > 0.53;
        // Coral grows in 55% of the cells whose jittered point lies on rock and in 10% of the
        // others; each cluster is five balls within 6 pixels of the point.
        if (pick(r, 0) > (onRock ? 0.55 : 0.1))
            return;
        const Rgb coral = kCoral[r % kCoral.size()];
        for (int i = 0; i < 5; ++i) {
            const std::uint32_t cr = hash(i, static_cast<int>(y), r);
            shadedBall(img, x + (pick(cr, 0) - 0.5) * 12, y + (pick(cr, 1) - 0.5) * 12,
                       2.5 + pick(cr, 2) * 2.5, 2.5 + pick(cr, 2) * 2.5, coral);
        }
    });
}

void paintRoad(Image& img) {
    paintEach(img, [](int x, int y) {
        // The road centre sways 34 pixels either side of column 128, one full swing every 240
        // rows.
        const double centre = 128 + 34 * std::sin(2 * kPi * y / 240.0 + 0.6);
        const double off = x - centre;
        const double half = 26 + 6 * (valueNoise(x / 6.0, y / 6.0, 0xC1) - 0.5);
        const Rgb grass = grassAt(x, y);
        // Beyond half + 3 is grass; the 3-pixel band just outside the noisy edge is a verge mixed
        // from grass and dirt.
        if (std::fabs(off) >= half + 3)
            return grass;
        if (std::fabs(off) >= half)
            return scale(mix(grass, {164, 128, 84}, 0.5), 0.9);
        Rgb dirt = mix({164, 128, 84}, {188, 152, 106}, fbm(x / 20.0, y / 20.0, 0xC2));
        // Wheel ruts are darkened 2.5 pixels either side of 11 from the centre, and within 3
        // pixels of the centre about half the 2 by 3 blocks show grass between the ruts.
        if (std::fabs(std::fabs(off) - 11) < 2.5)
            dirt = scale(dirt, 0.8);
        if (std::fabs(off) < 3 && hashUnit(x / 2, y / 3, 0xC3) < 0.5)
            dirt = mix(dirt, grass, 0.5);
        return dirt;
    });
}

void paintRiver(Image& img) {
    paintEach(img, [](int x, int y) {
        // Water fills 30 pixels either side of a centre that sways 44 pixels over a 240-row
        // period, with a 6-pixel sandy bank outside it.
        const double centre = 128 + 44 * std::sin(2 * kPi * y / 240.0 + 2.2);
        const double off = std::fabs(x - centre);
        constexpr double half = 30;
        if (off >= half + 6)
            return grassAt(x, y);
        if (off >= half)
            return scale({196, 170, 120}, 0.9 + 0.2 * hashUnit(x / 2, y / 2, 0xD1));
        Rgb water = mix({40, 96, 170}, {62, 132, 204}, fbm(x / 30.0, y / 30.0, 0xD2));
        // Ripple streaks are hashed over 2-pixel columns and 10-row spans offset by 7 * (x % 3)
        // rows, which staggers them; about 7% are lightened.
        if (hashUnit(x / 2, (y + 7 * (x % 3)) / 10, 0xD3) > 0.93)
            water = mix(water, kWhite, 0.35);
        if (off >= half - 4)
            water = scale(water, 0.8);
        return water;
    });
}

void paintDeck(Image& img) {
    paintEach(img, [](int x, int y) {
        // The centre line is 4 pixels wide and dashed: 24 painted rows in every 40.
        if (std::abs(x - 128) < 2 && y % 40 < 24)
            return Rgb{230, 200, 40};
        if ((x >= 20 && x < 24) || (x >= 232 && x < 236))
            return Rgb{225, 225, 225};
        return deckAt(x, y);
    });
}

void paintDeckEdge(Image& img) {
    paintEach(img, [](int x, int y) {
        // Columns from left to right: deck up to 135, a white stripe 136..139, deck 140..149, a
        // railing 150..159 with light bars on 2 rows in every 10, then sea.
        if (x < 136)
            return deckAt(x, y);
        if (x < 140)
            return Rgb{225, 225, 225};
        if (x < 150)
            return deckAt(x, y);
        if (x < 160)
            return y % 10 < 2 ? Rgb{140, 144, 148} : Rgb{50, 54, 58};
        Rgb sea = deepAt(x, y);
        // The sea is darkened up to column 177 as a shadow, and the foam chance falls from 0.4 at
        // column 160 to nothing at 204.
        if (x < 178)
            sea = scale(sea, 0.6);
        const double foam = 0.4 * (1 - (x - 160) / 44.0);
        if (hashUnit(x / 2, y / 14, 0xF1) < foam)
            sea = mix(sea, kWhite, 0.6);
        return sea;
    });
}

void paintArrestorDeck(Image& img) {
    paintEach(img, deckAt);
    // Landing area edges run a little askew, as on an angled deck.
    for (int y = 0; y < img.height(); ++y) {
        // Dashed edge lines (14 painted rows in every 24) shift 0.15 pixels right per row; the
        // wires below use the same slant so their ends meet the lines.
        if (y % 24 < 14) {
            fillRect(img, static_cast<int>(56 + y * 0.15), y, 3, 1, {225, 225, 225});
            fillRect(img, static_cast<int>(196 + y * 0.15), y, 3, 1, {225, 225, 225});
        }
    }
    for (int wireY : {30, 56, 178, 204}) {
        thickLine(img, {62 + wireY * 0.15, wireY + 0.5}, {196 + wireY * 0.15, wireY + 0.5}, 2,
                  {36, 36, 38});
        shadedBall(img, 60 + wireY * 0.15, wireY, 4, 4, {60, 60, 64});
        shadedBall(img, 198 + wireY * 0.15, wireY, 4, 4, {60, 60, 64});
    }
    // Hazard stripes fill the rows from 224 down; (x + y) / 8 changes every 8 pixels along a
    // diagonal, so the bands alternate yellow and black at 45 degrees.
    for (int y = 224; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, ((x + y) / 8) % 2 ? Rgb{236, 196, 40} : Rgb{30, 30, 30});
    }
}

void paintCarrierIsland(Image& img) {
    paintEach(img, deckAt);
    fillRect(img, 20, 0, 4, img.height(), {225, 225, 225});
    // The island shadow is the island's own rectangle moved 10 pixels right and down, and it is
    // drawn first so the island covers all but the offset edge.
    blendRect(img, 160, 34, 86, 192, kBlack, 0.4);
    fillRect(img, 150, 24, 86, 192, {150, 154, 160});
    // Floor lines run every 24 rows, then the top and left edges are lightened.
    for (int y = 24; y < 216; y += 24)
        fillRect(img, 150, y, 86, 1, {120, 124, 130});
    fillRect(img, 150, 24, 86, 2, {186, 190, 196});
    fillRect(img, 150, 24, 2, 192, {186, 190, 196});
    thickLine(img, {193, 90}, {193, 130}, 4, {60, 62, 66});
    thickLine(img, {178, 110}, {208, 110}, 3, {60, 62, 66});
    shadedBall(img, 193, 62, 14, 14, {214, 218, 222});
    fillRect(img, 168, 150, 48, 44, {70, 70, 74});
    fillEllipse(img, 180, 172, 8, 10, {24, 24, 26});
    fillEllipse(img, 204, 172, 8, 10, {24, 24, 26});
    // Two jets parked on the left side of the deck, drawn last so they sit over the deck markings.
    drawJet(img, 52, 48, 30, {128, 140, 156}, {40, 70, 120});
    drawJet(img, 52, 200, 30, {128, 140, 156}, {40, 70, 120});
}

void paintMarsh(Image& img) {
    auto pool = [](int x, int y) { return fbm(x / 55.0, y / 55.0, 0x121); };
    paintEach(img, [&](int x, int y) {
        // Thresholds on one noise field: above 0.575 is pool water, 0.555..0.575 is a dark rim,
        // and below that is marsh ground.
        const double p = pool(x, y);
        if (p > 0.575)
            return mix({52, 78, 70}, {74, 102, 90}, fbm(x / 20.0, y / 20.0, 0x122));
        if (p > 0.555)
            return Rgb{44, 60, 40};
        return mix({92, 104, 58}, {114, 130, 70}, fbm(x / 30.0, y / 30.0, 0x123));
    });
    scatter(img, 26, 26, 0x124, [&](double x, double y, std::uint32_t r) {
        // Lily pads appear only where the noise is at least 0.6, well inside a pool, in about 60%
        // of such cells; the triangle in water colour cuts a notch into each pad.
        if (pool(static_cast<int>(x), static_cast<int>(y)) < 0.6 || pick(r, 0) > 0.6)
            return;
        const double rad = 4 + pick(r, 1) * 3;
        shadedBall(img, x, y, rad, rad * 0.85, {84, 150, 60});
        fillPolygon(img, {{x, y}, {x + rad, y - 2}, {x + rad, y + 2}}, {52, 78, 70});
    });
    scatter(img, 10, 10, 0x125, [&](double x, double y, std::uint32_t r) {
        // Reeds grow only where the noise is at most 0.55, outside the pools and their rims, in
        // about 35% of the 10 by 10 cells; each clump is three 6-pixel stalks with brown tips.
        if (pool(static_cast<int>(x), static_cast<int>(y)) > 0.55 || pick(r, 0) > 0.35)
            return;
        for (int i = 0; i < 3; ++i) {
            const int rx = static_cast<int>(x) + i * 2 - 2;
            const int ry = static_cast<int>(y) - (i == 1 ? 2 : 0);
            fillRect(img, rx, ry, 1, 6, {50, 80, 30});
            fillRect(img, rx, ry - 2, 1, 2, {110, 80, 40});
        }
    });
}

void paintHighland(Image& img) {
    auto height = [](int x, int y) { return fbm(x / 70.0, y / 70.0, 0x131, 5); };
    paintEach(img, [&](int x, int y) {
        const double h = height(x, y);
        // Shading compares the height one pixel up-left with one pixel down-right: slopes facing
        // up-left get brighter. The gain of 18 turns small differences into visible light, clamped
        // to 0.5..1.4.
        const double light =
            std::clamp(0.92 + 18 * (height(x - 1, y - 1) - height(x + 1, y + 1)), 0.5, 1.4);
        Rgb c = mix({122, 110, 96}, {156, 146, 132}, h);
        // Snow blends in from height 0.64 to 0.68 and green from 0.4 down to 0.34.
        if (h > 0.64)
            c = mix(c, {236, 240, 246}, smoothstep(0.64, 0.68, h));
        else if (h < 0.4)
            c = mix(c, {96, 116, 70}, smoothstep(0.4, 0.34, h));
        return scale(c, light);
    });
}

void paintClouds(Image& img) {
    auto density = [](int x, int y) { return fbm(x / 64.0, y / 64.0, 0x141, 5); };
    paintEach(img, [&](int x, int y) {
        const double d = density(x, y);
        // A pixel is in shadow when there is cloud 14 pixels left of and 18 above it, so shadows
        // fall down and right of each cloud.
        const double shadow = smoothstep(0.5, 0.6, density(x - 14, y - 18));
        const Rgb sea = scale(mix({24, 70, 150}, {36, 90, 170}, fbm(x / 40.0, y / 40.0, 0x142)),
                              1 - 0.45 * shadow);
        // Cloud edges whose density falls toward the lower right are lit; the clamp keeps the mix
        // weight in [0, 1].
        const double lit = std::clamp(0.5 + 20 * (d - density(x + 4, y + 4)), 0.0, 1.0);
        const Rgb cloud = mix({196, 206, 222}, kWhite, lit);
        return mix(sea, cloud, smoothstep(0.5, 0.6, d));
    });
}

void paintFarmland(Image& img) {
    static constexpr std::array<int, 4> kColumns{0, 84, 176, 256};
    static constexpr std::array<Rgb, 4> kCrops{
        {{212, 186, 88}, {96, 158, 62}, {128, 88, 54}, {150, 186, 96}}};
    // Three fixed columns are each cut into three fields at heights hashed per column, so field
    // boundaries do not line up across columns.
    for (int col = 0; col < 3; ++col) {
        const std::array<int, 4> rows{0, 60 + static_cast<int>(hashUnit(col, 0, 0x151) * 50),
                                      150 + static_cast<int>(hashUnit(col, 1, 0x151) * 40), 240};
        for (int row = 0; row < 3; ++row) {
            const std::uint32_t r = hash(col, row, 0x152);
            const Rgb crop = kCrops[(r + col + row) % kCrops.size()];
            // One hash per field picks its crop colour and whether its furrows run vertically or
            // horizontally; furrows are 2 dark pixels in every 6.
            const bool vertical = (r >> 8) & 1;
            for (int y = rows[row]; y < rows[row + 1]; ++y) {
                for (int x = kColumns[col]; x < kColumns[col + 1]; ++x) {
                    const int along = vertical ? x : y;
                    Rgb c = scale(crop, 0.92 + 0.16 * fbm(x / 25.0, y / 25.0, r));
                    if (along % 6 < 2)
                        c = scale(c, 0.8);
                    img.setPixel(x, y, c);
                }
            }
            // Hedges are drawn along the top of each field and the left edge of each column, after
            // the crops so they stay visible.
            fillRect(img, kColumns[col], rows[row], kColumns[col + 1] - kColumns[col], 3,
                     {46, 86, 36});
        }
        fillRect(img, kColumns[col], 0, 3, img.height(), {46, 86, 36});
    }
    scatter(img, 28, 28, 0x153, [&](double x, double y, std::uint32_t r) {
        if (pick(r, 0) > 0.3)
            return;
        // Hedge trees sit on the nearest field boundary column.
        const int col = static_cast<int>(x) < 130 ? 84 : 176;
        shadedBall(img, col + 1.5, y, 6 + pick(r, 1) * 3, 6 + pick(r, 1) * 3, {50, 104, 40});
    });
}

void paintTown(Image& img) {
    paintEach(img, [](int x, int y) {
        // Two vertical and two horizontal streets, each 12 pixels wide, split the picture into a 3
        // by 3 grid of blocks whose edges are the xs, xe, ys and ye arrays.
        const bool street = (x >= 86 && x < 98) || (x >= 182 && x < 194) || (y >= 70 && y < 82) ||
                            (y >= 166 && y < 178);
        if (street)
            return scale(Rgb{128, 126, 120}, 0.95 + 0.1 * hashUnit(x / 2, y / 2, 0x161));
        return mix({90, 150, 70}, {120, 168, 88}, fbm(x / 20.0, y / 20.0, 0x162));
    });
    static constexpr std::array<Rgb, 4> kRoofs{
        {{176, 92, 64}, {84, 94, 116}, {126, 86, 56}, {192, 152, 84}}};
    const std::array<int, 4> xs{0, 98, 194, 256};
    const std::array<int, 4> xe{86, 182, 256, 256};
    const std::array<int, 4> ys{0, 82, 178, 240};
    const std::array<int, 4> ye{70, 166, 240, 240};
    for (int bx = 0; bx < 3; ++bx) {
        for (int by = 0; by < 3; ++by) {
            const int w = xe[bx] - xs[bx], h = ye[by] - ys[by];
            for (int part = 0; part < 4; ++part) {
                const std::uint32_t r = hash(bx * 3 + by, part, 0x163);
                // Each block is split into quarters, and each quarter gets a house inset 4..7
                // pixels with a hashed size; houses narrower or lower than 8 pixels are skipped.
                const int hx = xs[bx] + (part % 2) * w / 2 + 4 + static_cast<int>(pick(r, 0) * 4);
                const int hy = ys[by] + (part / 2) * h / 2 + 4 + static_cast<int>(pick(r, 1) * 4);
                const int hw = w / 2 - 10 - static_cast<int>(pick(r, 2) * 6);
                const int hh = h / 2 - 10 - static_cast<int>(pick(r, 3) * 6);
                if (hw < 8 || hh < 8)
                    continue;
                const Rgb roof = kRoofs[r % kRoofs.size()];
                blendRect(img, hx + 4, hy + 4, hw, hh, kBlack, 0.35);
                // Gable roofs: the ridge runs along the long side, the lit half faces up/left.
                if (hw >= hh) {
                    fillRect(img, hx, hy, hw, hh / 2, scale(roof, 1.1));
                    fillRect(img, hx, hy + hh / 2, hw, hh - hh / 2, scale(roof, 0.8));
                    fillRect(img, hx, hy + hh / 2, hw, 1, scale(roof, 0.6));
                } else {
                    fillRect(img, hx, hy, hw / 2, hh, scale(roof, 1.1));
                    fillRect(img, hx + hw / 2, hy, hw - hw / 2, hh, scale(roof, 0.8));
                    fillRect(img, hx + hw / 2, hy, 1, hh, scale(roof, 0.6));
                }
                // Bit 12 of the hash adds a dark chimney near the right end of the roof.
                if ((r >> 12) & 1)
                    fillRect(img, hx + hw - 8, hy + 3, 4, 4, {60, 56, 54});
            }
        }
    }
}

} // namespace

void drawJet(Image& img, double cx, double cy, double size, Rgb body, Rgb canopy) {
    // Right half of the outline from nose to tail, in units of half the length.
    static constexpr std::array<Point, 9> kHalf{{{0.0, -1.0},
                                                 {0.12, -0.7},
                                                 {0.14, -0.05},
                                                 {0.9, 0.35},
                                                 {0.9, 0.5},
                                                 {0.14, 0.42},
                                                 {0.12, 0.74},
                                                 {0.42, 0.94},
                                                 {0.42, 1.04}}};
    // Builds the closed outline clockwise: the right half from nose to tail, the tail centre
    // point, then the left half mirrored in reverse, so the points never cross.
    std::vector<Point> outline;
    for (const Point& p : kHalf)
        outline.push_back({cx + p.x * size / 2, cy + p.y * size / 2});
    outline.push_back({cx, cy + size / 2});
    for (auto it = kHalf.rbegin(); it != kHalf.rend(); ++it)
        outline.push_back({cx - it->x * size / 2, cy + it->y * size / 2});
    std::vector<Point> shadow = outline;
    for (Point& p : shadow) {
        p.x += size * 0.12;
        p.y += size * 0.16;
    }
    // The shadow is blended, so draw it by stamping the polygon into a mask first.
    Image mask(img.width(), img.height());
    fillPolygon(mask, shadow, kWhite);
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            if (mask.pixel(x, y).r)
                img.blendPixel(x, y, kBlack, 0.35);
        }
    }
    fillPolygon(img, outline, body);
    // A lighter spine runs along 90% of the length, at least 1 pixel wide, and the canopy sits a
    // quarter of the length ahead of the centre.
    thickLine(img, {cx, cy - size * 0.45}, {cx, cy + size * 0.45}, std::max(1.0, size * 0.05),
              scale(body, 1.2));
    fillEllipse(img, cx, cy - size * 0.25, size * 0.05, size * 0.1, canopy);
}

void paintTerrain(Image& img, std::uint8_t code) {
    using Painter = void (*)(Image&);
    // Indexed by tile code; the order is the game's cycle.
    static constexpr Painter kPainters[] = {
        paintDeepSea,  paintLagoon,       paintCoast,         paintBeach,  paintDunes,
        paintGrass,    paintMeadow,       paintBushes,        paintForest, paintStones,
        paintGravel,   paintReef,         paintRoad,          paintRiver,  paintDeck,
        paintDeckEdge, paintArrestorDeck, paintCarrierIsland, paintMarsh,  paintHighland,
        paintClouds,   paintFarmland,     paintTown};
    static_assert(std::size(kPainters) == kCycleLength);
    // Codes at or beyond the table's end leave img untouched; the static_assert ties the table's
    // length to kCycleLength, so adding a code without a painter fails to compile.
    if (code < std::size(kPainters))
        kPainters[code](img);
}

} // namespace tileart
