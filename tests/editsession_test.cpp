// The edit session on its own: commands in sequence, what they enable, undo
// and redo, and what is unsaved.
#include "editsession.h"
#include "ioerror.h"
#include "model_faults.h"
#include "picturefile.h"
#include "picturenames.h"
#include "romlayout.h"
#include "testutil.h"
#include "tilecodes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>

using namespace skyreef;
using testutil::ReadFile;
using testutil::WriteFile;

namespace {

/// Writes down what the session asks the screen to do, in order.
class RecordingView : public SessionView {
public:
    void ShowLogo() override { calls.push_back("logo"); }
    void ShowTile(std::uint8_t code) override { calls.push_back("tile " + TileCodeText(code)); }
    void ShowThumbnails() override { calls.push_back("thumbnails"); }
    void ShowThumbnail(int slot) override { calls.push_back("thumbnail " + std::to_string(slot)); }
    void ShowSwatch(int swatch) override { calls.push_back("swatch " + std::to_string(swatch)); }
    // Log lines go into both lists: calls keeps them in order among the drawing calls, and log
    // lets a test look at the last message without filtering.
    void ShowLog(const std::string& line) override {
        calls.push_back("log " + line);
        log.push_back(line);
    }
    std::vector<std::string> calls;
    std::vector<std::string> log;
};

using Commands = EditSession::Commands;

// Starts from a default Commands and sets each named member to true, so
// Make({&Commands::loadLevel}) has loadLevel on and every other flag as a default Commands holds
// it.
Commands Make(std::initializer_list<bool Commands::*> on) {
    Commands c;
    for (auto member : on) {
        c.*member = true;
    }
    return c;
}

constexpr std::size_t kRomSize = 22626;

// Patterned bytes in which every level's eight strip bytes and every palette entry are real
// values. A strip code is (level + k + seed) % 0x17, so it stays in 0x00..0x16: level 1 slot 1 is
// 0x02 with seed 1 and 0x03 with seed 2, which is why the image and the backup differ there.
// Palette entries are (i * 7 + seed) % 0x40, so they stay below 0x40. Lives 5 and rolls 9 are the
// values the tests start from.
std::vector<std::uint8_t> Rom(std::uint8_t seed) {
    auto bytes = testutil::PatternBytes(kRomSize, seed);
    for (int level = 1; level <= LevelCount; ++level) {
        for (int k = 0; k < 8; ++k) {
            bytes[StripOffset(level) + k] = static_cast<std::uint8_t>((level + k + seed) % 0x17);
        }
    }
    for (int i = 0; i < PaletteLength; ++i) {
        bytes[PaletteOffset + i] = static_cast<std::uint8_t>((i * 7 + seed) % 0x40);
    }
    bytes[LivesOffset] = 5;
    bytes[RollsOffset] = 9;
    return bytes;
}

// Slots count from 1, so slot 1 is the strip's first byte.
std::uint8_t CodeAt(const std::vector<std::uint8_t>& bytes, int level, int slot) {
    return bytes[StripOffset(level) + slot - 1];
}

} // namespace

class EditSessionTest : public ::testing::Test {
protected:
    // Writes the image and a backup that differs from it before each test. OpenRom replaces the
    // backup with the image's bytes, so tests that need Rom(2) as the backup write it again after
    // opening.
    void SetUp() override {
        WriteFile(rom, original);
        WriteFile(rom + "_backup", backup);
    }
    void Open() { session.OpenRom(rom, view); }

    testutil::TempDir dir;
    std::string rom = dir.File("g.nes");
    std::vector<std::uint8_t> original = Rom(1);
    std::vector<std::uint8_t> backup = Rom(2);
    EditSession session;
    RecordingView view;
};

// Each case runs its steps on a new session and view over a freshly written image. It then checks
// the enabled commands, the level, the code in slot 1, and that the steps left the image's bytes
// untouched.
TEST_F(EditSessionTest, CommandSequencesGiveTheirValuesAndEnabledCommands) {
    const Commands opened =
        Make({&Commands::loadLevel, &Commands::saveLevel, &Commands::restoreRom,
              &Commands::restoreLevel, &Commands::loadPalette, &Commands::romCommands});
    // Stepping the level without loading it turns Save level off, as the "+ level twice" case
    // expects.
    Commands openedLevelStepped = opened;
    openedLevelStepped.saveLevel = false;
    // Restore level is a step in the history, so Undo is on after it as well.
    Commands openedRestored = opened;
    openedRestored.saveAll = true; // the backup's strip differs from the image's
    openedRestored.undo = true;
    Commands paletteLoaded = opened;
    paletteLoaded.savePalette = paletteLoaded.restorePalette = true;
    struct Case {
        const char* name;
        std::function<void(EditSession&, RecordingView&)> steps;
        Commands enabled;
        int level;
        int slot1; // code in slot 1 afterwards
    };
    const std::string missing = dir.File("missing.nes");
    const Case cases[] = {
        {"nothing yet", [](EditSession&, RecordingView&) {}, Commands{}, 1, 0x00},
        {"cancelled open", [](EditSession& s, RecordingView& v) { s.OpenRom(std::nullopt, v); },
         Commands{}, 1, 0x00},
        {"open", [&](EditSession& s, RecordingView& v) { s.OpenRom(rom, v); }, opened, 1,
         CodeAt(original, 1, 1)},
        {"open a missing file",
         [&](EditSession& s, RecordingView& v) {
             // Opening a file that is not there throws IoError. Afterwards only Load level is
             // expected to be on, with level 1 and slot 1 still at 0x00.
             try {
                 s.OpenRom(missing, v);
             } catch (const IoError&) {
             }
         },
         Make({&Commands::loadLevel}), 1, 0x00},
        {"open, + level twice",
         [&](EditSession& s, RecordingView& v) {
             s.OpenRom(rom, v);
             s.LevelUp();
             s.LevelUp();
         },
         openedLevelStepped, 3, CodeAt(original, 1, 1)},
        {"open, + level, load",
         [&](EditSession& s, RecordingView& v) {
             s.OpenRom(rom, v);
             s.LevelUp();
             s.LoadLevel(v);
         },
         opened, 2, CodeAt(original, 2, 1)},
        {"- level stops at 1, + level at 32",
         [&](EditSession& s, RecordingView& v) {
             s.OpenRom(rom, v);
             s.LevelDown();
             // Forty steps up from level 1 would pass the last level. The case expects the level
             // to stop at 32, and it expects LevelDown at level 1 to stay at 1.
             for (int i = 0; i < 40; ++i) {
                 s.LevelUp();
             }
             s.LoadLevel(v);
         },
         opened, 32, CodeAt(original, 32, 1)},
        // A level chosen on the map, from above and below, and past either end.
        {"open, go to level 17 then 4",
         [&](EditSession& s, RecordingView& v) {
             s.OpenRom(rom, v);
             s.GoToLevel(17, v);
             s.GoToLevel(4, v);
         },
         opened, 4, CodeAt(original, 4, 1)},
        {"open, go to level 40",
         [&](EditSession& s, RecordingView& v) {
             s.OpenRom(rom, v);
             // Levels out of range are clamped: 40 gives 32 here, and 0 in the next case gives 1.
             s.GoToLevel(40, v);
         },
         opened, 32, CodeAt(original, 32, 1)},
        {"open, + level, go to level 0",
         [&](EditSession& s, RecordingView& v) {
             s.OpenRom(rom, v);
             s.LevelUp();
             s.GoToLevel(0, v);
         },
         opened, 1, CodeAt(original, 1, 1)},
        {"open, restore level",
         [&](EditSession& s, RecordingView& v) {
             s.OpenRom(rom, v);
             WriteFile(rom + "_backup", backup); // Open ROM took its own
             s.RestoreLevel(v);
         },
         openedRestored, 1, CodeAt(backup, 1, 1)},
        {"open, load palette",
         [&](EditSession& s, RecordingView& v) {
             s.OpenRom(rom, v);
             s.LoadPalette(v);
         },
         paletteLoaded, 1, CodeAt(original, 1, 1)},
        {"file commands before a ROM do nothing",
         [&](EditSession& s, RecordingView& v) {
             // With no image open, these calls neither throw nor enable anything.
             s.LoadLevel(v);
             s.SaveLevel(v);
             s.LoadPalette(v);
             s.RestoreRom(v);
         },
         Commands{}, 1, 0x00},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written again before every case, so the final check shows that no sequence wrote to the
        // image.
        WriteFile(rom, original);
        EditSession s;
        RecordingView v;
        c.steps(s, v);
        EXPECT_EQ(s.Enabled(), c.enabled);
        EXPECT_EQ(s.Level(), c.level);
        EXPECT_EQ(s.Slots()[0], c.slot1);
        EXPECT_EQ(ReadFile(rom), original);
    }
}

