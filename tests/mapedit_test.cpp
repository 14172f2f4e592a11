// The level map as a design surface: blocks of codes as text, and the
// session's edits of many cells at once.
#include "editsession.h"
#include "mapblock.h"
#include "romlayout.h"
#include "testutil.h"
#include "tilecodes.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace skyreef;
using Cell = EditSession::Cell;

namespace {

// Codes are given level by level, slot 1 first: the first rows values are level 1's slots 1 to
// rows.
MapBlock Block(int columns, int rows, std::vector<std::uint8_t> codes) {
    MapBlock block(columns, rows);
    block.codes = std::move(codes);
    return block;
}

TEST(MapBlockText, ReadsTheMapsLayoutFromAnywhereAndRefusesWhatIsNot) {
    // Two levels, three slots: the first line is the top slot.
    const MapBlock two = Block(2, 3, {0x01, 0x02, 0x03, 0x0A, 0x0B, 0x16});
    // The text puts the top slot first and separates levels with tabs. So the first line is level
    // 1 slot 3 (03), a tab, then level 2 slot 3 (16).
    EXPECT_EQ(MapBlockText(two), "03\t16\n02\t0B\n01\t0A\n");
    struct Case {
        const char* text;
        std::optional<MapBlock> block;
        const char* refusal;
    };
    // A read that succeeds has an empty refusal; a read that is refused has no block.
    const Case cases[] = {
        {"03\t16\n02\t0B\n01\t0A\n", two, ""},
        {"3\t16\r\n2\tb\r\n 1 \t0a", two, ""}, // one digit, either case, CRLF, no final newline
        {"FF", Block(1, 1, {0xFF}), ""},
        {"", std::nullopt, "Nothing pasted: the clipboard holds no tile codes."},
        {"\n", std::nullopt, "Nothing pasted: the clipboard holds no tile codes."},
        {"01\t02\n03\n", std::nullopt, "Nothing pasted: the rows do not all have 2 codes."},
        {"01\n\n02", std::nullopt, "Nothing pasted: \"\" in row 2 is not a tile code."},
        {"01\t0G", std::nullopt, "Nothing pasted: \"0G\" in row 1 is not a tile code."},
        {"100", std::nullopt, "Nothing pasted: \"100\" in row 1 is not a tile code."},
        {"1\n2\n3\n4\n5\n6\n7\n8\n9", std::nullopt, "Nothing pasted: more than 8 rows of tile codes."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const MapBlockRead read = ReadMapBlockText(c.text);
        EXPECT_EQ(read.block, c.block);
        EXPECT_EQ(read.refusal, c.refusal);
    }
    // One code plus LevelCount more makes 33 codes in the row, one more than the map has levels.
    std::string wide = "0";
    for (int i = 0; i < LevelCount; ++i) {
        wide += "\t0";
    }
    EXPECT_EQ(ReadMapBlockText(wide).refusal, "Nothing pasted: more than 32 levels in a row.");
    // 100000 digits on one line are refused as too large before any row is judged.
    EXPECT_EQ(ReadMapBlockText(std::string(100000, '0')).refusal,
              "Nothing pasted: the clipboard holds far more than the map.");
    // A whole map goes out and comes back.
    MapBlock all(LevelCount, StripLength);
    for (std::size_t i = 0; i < all.codes.size(); ++i) {
        all.codes[i] = static_cast<std::uint8_t>(i * 7);
    }
    EXPECT_EQ(ReadMapBlockText(MapBlockText(all)).block, all);
}

// CountingView keeps the tile codes and thumbnail slots the session draws, in drawing order.
class CountingView : public SessionView {
public:
    void ShowLogo() override {}
    void ShowTile(std::uint8_t code) override { tiles.push_back(code); }
    void ShowThumbnails() override {}
    void ShowThumbnail(int slot) override { thumbnails.push_back(slot); }
    void ShowSwatch(int) override {}
    void ShowLog(const std::string&) override {}
    std::vector<std::uint8_t> tiles;
    std::vector<int> thumbnails;
};

class MapEditTest : public ::testing::Test {
protected:
    // Every cell gets its CodeBefore before the image opens. The test body calls this again to
    // start each case afresh.
    void SetUp() override {
        auto bytes = testutil::PatternBytes(22626, 1);
        for (int level = 1; level <= LevelCount; ++level) {
            for (int slot = 1; slot <= StripLength; ++slot) {
                bytes[StripOffset(level) + slot - 1] = CodeBefore(level, slot);
            }
        }
        testutil::WriteFile(rom, bytes);
        session.OpenRom(rom, view);
    }
    /// Each cell's code in the image, all of the ring.
    static std::uint8_t CodeBefore(int level, int slot) {
        // Codes stay within 0x00..0x16: for example, level 3 slot 2 gives (24 + 2) % 23 = 3.
        return static_cast<std::uint8_t>((level * 8 + slot) % 0x17);
    }
    // Changed reads the session's codes, not the file, and lists every cell that differs from
    // CodeBefore.
    std::map<std::pair<int, int>, std::uint8_t> Changed() const {
        std::map<std::pair<int, int>, std::uint8_t> changed;
        for (int level = 1; level <= LevelCount; ++level) {
            for (int slot = 1; slot <= StripLength; ++slot) {
                if (session.TileCode(level, slot) != CodeBefore(level, slot)) {
                    changed[{level, slot}] = session.TileCode(level, slot);
                }
            }
        }
        return changed;
    }

    testutil::TempDir dir;
    std::string rom = dir.File("g.nes");
    EditSession session;
    CountingView view;
};

// Each case checks the cell count the edit returns, the exact cells it changed and its undo label.
// It then checks that one Undo clears them all and one Redo brings them all back.
TEST_F(MapEditTest, EachEditOfManyCellsIsOneStepThatUndoesAndRedoesWhole) {
    using Cells = std::map<std::pair<int, int>, std::uint8_t>;
    struct Case {
        const char* name;
        std::function<int(EditSession&, CountingView&)> edit; // cells it changed
        int changed;
        const char* undoText;
        Cells after;
    };
    const auto level3 = [](int slot) { return CodeBefore(3, slot); };
    const auto level4 = [](int slot) { return CodeBefore(4, slot); };
    const Case cases[] = {
        {"a drag across four cells, one of them twice",
         [](EditSession& s, CountingView& v) {
             s.BeginStroke();
             // Cell (5,2) is painted twice but counted once, so the drag changes four cells.
             for (Cell c : {Cell{5, 1}, Cell{5, 2}, Cell{6, 2}, Cell{5, 2}, Cell{7, 2}}) {
                 s.StrokeCell(c, 0x30, v);
             }
             return 4;
         },
         4, "Undo paint, 4 tiles", Cells{{{5, 1}, 0x30}, {{5, 2}, 0x30}, {{6, 2}, 0x30}, {{7, 2}, 0x30}}},
        {"a fill from corner to corner, either way round",
         [](EditSession& s, CountingView& v) { return s.Fill({2, 3}, {1, 1}, 0x30, v); }, 6,
         "Undo fill, 6 tiles",
         Cells{{{1, 1}, 0x30}, {{1, 2}, 0x30}, {{1, 3}, 0x30}, {{2, 1}, 0x30}, {{2, 2}, 0x30}, {{2, 3}, 0x30}}},
        {"a paste clipped at the top right corner",
         [](EditSession& s, CountingView& v) {
             // A 2 by 2 block at level 32 slot 7 overhangs the map's last level. Only its first
             // level's codes, 0x31 and 0x32, land in slots 7 and 8.
             return s.Paste(Block(2, 2, {0x31, 0x32, 0x33, 0x34}), {32, 7}, v);
         },
         2, "Undo paste, 2 tiles", Cells{{{32, 7}, 0x31}, {{32, 8}, 0x32}}},
        {"moving level 3 right",
         [](EditSession& s, CountingView& v) { return s.MoveLevel(3, +1, v) ? 16 : 0; }, 16,
         "Undo move level 3 right",
         [&] {
             Cells swapped;
             for (int slot = 1; slot <= StripLength; ++slot) {
                 swapped[{3, slot}] = level4(slot);
                 swapped[{4, slot}] = level3(slot);
             }
             return swapped;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp(); // the image opened anew: no history, nothing changed
        ASSERT_TRUE(Changed().empty());
        EXPECT_EQ(c.edit(session, view), c.changed);
        EXPECT_EQ(Changed(), c.after);
        EXPECT_EQ(session.UndoText(), c.undoText);
        EXPECT_TRUE(session.AnythingUnsaved());
        session.Undo(view);
        EXPECT_TRUE(Changed().empty());
        EXPECT_EQ(session.UndoText(), "Undo");
        EXPECT_FALSE(session.AnythingUnsaved());
        session.Redo(view);
        EXPECT_EQ(Changed(), c.after);
        EXPECT_EQ(session.UndoText(), c.undoText);
    }
}

TEST_F(MapEditTest, EditsThatChangeNoCodeAreNoStep) {
    const std::string before = session.UndoText();
    // Pasting a block back where it was copied from, filling a cell with its own code, moving
    // level 1 left or level 32 right, and stroking a cell with its own code all leave the undo
    // label as it was.
    EXPECT_EQ(session.Paste(session.CopyBlock({4, 2}, {9, 6}), {4, 2}, view), 0);
    EXPECT_EQ(session.Fill({2, 5}, {2, 5}, CodeBefore(2, 5), view), 0);
    EXPECT_FALSE(session.MoveLevel(1, -1, view)); // the map's edge
    EXPECT_FALSE(session.MoveLevel(32, +1, view));
    session.BeginStroke();
    session.StrokeCell({8, 8}, CodeBefore(8, 8), view);
    EXPECT_EQ(session.UndoText(), before);
    EXPECT_TRUE(Changed().empty());
    // A paste changes only the cells whose codes differ.
    MapBlock block = session.CopyBlock({1, 1}, {2, 2});
    // One code of the copied 2 by 2 block is changed, so the paste changes exactly one cell.
    block.At(1, 0) = 0x40;
    EXPECT_EQ(session.Paste(block, {1, 1}, view), 1);
    EXPECT_EQ(session.UndoText(), "Undo paste, 1 tile");
}

TEST_F(MapEditTest, StrokesAreStepsOfTheirOwnAndTheSlotsDrawTheirLevelsCells) {
    session.BeginStroke();
    session.StrokeCell({1, 1}, 0x05, view);
    session.BeginStroke(); // the next click
    view = CountingView();
    session.StrokeCell({2, 1}, 0x05, view);
    EXPECT_TRUE(view.thumbnails.empty()); // level 2 is not the slots' level
    session.Undo(view);
    // Undoing the second stroke leaves only the first stroke's cell changed.
    EXPECT_EQ(Changed().size(), 1u);
    // The slots show level 1: its cells draw as the slots' own edits do.
    view = CountingView();
    session.Fill({1, 2}, {1, 3}, 0x09, view);
    // Filling level 1 slots 2 and 3 redraws those two thumbnails with 0x09. Slots() is indexed
    // from 0, so [1] is slot 2.
    EXPECT_EQ(view.thumbnails, (std::vector<int>{2, 3}));
    EXPECT_EQ(view.tiles, (std::vector<std::uint8_t>{0x09, 0x09}));
    EXPECT_EQ(session.Slots()[1], 0x09);
    view = CountingView();
    session.Undo(view);
    EXPECT_EQ(view.thumbnails, (std::vector<int>{2, 3}));
    EXPECT_EQ(session.Slots()[1], CodeBefore(1, 2));
    // An edit of one cell after a stroke is a step of its own.
    session.BeginStroke();
    session.StrokeCell({3, 3}, 0x01, view);
    // Choosing a tile after a stroke makes its own step, so undoing it leaves the paint step on
    // top.
    session.MapChooseTile(3, 4, 0x02, view);
    EXPECT_EQ(session.UndoText(), "Undo tile in level 3 slot 4");
    session.Undo(view);
    EXPECT_EQ(session.UndoText(), "Undo paint, 1 tile");
}

} // namespace