TEST_F(EditSessionTest, OpenRomReadsTakesTheBackupAndDrawsInItsOrder) {
    // A three-byte backup is put in place first, so the check below proves that OpenRom overwrote
    // it with the image's bytes.
    WriteFile(rom + "_backup", {1, 2, 3});
    Open();
    // The order is: the load is logged, then the logo and the thumbnails are drawn, and only then
    // is the backup reported.
    EXPECT_EQ(view.calls,
              (std::vector<std::string>{"log Loaded file: g.nes", "logo", "thumbnails",
                                        "log Reserve copy of the file is created: g.nes_backup"}));
    EXPECT_EQ(ReadFile(rom + "_backup"), original);
    EXPECT_EQ(session.Lives(), 5);
    EXPECT_EQ(session.Rolls(), 9);
    for (int k = 1; k <= 8; ++k) {
        EXPECT_EQ(session.Slots()[k - 1], CodeAt(original, 1, k));
    }
}

TEST_F(EditSessionTest, EveryKindOfEditUndoesAndRedoesWithWhatItDrew) {
    Open();
    session.LoadPalette(view);
    struct Case {
        const char* name;
        std::function<void()> edit;
        std::function<std::string()> value;
        const char* undoText;
        std::vector<std::string> drawn; // by the edit, its undo and its redo alike
    };
    const std::uint8_t slot3 = CodeAt(original, 1, 3);
    // Each case pairs an edit with a reader of the value it changes, the Undo item it should give,
    // and the calls it should make to the view.
    const Case cases[] = {
        {"double-click",
         [&] { session.TileDoubleClick(3, view); },
         [&] { return TileCodeText(session.Slots()[2]); },
         "Undo tile in slot 3",
         {"thumbnail 3", "tile"}},
        {"tile chosen",
         [&] { session.ChooseTile(8, 0x0D, view); },
         [&] { return TileCodeText(session.Slots()[7]); },
         "Undo tile in slot 8",
         {"thumbnail 8", "tile"}},
        {"swatch click",
         [&] { session.SwatchClick(12, view); },
         [&] { return std::to_string(session.Squares()[11].value_or(0xFFFF)); },
         "Undo colour 12",
         {"swatch 12"}},
        {"colour chosen",
         [&] { session.ChooseColour(64, 0x2C, view); },
         [&] { return std::to_string(session.Squares()[63].value_or(0xFFFF)); },
         "Undo colour 64",
         {"swatch 64"}},
        {"+ Life",
         [&] { session.LivesUp(); },
         [&] { return std::to_string(session.Lives()); },
         "Undo lives",
         {}},
        {"- Roll",
         [&] { session.RollsDown(); },
         [&] { return std::to_string(session.Rolls()); },
         "Undo rolls",
         {}},
    };
    // Collects the view calls made after a mark. A main-tile call becomes just "tile", because the
    // code it shows differs between the edit and its undo.
    auto drawnSince = [&](std::size_t from) {
        std::vector<std::string> out;
        for (std::size_t i = from; i < view.calls.size(); ++i) {
            // The main screen's tile differs between edit and undo: its kind is enough.
            const std::string& call = view.calls[i];
            out.push_back(call.rfind("tile ", 0) == 0 ? "tile" : call);
        }
        return out;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = c.value();
        std::size_t mark = view.calls.size();
        c.edit();
        const std::string after = c.value();
        // Stops the case if the edit changed nothing, since the undo and redo checks would then
        // prove nothing.
        ASSERT_NE(after, before);
        EXPECT_EQ(drawnSince(mark), c.drawn);
        EXPECT_EQ(session.UndoText(), c.undoText);
        EXPECT_FALSE(session.Enabled().redo);

        mark = view.calls.size();
        session.Undo(view);
        EXPECT_EQ(c.value(), before);
        EXPECT_EQ(drawnSince(mark), c.drawn);
        // Replacing the first four characters turns "Undo tile in slot 3" into "Redo tile in slot
        // 3", so the Redo item is the Undo item with its verb swapped.
        EXPECT_EQ(session.RedoText(), std::string(c.undoText).replace(0, 4, "Redo"));

        mark = view.calls.size();
        session.Redo(view);
        EXPECT_EQ(c.value(), after);
        EXPECT_EQ(drawnSince(mark), c.drawn);
    }
    // Six steps back, in the opposite order, and no file was touched.
    for (int i = 0; i < 6; ++i) {
        // Each case left its edit applied after the redo, so six undos take back all six edits,
        // last first.
        session.Undo(view);
    }
    EXPECT_EQ(session.Slots()[2], slot3);
    EXPECT_EQ(session.Lives(), 5);
    EXPECT_FALSE(session.Enabled().undo);
    EXPECT_EQ(session.UndoText(), "Undo");
    EXPECT_EQ(ReadFile(rom), original);
}

TEST_F(EditSessionTest, ANewEditDropsWhatCouldBeRedoneAndNoChangeIsNoStep) {
    Open();
    // The two LivesUp calls form one run and make one step. Undoing it makes redo available, and
    // the RollsUp that follows drops that redo.
    session.LoadPalette(view);
    session.LivesUp();
    session.LivesUp();
    session.Undo(view);
    EXPECT_TRUE(session.Enabled().redo);
    session.RollsUp();
    EXPECT_FALSE(session.Enabled().redo);
    EXPECT_EQ(session.UndoText(), "Undo rolls");
    // A value that does not change leaves the history alone.
    session.ChooseTile(1, session.Slots()[0], view);
    session.ChooseColour(1, *session.Squares()[0], view);
    EXPECT_EQ(session.UndoText(), "Undo rolls");
    for (int i = 0; i < 300; ++i) {
        // The lives stop at 255. Undo calls past the start of the history do nothing, so 300 of
        // them bring the lives back to the 5 the image held.
        session.LivesUp(); // stops at 255
    }
    for (int i = 0; i < 300; ++i) {
        session.Undo(view);
    }
    EXPECT_EQ(session.Lives(), 5);
}

TEST_F(EditSessionTest, CommandsThatReplaceValuesAreStepsAboveTheHistoryOpenRomEmptiesIt) {
    // Before each command the history holds a tile step (to undo, unsaved)
    // and a colour step (to redo). A command that replaces values is a step
    // of its own above the tile step; Load palette is none, as the colour
    // it changes is another program's, no unsaved edit.
    struct Case {
        const char* name;
        std::function<void(EditSession&, RecordingView&)> command;
        std::string undoText;
        bool keepsRedo;
    };
    const Case cases[] = {
        {"Open ROM", [&](EditSession& s, RecordingView& v) { s.OpenRom(rom, v); }, "Undo", false},
        {"Load level", [](EditSession& s, RecordingView& v) { s.LoadLevel(v); },
         "Undo Load level 1", false},
        {"Restore ROM", [](EditSession& s, RecordingView& v) { s.RestoreRom(v); },
         "Undo Restore ROM", false},
        {"Restore level", [](EditSession& s, RecordingView& v) { s.RestoreLevel(v); },
         "Undo Restore level 1", false},
        {"Load palette", [](EditSession& s, RecordingView& v) { s.LoadPalette(v); },
         "Undo tile in slot 1", true},
        {"Restore palette", [](EditSession& s, RecordingView& v) { s.RestorePalette(v); },
         "Undo Restore palette", false},
        {"Save level", [](EditSession& s, RecordingView& v) { s.SaveLevel(v); },
         "Undo tile in slot 1", true},
        {"Save palette", [](EditSession& s, RecordingView& v) { s.SavePalette(v); },
         "Undo tile in slot 1", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(rom, original);
        EditSession s;
        RecordingView v;
        // Every case sets up the same history: the palette is loaded, a colour in the file is
        // changed as if by another program, a tile is edited, and a swatch edit is made and undone
        // so that it waits to be redone.
        s.OpenRom(rom, v);
        s.LoadPalette(v);
        WriteFile(rom + "_backup", backup); // Open ROM took its own
        // Another program's colour: loading it replaces no edit of the user's.
        auto theirs = original;
        // Flipping the lowest bit makes palette entry 5 in the file differ from what the session
        // loaded.
        theirs[PaletteOffset + 4] ^= 0x01;
        WriteFile(rom, theirs);
        s.TileDoubleClick(1, v);
        const std::uint8_t edited = s.Slots()[0];
        s.SwatchClick(1, v);
        s.Undo(v);
        c.command(s, v);
        EXPECT_EQ(s.UndoText(), c.undoText);
        EXPECT_EQ(s.Enabled().redo, c.keepsRedo);
        // After Open ROM the history is empty and undo is off, so this check applies only to the
        // commands that put a step of their own above the tile step.
        if (!c.keepsRedo && s.Enabled().undo) {
            // Undone, the command's step gives back the edit below it.
            s.Undo(v);
            EXPECT_EQ(s.UndoText(), "Undo tile in slot 1");
            EXPECT_EQ(s.Slots()[0], edited);
            EXPECT_EQ(s.UnsavedMessage(), "Level 1 has changes that are not saved.");
        }
    }
}

TEST_F(EditSessionTest, UnsavedIsWhatTheUserChangedAndTheFileDoesNotHold) {
    // Each sequence starts from a new session; "" means nothing is unsaved.
    struct Case {
        const char* name;
        std::function<void(EditSession&, RecordingView&)> steps;
        std::string message;
    };
    // Both helpers are reused by the cases. swallow drops an IoError, so a step that fails still
    // lets the check on the unsaved message run.
    auto open = [this](EditSession& s, RecordingView& v) { s.OpenRom(rom, v); };
    auto swallow = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const IoError&) {
        }
    };
    const Case cases[] = {
        {"clicks before any image",
         [](EditSession& s, RecordingView& v) {
             s.TileDoubleClick(2, v);
             s.SwatchClick(2, v);
             s.LivesUp();
         },
         ""},
        {"open", open, ""},
        {"a swatch before Load palette: nowhere to save it yet",
         [&](EditSession& s, RecordingView& v) {
             open(s, v);
             s.SwatchClick(2, v);
         },
         ""},
        {"lives",
         [&](EditSession& s, RecordingView& v) {
             open(s, v);
             s.LivesUp();
         },
         "The lives have changes that are not saved."},
        {"lives and back",
         [&](EditSession& s, RecordingView& v) {
             open(s, v);
             s.LivesUp();
             s.LivesDown();
         },
         ""},
        {"saved, then undone to what the file no longer holds",
         [&](EditSession& s, RecordingView& v) {
             open(s, v);
             s.LivesUp();
             s.SaveLevel(v);
             // The save wrote lives 6. Undoing back to 5 gives a value the file no longer holds,
             // so the lives are unsaved again.
             s.Undo(v);
         },
         "The lives have changes that are not saved."},
        {"a tile of level 1, then level 3 loaded and edited: both stay",
         [&](EditSession& s, RecordingView& v) {
             open(s, v);
             s.TileDoubleClick(1, v);
             s.LevelUp();
             s.LevelUp();
             s.LoadLevel(v);
             s.TileDoubleClick(4, v);
             // Load palette is needed before a colour edit counts as unsaved (see the swatch case
             // above).
             s.LoadPalette(v);
             s.ChooseColour(5, 0x30, v);
         },
         "Level 1, level 3 and the palette have changes that are not saved."},
        {"Load level takes back that level's edits only",
         [&](EditSession& s, RecordingView& v) {
             open(s, v);
             s.TileDoubleClick(1, v);
             s.LevelUp();
             s.LoadLevel(v);
             s.TileDoubleClick(1, v);
             s.LoadLevel(v);
         },
         "Level 1 has changes that are not saved."},
        {"fault 1: Load palette, Restore ROM: nothing edited",
         [&](EditSession& s, RecordingView& v) {
             open(s, v);
             s.LoadPalette(v);
             s.RestoreRom(v);
         },
         ""},
        {"fault 2: + level, Restore level of an unchanged level",
         [&](EditSession& s, RecordingView& v) {
             // With the backup equal to the image, restoring level 2 brings back values that are
             // already there.
             WriteFile(rom + "_backup", original);
             open(s, v);
             s.LevelUp();
             s.RestoreLevel(v);
         },
         ""},
        {"Restore level of a level the backup holds otherwise",
         [&](EditSession& s, RecordingView& v) {
             open(s, v);
             WriteFile(rom + "_backup", backup);
             s.LevelUp();
             s.RestoreLevel(v);
         },
         "Level 2 has changes that are not saved."},
        {"Restore palette from another backup",
         [&](EditSession& s, RecordingView& v) {
             open(s, v);
             WriteFile(rom + "_backup", backup);
             s.LoadPalette(v);
             s.RestorePalette(v);
         },
         "The palette has changes that are not saved."},
        {"swatches edited, then another image opened: not its edits",
         [&](EditSession& s, RecordingView& v) {
             open(s, v);
             s.LoadPalette(v);
             s.ChooseColour(5, 0x30, v);
             const std::string other = dir.File("other.nes");
             WriteFile(other, original);
             s.OpenRom(other, v);
         },
         ""},
        {"a Load level that stops part-way: what it did not reach is no edit",
         [&](EditSession& s, RecordingView& v) {
             open(s, v);
             s.TileDoubleClick(8, v);
             auto bytes = original;
             // The image is cut to end four bytes into level 3's strip, so Load level 3 reads only
             // part of it and throws. The level 1 edit made earlier must stay unsaved.
             bytes.resize(StripOffset(3) + 4);
             WriteFile(rom, bytes);
             s.LevelUp();
             s.LevelUp();
             swallow([&] { s.LoadLevel(v); });
         },
         "Level 1 has changes that are not saved."},
        {"a failed Load level leaves the edits unsaved",
         [&](EditSession& s, RecordingView& v) {
             open(s, v);
             s.TileDoubleClick(1, v);
             s.RollsUp();
             // Once the image is gone, Load level throws, and both the tile edit and the rolls
             // edit stay unsaved.
             std::filesystem::remove(rom);
             s.LevelUp();
             swallow([&] { s.LoadLevel(v); });
         },
         "Level 1 and the rolls have changes that are not saved."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(rom, original);
        WriteFile(rom + "_backup", backup);
        EditSession s;
        RecordingView v;
        c.steps(s, v);
        EXPECT_EQ(s.UnsavedMessage(), c.message);
        // Save all is expected to be enabled exactly when the unsaved message is non-empty.
        EXPECT_EQ(s.Enabled().saveAll, !c.message.empty());
    }
}

TEST_F(EditSessionTest, SaveAllWritesEveryUnsavedValueAndOnlyThose) {
    Open();
    session.TileDoubleClick(2, view); // level 1
    session.LevelUp();
    session.LevelUp();
    session.LoadLevel(view);
    session.ChooseTile(8, 0x0C, view); // level 3
    session.LivesUp();
    session.LoadPalette(view);
    session.ChooseColour(64, 0x21, view);
    std::vector<std::uint8_t> expected = original;
    // Strip offset plus 1 is slot 2 of level 1, where the double-click moved the code to the next
    // one. Offset plus 7 is slot 8 of level 3. Palette offset plus 63 is entry 64. The lives went
    // from 5 to 6.
    expected[StripOffset(1) + 1] = NextTileCode(CodeAt(original, 1, 2));
    expected[StripOffset(3) + 7] = 0x0C;
    expected[LivesOffset] = 6;
    expected[PaletteOffset + 63] = 0x21;
    session.SaveAll(view);
    EXPECT_EQ(ReadFile(rom), expected);
    // The log names the saved parts in a fixed order: levels first, then the palette, then the
    // lives.
    EXPECT_EQ(view.log.back(), "Saved: level 1, level 3, palette, lives");
    EXPECT_EQ(session.UnsavedMessage(), "");
    EXPECT_FALSE(session.Enabled().saveAll);
    // The history stays: an undo after Save all is unsaved again.
    session.Undo(view);
    EXPECT_EQ(session.UnsavedMessage(), "The palette has changes that are not saved.");
}

TEST_F(EditSessionTest, SaveAllPutsBackWhatItWroteWhenAWriteFails) {
    Open();
    session.TileDoubleClick(1, view);
    session.LevelUp();
    session.LoadLevel(view);
    session.TileDoubleClick(1, view);
    session.LivesUp();
    const auto before = ReadFile(rom);
    // Every write to the image in turn fails, until none is left to fail.
    int at = 1;
    for (;; ++at) {
        SCOPED_TRACE(at);
        // The injector fails the at-th write with ENOSPC. Each round moves the failure one write
        // later, until a round in which SaveAll finishes without reaching it.
        faults::Injector injector(faults::FailWrite(at, 28 /* ENOSPC */));
        try {
            session.SaveAll(view);
            break;
        } catch (const IoError&) {
        }
        // The injector must have seen at least the write it failed. Every byte SaveAll already
        // wrote must be put back, and all three parts must still be unsaved.
        EXPECT_GE(injector.GetCounts().writes, at);
        EXPECT_EQ(ReadFile(rom), before);
        EXPECT_EQ(session.UnsavedMessage(),
                  "Level 1, level 2 and the lives have changes that are not saved.");
    }
    // Three one-byte writes succeed when the failure is set for the fourth write, so that round is
    // the first to finish.
    EXPECT_EQ(at, 4); // a byte each: level 1 slot 1, level 2 slot 1, lives
    EXPECT_EQ(session.UnsavedMessage(), "");
}

TEST_F(EditSessionTest, SaveAllWritesOnlyTheUnsavedBytesOfTheImageAsItIsNow) {
    Open();
    session.TileDoubleClick(2, view); // level 1 slot 2
    session.LivesUp();
    // Another program changes slot 1 of the same level, and the lives.
    auto theirs = ReadFile(rom);
    // Level 1 slot 1 becomes 0x15 and the lives become 6, which equals the session's 5 + 1.
    theirs[StripOffset(1)] = 0x15;
    theirs[LivesOffset] = 6;
    WriteFile(rom, theirs);
    session.SaveAll(view);
    auto expected = theirs;
    expected[StripOffset(1) + 1] = NextTileCode(CodeAt(original, 1, 2));
    // Only slot 2 is written. Slot 1 keeps the other program's 0x15, because the user never
    // changed it.
    EXPECT_EQ(ReadFile(rom), expected);
    // The lives the file now holds are the user's: nothing to write for them.
    EXPECT_EQ(view.log.back(), "Saved: level 1");
    EXPECT_EQ(session.UnsavedMessage(), "");
}

TEST_F(EditSessionTest, FailedCommandsKeepTheHistoryAndReadsForgetOnlyWhatTheyReplaced) {
    Open();
    session.LoadPalette(view);
    session.TileDoubleClick(1, view);
    session.SwatchClick(1, view);
    session.LivesUp();
    const std::string missing = dir.File("missing.nes");
    // Fault 3: each of these fails on a missing file and keeps all three steps.
    std::filesystem::rename(rom + "_backup", dir.File("away"));
    for (auto command : {&EditSession::RestoreLevel, &EditSession::RestorePalette}) {
        EXPECT_THROW((session.*command)(view), IoError);
        EXPECT_EQ(session.UndoText(), "Undo lives");
    }
    std::filesystem::rename(dir.File("away"), rom + "_backup");
    std::filesystem::rename(rom, dir.File("away"));
    // With the image moved away, both load commands throw, and the history again keeps its top
    // step.
    for (auto command : {&EditSession::LoadLevel, &EditSession::LoadPalette}) {
        EXPECT_THROW((session.*command)(view), IoError);
        EXPECT_EQ(session.UndoText(), "Undo lives");
    }
    std::filesystem::rename(dir.File("away"), rom);
    // Fault 4: a load over unsaved edits is a step above them, the steps
    // below stay.
    session.LoadPalette(view);
    EXPECT_EQ(session.UndoText(), "Undo Load palette");
    session.Undo(view);
    EXPECT_EQ(session.UndoText(), "Undo lives");
    // Load level replaces the unsaved tile edit and becomes the top step, and it leaves nothing to
    // redo.
    session.LoadLevel(view);
    EXPECT_EQ(session.UndoText(), "Undo Load level 1");
    EXPECT_FALSE(session.Enabled().redo);
}

TEST_F(EditSessionTest, RepeatedStepsOfOneValueByOneControlAreOneUndoStep) {
    Open();
    // The twenty LivesUp calls make one step from 5 to 25. The LivesDown after them is a step of
    // its own.
    for (int i = 0; i < 20; ++i) {
        session.LivesUp();
    }
    session.LivesDown(); // another control: its own step
    for (int i = 0; i < 4; ++i) {
        session.TileDoubleClick(3, view);
    }
    // The four double-clicks before the save are one step, and the double-click after it starts a
    // new one. Two undos therefore bring slot 3 back to the image's code.
    session.SaveLevel(view); // a save ends a run
    session.TileDoubleClick(3, view);
    EXPECT_EQ(session.UndoText(), "Undo tile in slot 3");
    session.Undo(view);
    session.Undo(view);
    EXPECT_EQ(session.Slots()[2], CodeAt(original, 1, 3));
    session.Undo(view);
    EXPECT_EQ(session.Lives(), 25);
    session.Undo(view);
    EXPECT_EQ(session.Lives(), 5);
    EXPECT_FALSE(session.Enabled().undo);
    // A run that comes back where it began is no step at all.
    session.RollsUp();
    session.RollsDown();
    session.RollsDown();
    session.RollsUp();
    EXPECT_EQ(session.UndoText(), "Undo rolls");
    session.Undo(view);
    EXPECT_EQ(session.Rolls(), 8);
    // Nor does a step so undone open the step below it to more changes.
    session.ChooseTile(5, 0x0B, view);
    session.Undo(view);
    session.Redo(view);
    session.ChooseTile(5, 0x0C, view);
    session.ChooseTile(5, 0x0B, view);
    session.ChooseTile(5, 0x0D, view);
    session.Undo(view);
    EXPECT_EQ(session.Slots()[4], 0x0B);
    session.Undo(view);
    EXPECT_EQ(session.Slots()[4], CodeAt(original, 1, 5));
}

TEST_F(EditSessionTest, SavePaletteSaysWhenNothingWasWritten) {
    Open();
    std::filesystem::rename(rom, dir.File("away"));
    // The load starts but reads nothing, so Save palette has no colour to write. It logs that and
    // leaves the file as it was.
    EXPECT_THROW(session.LoadPalette(view), IoError); // started, nothing loaded
    std::filesystem::rename(dir.File("away"), rom);
    session.SavePalette(view);
    EXPECT_EQ(view.log.back(), "Palette not saved: no colour has been loaded.");
    EXPECT_EQ(ReadFile(rom), original);
    session.LoadPalette(view);
    session.SavePalette(view);
    EXPECT_EQ(view.log.back(), "Palette saved!");
}

// The first OpenRom copies the image to "_original". Later openings take a new backup but never
// rewrite that copy.
TEST_F(EditSessionTest, TheOriginalIsMadeOnceAndNeverWrittenAgain) {
    const std::string kept = rom + "_original";
    Open();
    EXPECT_EQ(ReadFile(kept), original);
    EXPECT_EQ(session.ExportPrefill().base, kept);
    session.LivesUp();
    session.SaveLevel(view);
    // After the save the image holds lives 6. The backup taken now matches the image, while
    // "_original" keeps the first bytes.
    Open(); // another day: the backup is taken anew, the original stays
    EXPECT_EQ(ReadFile(rom + "_backup"), ReadFile(rom));
    EXPECT_EQ(ReadFile(kept), original);
    // Anything else at its path is left alone, and patches start from the backup.
    std::filesystem::remove(kept);
    // A folder at the copy's path is neither replaced nor removed, and the export base falls back
    // to the backup.
    std::filesystem::create_directory(kept);
    Open();
    EXPECT_TRUE(std::filesystem::is_directory(kept));
    EXPECT_EQ(session.ExportPrefill().base, rom + "_backup");
}

TEST(EditSessionFolders, TheDialogFolderFollowsEachStepAndEntersOnlyFolders) {
    testutil::TempDir start, games;
    const std::string rom = games.File("g.nes");
    const std::string startFolder = start.Path().string();
    const std::string romFolder = games.Path().string();
    WriteFile(rom, Rom(1));
    EditSession s(startFolder);
    RecordingView v;
    EXPECT_EQ(s.StartFolder(), startFolder);
    EXPECT_EQ(s.RomFolder(), "");
    // An empty path, a path that does not exist and a file path are all ignored by EnterFolder, so
    // the dialog stays in the start folder.
    for (const std::string& notAFolder : {std::string(), games.File("nothere"), rom}) {
        s.EnterFolder(notAFolder);
        EXPECT_EQ(s.DialogFolder(), startFolder) << notAFolder;
    }

    struct Step {
        const char* name;
        std::function<void()> run;
        // A reference to one of the two folder strings, which live until the end of the test.
        const std::string& folder; // where the dialog starts afterwards
    };
    // Steps that read pictures leave the dialog in the start folder, and steps that read or write
    // the image leave it in the ROM's folder. The order matters, because each step starts from the
    // folder the step before it left.
    const Step steps[] = {
        {"cancelled open before any file", [&] { s.OpenRom(std::nullopt, v); }, startFolder},
        {"open, the file's folder entered first",
         [&] {
             s.EnterFolder(romFolder);
             s.OpenRom(rom, v);
         },
         romFolder},
        {"a tile click reads a picture", [&] { s.TileClick(3, v); }, startFolder},
        {"load palette", [&] { s.LoadPalette(v); }, romFolder},
        {"a double-click reads pictures", [&] { s.TileDoubleClick(1, v); }, startFolder},
        {"save level", [&] { s.SaveLevel(v); }, romFolder},
        {"undo reads pictures", [&] { s.Undo(v); }, startFolder},
        {"save palette", [&] { s.SavePalette(v); }, romFolder},
        {"load level ends with the thumbnails", [&] { s.LoadLevel(v); }, startFolder},
        {"restore palette", [&] { s.RestorePalette(v); }, romFolder},
        {"restore level ends with the pictures", [&] { s.RestoreLevel(v); }, startFolder},
        {"cancelled open ends in the ROM's folder", [&] { s.OpenRom(std::nullopt, v); }, romFolder},
        {"restore ROM ends with the pictures", [&] { s.RestoreRom(v); }, startFolder},
        {"a read that fails keeps the ROM's folder",
         [&] {
             // Three bytes are too few to hold a level, so Load level throws, and the dialog stays
             // in the ROM's folder.
             WriteFile(rom, {1, 2, 3});
             EXPECT_THROW(s.LoadLevel(v), IoError);
         },
         romFolder},
    };
    for (const auto& step : steps) {
        step.run();
        EXPECT_EQ(s.DialogFolder(), step.folder) << step.name;
    }
    EXPECT_EQ(s.RomFolder(), romFolder);
    EXPECT_EQ(s.StartFolder(), startFolder);
}

TEST_F(EditSessionTest, MapEditsReachAnyLevelAndTheirMarksFollowSaveUndoAndRestore) {
    Open();
    const std::uint8_t at20 = CodeAt(original, 20, 3);
    const ValueId cell = ValueId::Tile(20, 3);
    view.calls.clear();
    // Two steps on the same cell make one Undo step, and the code moves forward twice from the
    // image's value.
    session.MapStep(20, 3, view);
    session.MapStep(20, 3, view); // one step
    EXPECT_EQ(session.TileCode(20, 3), NextTileCode(NextTileCode(at20)));
    EXPECT_EQ(session.UndoText(), "Undo tile in level 20 slot 3");
    EXPECT_TRUE(view.calls.empty()); // nothing of level 20 is on the main window
    struct Marks {
        bool unsaved, changed;
    };
    // unsaved means the file does not hold the session's value. changed means the value differs
    // from the original image.
    auto marks = [&] { return Marks{session.IsUnsaved(cell), session.DiffersFromOriginal(cell)}; };
    EXPECT_TRUE(marks().unsaved && marks().changed);
    session.SaveAll(view);
    EXPECT_TRUE(!marks().unsaved && marks().changed); // saved, still the hack's change
    session.Undo(view);
    EXPECT_TRUE(marks().unsaved && !marks().changed); // back to the original, not in the file
    session.Redo(view);
    EXPECT_TRUE(!marks().unsaved && marks().changed);
    // With the backup equal to the first image, Restore ROM brings level 20 back, and both marks
    // clear.
    WriteFile(rom + "_backup", original);
    session.RestoreRom(view);
    EXPECT_TRUE(!marks().unsaved && !marks().changed);
    EXPECT_EQ(session.UndoText(), "Undo Restore ROM"); // a step above every level's

    // The slots' level: a map edit draws exactly as a slot's own edit.
    view.calls.clear();
    // Level 1 is the level the slots show, so this map edit redraws thumbnail 4 and the main tile,
    // just as a slot edit does.
    session.MapChooseTile(1, 4, 0x0B, view);
    EXPECT_EQ(session.Slots()[3], 0x0B);
    EXPECT_EQ(view.calls, (std::vector<std::string>{"thumbnail 4", "tile 0B"}));
    EXPECT_EQ(session.UndoText(), "Undo tile in level 1 slot 4");
}

TEST_F(EditSessionTest, CommandsThatWriteNoFileUndoToTheValuesTheyReplacedAndTouchNothingElse) {
    // Each case: what comes before (ending with an unsaved edit), the
    // command, its Undo item and the values it replaced.
    struct Case {
        const char* name;
        std::function<void()> before, command;
        const char* undoText;
        std::function<std::string()> values;
        std::vector<std::string> drawn; // by its undo and its redo alike
        int backupReaders;               // readers it leaves open on the backup
    };
    // A new session is made for every run, so each run starts with an empty history. The lambdas
    // read through s, which always points at the current session.
    std::unique_ptr<EditSession> fresh;
    EditSession* s = nullptr;
    auto slots = [&] {
        std::string codes;
        for (std::uint8_t code : s->Slots()) {
            codes += TileCodeText(code) + " ";
        }
        return codes;
    };
    // Empty squares print as "--", so filled and empty squares give different strings.
    auto swatches = [&] {
        std::string counters;
        for (const PaletteSquare& square : s->Squares()) {
            counters += (square ? TileCodeText(*square) : "--") + " ";
        }
        return counters;
    };
    auto levelThreeEdited = [&] {
        s->LevelUp();
        s->LevelUp();
        s->LoadLevel(view);
        s->TileDoubleClick(4, view);
    };
    auto colourSevenEdited = [&] {
        s->LoadPalette(view);
        s->ChooseColour(7, 0x30, view);
    };
    const Case cases[] = {
        {"Restore level",
         levelThreeEdited,
         [&] { s->RestoreLevel(view); },
         "Undo Restore level 3",
         slots,
         {"thumbnails"},
         1},
        {"Load level",
         levelThreeEdited,
         [&] { s->LoadLevel(view); },
         "Undo Load level 3",
         slots,
         {"thumbnails"},
         0},
        {"Restore palette",
         colourSevenEdited,
         [&] { s->RestorePalette(view); },
         "Undo Restore palette",
         swatches,
         {"swatch 7", "swatch 8"},
         1},
        {"Load palette",
         colourSevenEdited,
         [&] { s->LoadPalette(view); },
         "Undo Load palette",
         swatches,
         {"swatch 7"},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Shut down after the undo, or after the undo and the redo: either
        // way the reader the command used is the one shut-down closes.
        for (const std::size_t taken : {1u, 2u}) {
            SCOPED_TRACE(taken == 1 ? "shut down after the undo" : "shut down after the redo");
            fresh = std::make_unique<EditSession>();
            s = fresh.get();
            s->OpenRom(rom, view);
            WriteFile(rom + "_backup", backup); // Open ROM took its own
            c.before();
            // The backup gets a different entry 8 while the user changed entry 7. Restoring it
            // therefore redraws two swatches, whereas Load palette redraws only the edited one.
            if (std::string(c.name) == "Restore palette") {
                // A backup two entries apart from the image.
                auto two = original;
                two[PaletteOffset + 7] = 0x05;
                WriteFile(rom + "_backup", two);
            }
            const std::string edited = c.values();
            const std::string unsaved = s->UnsavedMessage();
            c.command();
            const std::string replaced = c.values();
            ASSERT_NE(replaced, edited);
            EXPECT_EQ(s->UndoText(), c.undoText);
            const Commands enabled = s->Enabled();
            // The restore commands are expected to keep one reader open on the backup and the
            // loads none. Undo and redo must not change that count, and Shutdown must bring it to
            // zero.
            ASSERT_EQ(testutil::OpenDescriptorsOn(rom + "_backup"), c.backupReaders);
            const std::size_t logged = view.log.size();
            const auto backupNow = ReadFile(rom + "_backup");
            // taken 1 runs only the undo; taken 2 runs the undo and then the redo.
            const bool steps[] = {true, false};
            for (std::size_t k = 0; k < taken; ++k) {
                const bool undo = steps[k];
                SCOPED_TRACE(undo ? "undo" : "redo");
                const std::size_t mark = view.calls.size();
                undo ? s->Undo(view) : s->Redo(view);
                EXPECT_EQ(c.values(), undo ? edited : replaced);
                if (undo) {
                    EXPECT_EQ(s->UnsavedMessage(), unsaved);
                    EXPECT_EQ(s->RedoText(), std::string(c.undoText).replace(0, 4, "Redo"));
                }
                std::vector<std::string> drawn(
                    view.calls.begin() + static_cast<std::ptrdiff_t>(mark), view.calls.end());
                EXPECT_EQ(drawn, c.drawn);
                // Undo, redo and Save all are expected to change with the history, so they are
                // copied from before and only the other flags are compared.
                Commands now = s->Enabled();
                now.undo = enabled.undo;
                now.redo = enabled.redo;
                now.saveAll = enabled.saveAll;
                EXPECT_EQ(now, enabled);
                EXPECT_EQ(testutil::OpenDescriptorsOn(rom + "_backup"), c.backupReaders);
                EXPECT_EQ(view.log.size(), logged);
                EXPECT_EQ(ReadFile(rom), original);
                EXPECT_EQ(ReadFile(rom + "_backup"), backupNow);
            }
            s->Shutdown();
            EXPECT_EQ(testutil::OpenDescriptorsOn(rom + "_backup"), 0);
        }
    }
}

namespace {

/// The image after a change of another program's.
std::vector<std::uint8_t> Changed(std::vector<std::uint8_t> bytes, const char* how) {
    if (std::string(how) == "one byte changed") {
        // Flips every bit of byte 100. The other two ways append one zero byte or drop the last
        // byte.
        bytes[100] ^= 0xFF;
    } else if (std::string(how) == "one byte added") {
        bytes.push_back(0);
    } else {
        bytes.pop_back();
    }
    return bytes;
}

} // namespace

class RestoreRomStep : public EditSessionTest {
protected:
    // The hack is the backup with three bytes changed and five added. It is written as the image
    // and opened, which copies it to the backup, and then the backup is written back as Rom(2), so
    // Restore ROM has something to restore.
    void SetUp() override {
        // A saved hack, longer than the backup and three bytes apart from it
        // besides, so undo grows the image and redo cuts it.
        hack = backup;
        hack[StripOffset(1) + 1] ^= 0x01;
        hack[LivesOffset] = 7;
        hack[PaletteOffset + 2] = 0x21;
        hack.insert(hack.end(), {1, 2, 3, 4, 5});
        WriteFile(rom, hack);
        Open();
        WriteFile(rom + "_backup", backup);
    }
    std::vector<std::uint8_t> hack;
};

TEST_F(RestoreRomStep, UndoAndRedoWriteTheKeptBytesAndBringBackTheSession) {
    session.LoadPalette(view);
    session.TileDoubleClick(2, view);
    // The hack holds lives 7, so this makes 8. Restore ROM is expected to leave that value as
    // shown.
    session.LivesUp();
    session.ChooseColour(9, 0x2A, view);
    const std::string unsaved =
        "Level 1, the palette and the lives have changes that are not saved.";
    ASSERT_EQ(session.UnsavedMessage(), unsaved);
    const std::uint8_t slot2 = session.Slots()[1];

    session.RestoreRom(view);
    EXPECT_EQ(view.log.back(), "Original ROM is restored!");
    EXPECT_EQ(ReadFile(rom), backup);
    EXPECT_EQ(session.Slots()[1], CodeAt(backup, 1, 2));
    EXPECT_EQ(session.Lives(), 8); // left as shown
    EXPECT_EQ(session.UnsavedMessage(), "");
    EXPECT_EQ(session.UndoText(), "Undo Restore ROM");
    // Redo writes what the restore wrote, not what the backup holds by then.
    WriteFile(rom + "_backup", Rom(3));

    session.Undo(view);
    EXPECT_EQ(ReadFile(rom), hack);
    EXPECT_EQ(view.log.back(), "Restore ROM undone.");
    EXPECT_EQ(session.Slots()[1], slot2);
    EXPECT_EQ(session.Lives(), 8);
    EXPECT_EQ(session.Squares()[8], 0x2A);
    EXPECT_EQ(session.UnsavedMessage(), unsaved);
    EXPECT_EQ(session.UndoText(), "Undo colour 9");
    EXPECT_EQ(session.RedoText(), "Redo Restore ROM");

    session.Redo(view);
    EXPECT_EQ(ReadFile(rom), backup);
    EXPECT_EQ(view.log.back(), "Restore ROM redone.");
    EXPECT_EQ(session.Slots()[1], CodeAt(backup, 1, 2));
    EXPECT_EQ(session.UnsavedMessage(), "");
    EXPECT_EQ(session.UndoText(), "Undo Restore ROM");
    // No "_journal" file is expected to remain once the step is done.
    EXPECT_FALSE(std::filesystem::exists(rom + "_journal"));
}

TEST_F(RestoreRomStep, AnImageChangedSinceIsNeitherUndoneNorRedone) {
    session.RestoreRom(view);
    for (const char* how : {"one byte changed", "one byte added", "one byte cut"}) {
        SCOPED_TRACE(how);
        const auto theirs = Changed(backup, how);
        WriteFile(rom, theirs);
        const std::size_t logged = view.log.size();
        // A changed image makes the undo throw StepRefused. The image, the Undo item and the log
        // must all stay as they were.
        try {
            session.Undo(view);
            ADD_FAILURE() << "undone";
        } catch (const StepRefused& e) {
            EXPECT_STREQ(e.what(), "g.nes has changed since Restore ROM; it was not undone");
        }
        EXPECT_EQ(ReadFile(rom), theirs);
        EXPECT_EQ(session.UndoText(), "Undo Restore ROM");
        EXPECT_EQ(view.log.size(), logged);
    }
    // Back as the restore left it, the step can be taken.
    WriteFile(rom, backup);
    // With the image back as the restore left it, the undo goes through. The redo must then refuse
    // an image changed after that undo.
    session.Undo(view);
    ASSERT_EQ(ReadFile(rom), hack);
    for (const char* how : {"one byte changed", "one byte added", "one byte cut"}) {
        SCOPED_TRACE(how);
        const auto theirs = Changed(hack, how);
        WriteFile(rom, theirs);
        try {
            session.Redo(view);
            ADD_FAILURE() << "redone";
        } catch (const StepRefused& e) {
            EXPECT_STREQ(e.what(),
                         "g.nes has changed since Restore ROM was undone; it was not redone");
        }
        EXPECT_EQ(ReadFile(rom), theirs);
        EXPECT_EQ(session.RedoText(), "Redo Restore ROM");
    }
}

TEST_F(RestoreRomStep, AWriteThatFailsPartWayLeavesTheImageAndTheStep) {
    session.RestoreRom(view);
    struct Way {
        const char* name;
        void (EditSession::*take)(SessionView&);
        const std::vector<std::uint8_t>& from;
        const std::vector<std::uint8_t>& to;
        const char* item; // the step's item, there before and after each failure
        int writes;       // the write calls it makes: the journal's, then the image's
    };
    const Way ways[] = {
        {"undo", &EditSession::Undo, backup, hack, "Undo Restore ROM", 4},
        {"redo", &EditSession::Redo, hack, backup, "Redo Restore ROM", 3},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        int at = 1;
        for (;; ++at) {
            SCOPED_TRACE(at);
            // Each round fails one write later than the round before. Every failure must throw
            // "Disk full", leave the image as it was before the step, and leave the step's item in
            // place.
            faults::Injector injector(faults::FailWrite(at, 28 /* ENOSPC */));
            try {
                (session.*way.take)(view);
                break;
            } catch (const IoError& e) {
                EXPECT_STREQ(e.what(), "Disk full");
            }
            EXPECT_EQ(ReadFile(rom), way.from);
            const std::string item =
                std::string(way.name) == "undo" ? session.UndoText() : session.RedoText();
            EXPECT_EQ(item, way.item);
        }
        // The first round that finishes is the one whose failing write comes after the last write
        // the step makes: 5 for the undo and 4 for the redo.
        EXPECT_EQ(at, way.writes + 1);
        EXPECT_EQ(ReadFile(rom), way.to);
    }
}

namespace {

// A 2x1 BMP, bottom-up, its row padded to 8 bytes; pixels 0x102030 and
// 0xA0B0C0. At 8 bits it is the same file claiming a colour table.
std::vector<std::uint8_t> TinyBmp(std::uint8_t bits) {
    // A 54-byte header followed by 8 bytes of row data. Offset 2 is the file size, 10 is where the
    // pixels start, 14 is the info header's size, 18 is the width, 22 the height, 26 the planes
    // and 28 the bits per pixel.
    std::vector<std::uint8_t> b(54 + 8, 0);
    b[0] = 'B';
    b[1] = 'M';
    b[2] = static_cast<std::uint8_t>(b.size());
    b[10] = 54;
    b[14] = 40;
    b[18] = 2;
    b[22] = 1;
    b[26] = 1;
    b[28] = bits;
    // Each pixel is stored blue first, so 0x30 0x20 0x10 is the pixel 0x102030.
    const std::uint8_t row[] = {0x30, 0x20, 0x10, 0xC0, 0xB0, 0xA0};
    std::copy(std::begin(row), std::end(row), b.begin() + 54);
    return b;
}

} // namespace

TEST(EditSessionPictures, PicturesAreDecodedUnderTheStartFolderAndFailuresNameTheirPath) {
    testutil::TempDir start;
    std::filesystem::create_directories(start.Path() / "big");
    WriteFile(start.File("big/logo.bmp"), TinyBmp(24));
    // At 8 bits the header calls for a colour table, but the pixels start right after the header,
    // so there is no room for one. This file is expected to be refused as a bad picture.
    WriteFile(start.File("big/00.bmp"), TinyBmp(8));
    const EditSession s(start.Path().string());
    const PicturePixels logo = s.Picture(LogoPicture());
    ASSERT_EQ(logo.width, 2);
    ASSERT_EQ(logo.height, 1);
    // Pixels come back as 0xAARRGGBB, fully opaque.
    EXPECT_EQ(logo.pixels, (std::vector<std::uint32_t>{0xFF102030u, 0xFFA0B0C0u}));
    struct Case {
        std::string name;
        int code;
    };
    // Tile 00 exists but is the bad picture, and tile 01 does not exist at all. Either way, the
    // error names the path PicturePath builds under the start folder.
    for (const Case& c : {Case{TilePicture(0x00), iocode::BadPicture},
                          Case{TilePicture(0x01), iocode::FileNotFound}}) {
        SCOPED_TRACE(c.name);
        try {
            s.Picture(c.name);
            ADD_FAILURE() << "read";
        } catch (const IoError& e) {
            EXPECT_EQ(e.Code(), c.code);
            EXPECT_EQ(e.Path(), PicturePath(start.Path().string(), c.name));
        }
    }
}

TEST(EditSessionPictures, ThePicturesFolderIsTheFirstHoldingWhatEachCallerLooksFor) {
    testutil::TempDir withLogo, alsoLogo, bare, smallFile, smallFolder;
    for (const testutil::TempDir* d : {&withLogo, &alsoLogo}) {
        std::filesystem::create_directories(d->Path() / "big");
        WriteFile(d->File("big/logo.bmp"), TinyBmp(24));
    }
    WriteFile(smallFile.File("small"), {1});
    std::filesystem::create_directories(smallFolder.Path() / "small");
    const std::string logo = withLogo.Path().string(), also = alsoLogo.Path().string(),
                      none = bare.Path().string(), file = smallFile.Path().string(),
                      folder = smallFolder.Path().string();

    // The window: the first folder with the title picture, else the last.
    struct Start {
        std::vector<std::string> folders;
        std::string expected;
    };
    // The start folder is the first folder that holds big/logo.bmp, or the last folder when none
    // does, even a folder that does not exist.
    const Start starts[] = {
        {{logo, also}, logo},
        {{none, also}, also},
        {{none}, none},
        {{logo, none}, logo},
        {{none, bare.File("gone")}, bare.File("gone")},
    };
    for (const Start& c : starts) {
        EXPECT_EQ(EditSession::StartFolderAmong(c.folders), c.expected) << c.folders.front();
    }

    // The tool: small/ must be a folder; without the slash anything named so will do.
    struct Find {
        std::vector<std::string> folders;
        std::string sign;
        std::optional<std::string> expected;
    };
    // With a trailing slash the sign must be a folder, so the plain file is skipped. Without the
    // slash, the first entry of that name is taken. An empty list gives nothing.
    const Find finds[] = {
        {{file, folder}, "small/", folder}, {{file, none}, "small/", std::nullopt},
        {{folder, file}, "small/", folder}, {{file, folder}, "small", file},
        {{}, "small/", std::nullopt},
    };
    for (const Find& c : finds) {
        EXPECT_EQ(FindPicturesFolder(c.folders, c.sign), c.expected) << c.sign;
    }
}
