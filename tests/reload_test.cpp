// Another program's change of the open image: told, and taken by Reload
// around the session's unsaved edits; the window's own writes never count.
#include "editsession.h"
#include "ioerror.h"
#include "model_faults.h"
#include "sessionfixture.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using namespace skyreef;
using sessiontest::OpenedImage;
using sessiontest::TileAt;
using testutil::ReadFile;
using testutil::WriteFile;

namespace fs = std::filesystem;

namespace {

using Changes = std::vector<std::pair<std::size_t, std::uint8_t>>;

// Reads the session's present value for one ValueId. Colour ids count from 1, so Colour(10) reads
// Squares()[9].
Value ValueOf(const EditSession& s, ValueId id) {
    switch (id.kind) {
    case ValueId::Kind::Tile:
        return s.TileCode(id.level, id.index);
    case ValueId::Kind::Colour:
        return s.Squares()[id.index - 1];
    case ValueId::Kind::Lives:
        return s.Lives();
    case ValueId::Kind::Rolls:
        return s.Rolls();
    }
    // Reached only for a kind none of the cases match.
    return std::nullopt;
}

/// The undo texts from the top of the history down, undoing as it goes.
std::vector<std::string> UndoTexts(EditSession& s, SessionView& view) {
    // Each undo text is taken before its step is undone. So the history is empty afterwards, and
    // the loop in the table test calls this last.
    std::vector<std::string> texts;
    while (s.Enabled().undo) {
        texts.push_back(s.UndoText());
        s.Undo(view);
    }
    return texts;
}

} // namespace

// Each case makes edits here, then writes bytes into the image as another program would, then
// reloads. It checks what was kept, what was taken, what is unsaved, what was redrawn and which
// undo steps are left.
TEST(Reload, TakesWhatChangedThereAndKeepsTheEditsMadeHere) {
    struct Case {
        const char* name;
        std::function<void(OpenedImage&)> here;
        Changes there;
        DiskChange told;
        const char* log;
        std::vector<std::pair<ValueId, Value>> values; // afterwards
        const char* unsaved;
        std::vector<std::string> drawn;
        std::vector<std::string> history; // undo texts, top first
        const char* redo;
    };
    // The cases show the merge working value by value. A part edited here keeps its edited values
    // and takes the other values changed there. A part left alone here takes everything changed
    // there.
    const Case cases[] = {
        {"nothing changed",
         [](OpenedImage&) {},
         {},
         DiskChange::None,
         "Reloaded g.nes.",
         {},
         "",
         {},
         {},
         "Redo"},
        {"changed there only",
         [](OpenedImage&) {},
         {{TileAt(3, 2), 0x14}, {TileAt(1, 4), 0x13}, {LivesOffset, 7}},
         DiskChange::Changed,
         "Reloaded g.nes.",
         {{ValueId::Tile(3, 2), 0x14}, {ValueId::Tile(1, 4), 0x13}, {ValueId::Lives(), 7}},
         "",
         {"thumbnails"}, // the slots show level 1
         {},
         "Redo"},
        {"changed here only",
         [](OpenedImage& o) {
             // Lives go from 5 to 6 here. The disk is untouched, so Reload keeps both edits and
             // both undo steps, and the log names their parts.
             o.session.MapChooseTile(3, 1, 0x10, o.view);
             o.session.LivesUp();
         },
         {},
         DiskChange::None,
         "Reloaded g.nes; kept your edits of: level 3, lives.",
         {{ValueId::Tile(3, 1), 0x10}, {ValueId::Lives(), 6}},
         "Level 3 and the lives have changes that are not saved.",
         {},
         {"Undo lives", "Undo tile in level 3 slot 1"},
         "Redo"},
        {"changed in both, in the same parts",
         [](OpenedImage& o) {
             // Lives are 6 here and 9 there, so 6 is kept and logged as changed there too. Slot 5
             // of level 3 takes 0x14 from there beside the slot 1 edit, and rolls take 4 from
             // there.
             o.session.MapChooseTile(3, 1, 0x10, o.view);
             o.session.LivesUp();
         },
         {{TileAt(3, 5), 0x14}, {LivesOffset, 9}, {RollsOffset, 4}},
         DiskChange::Changed,
         "Reloaded g.nes; kept your edits of: level 3 (changed there too), lives (changed there "
         "too).",
         {{ValueId::Tile(3, 1), 0x10},
          {ValueId::Tile(3, 5), 0x14},
          {ValueId::Lives(), 6},
          {ValueId::Rolls(), 4}},
         "Level 3 and the lives have changes that are not saved.",
         {},
         // Rolls were never edited here: no step of theirs went.
         {"Undo lives", "Undo tile in level 3 slot 1"},
         "Redo"},
        {"changed in both, in other parts",
         [](OpenedImage& o) { o.session.MapChooseTile(3, 1, 0x10, o.view); },
         {{TileAt(4, 1), 0x14}},
         DiskChange::Changed,
         "Reloaded g.nes; kept your edits of: level 3.",
         {{ValueId::Tile(3, 1), 0x10}, {ValueId::Tile(4, 1), 0x14}},
         "Level 3 has changes that are not saved.",
         {},
         {"Undo tile in level 3 slot 1"},
         "Redo"},
        {"a saved edit changed there loses its steps",
         [](OpenedImage& o) {
             // The tile edit is saved, so it is no longer an unsaved edit here. The change there
             // wins, and its undo step is dropped. Rolls go from 9 to 10 and are kept.
             o.session.MapChooseTile(4, 1, 0x10, o.view);
             o.session.SaveAll(o.view);
             o.session.RollsUp();
         },
         {{TileAt(4, 1), 0x14}},
         DiskChange::Changed,
         "Reloaded g.nes; kept your edits of: rolls.",
         {{ValueId::Tile(4, 1), 0x14}, {ValueId::Rolls(), 10}},
         "The rolls have changes that are not saved.",
         {},
         {"Undo rolls"},
         "Redo"},
        {"an undone edit's value changed there loses its redo",
         [](OpenedImage& o) {
             // The undone tile edit's slot takes 0x14 from there. The redo is dropped and the text
             // is back to a bare Redo, as in the case with no edits.
             o.session.ChooseTile(2, 0x0B, o.view);
             o.session.Undo(o.view);
         },
         {{TileAt(1, 2), 0x14}},
         DiskChange::Changed,
         "Reloaded g.nes.",
         {{ValueId::Tile(1, 2), 0x14}},
         "",
         {"thumbnails"},
         {},
         "Redo"},
        {"the palette, loaded and changed here, another colour there",
         [](OpenedImage& o) {
             // Palette offset + 9 is colour 10. Only that swatch is redrawn, and colour 2 keeps
             // 0x2A from here.
             o.session.LoadPalette(o.view);
             o.session.ChooseColour(2, 0x2A, o.view);
         },
         {{PaletteOffset + 9, 0x3F}},
         DiskChange::Changed,
         "Reloaded g.nes; kept your edits of: palette (changed there too).",
         {{ValueId::Colour(2), 0x2A}, {ValueId::Colour(10), 0x3F}},
         "The palette has changes that are not saved.",
         {"swatch 10"},
         {"Undo colour 2"},
         "Redo"},
        {"a palette not loaded stays so",
         [](OpenedImage&) {},
         {{PaletteOffset, 0x3F}},
         DiskChange::Changed,
         "Reloaded g.nes.",
         {{ValueId::Colour(1), std::nullopt}},
         "",
         {},
         {},
         "Redo"},
        {"the value written there is the one made here",
         [](OpenedImage& o) { o.session.LivesUp(); },
         {{LivesOffset, 6}},
         DiskChange::Changed,
         "Reloaded g.nes; kept your edits of: lives (changed there too).",
         {{ValueId::Lives(), 6}},
         "", // the image holds it now
         {},
         {"Undo lives"},
         "Redo"},
        {"rolls in both",
         [](OpenedImage& o) { o.session.RollsDown(); },
         {{RollsOffset, 2}},
         DiskChange::Changed,
         "Reloaded g.nes; kept your edits of: rolls (changed there too).",
         {{ValueId::Rolls(), 8}},
         "The rolls have changes that are not saved.",
         {},
         {"Undo rolls"},
         "Redo"},
    };
    // The order matters. The disk change comes after the edits here. The file bytes and folder
    // entries are taken before Reload so its writes can be seen. The drawn list is cleared so that
    // only Reload's redraws are compared.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenedImage o;
        c.here(o);
        // Writes each (offset, byte) pair of the case into the image file, behind the session's
        // back.
        o.ChangeOnDisk(c.there);
        const auto theirs = ReadFile(o.rom);
        const auto entries = testutil::FolderEntries(o.dir.Path().string());
        // The change must be told before Reload; "nothing changed" expects None.
        EXPECT_EQ(o.session.ImageChangedOnDisk(), c.told);
        o.view.drawn.clear();

        // Reload merges the image as it now is with the edits made here, per the cases above.
        o.session.Reload(o.view);

        EXPECT_EQ(o.view.log.back(), c.log);
        for (const auto& [id, value] : c.values) {
            // On a mismatch, the region's name and the index tell which value failed.
            EXPECT_EQ(ValueOf(o.session, id), value) << RegionOf(id).name << " " << id.index;
        }
        EXPECT_EQ(o.session.UnsavedMessage(), c.unsaved);
        EXPECT_EQ(o.view.drawn, c.drawn);
        // After Reload, the image read is the one held, so no change is pending.
        EXPECT_EQ(o.session.ImageChangedOnDisk(), DiskChange::None);
        EXPECT_EQ(o.session.RedoText(), c.redo);
        // Read, not written.
        EXPECT_EQ(ReadFile(o.rom), theirs);
        // Reload makes no file in the folder, nor leaves one behind.
        EXPECT_EQ(testutil::FolderEntries(o.dir.Path().string()), entries);
        // Comes last because it undoes every step.
        EXPECT_EQ(UndoTexts(o.session, o.view), c.history);
    }
}

TEST(Reload, AnUndoneKeptEditIsUnsavedAgainstTheImageAsItIsNow) {
    OpenedImage o;
    // The lives start at 5.
    o.session.LivesUp(); // 5 -> 6
    o.ChangeOnDisk({{LivesOffset, 7}});
    // The image holds 7, and 6 is kept as an edit.
    o.session.Reload(o.view);
    // Unsaved is judged against the image read at Reload, not the one first opened.
    o.session.Undo(o.view);
    // Back to 5, which the image no longer holds.
    EXPECT_EQ(o.session.Lives(), 5);
    EXPECT_EQ(o.session.UnsavedMessage(), "The lives have changes that are not saved.");
    o.session.Redo(o.view);
    // 6 -> 7 equals the image's byte, so nothing is unsaved though the value was edited.
    o.session.LivesUp(); // 7, as the image holds
    EXPECT_EQ(o.session.UnsavedMessage(), "");
}

// Replacing the file alone is not told. Only bytes that differ from those the session holds count.
TEST(Reload, AFileRenamedOverTheImageIsAChangeOnlyWhenItsBytesDiffer) {
    OpenedImage o;
    const std::string other = o.dir.File("other.nes");
    WriteFile(other, o.image);
    std::error_code refused;
    // This non-throwing overload lets a refused rename skip the test rather than fail it.
    fs::rename(testutil::FromUtf8(other), testutil::FromUtf8(o.rom), refused);
    if (refused) {
        // Windows: the image is held open without leave to replace it.
        GTEST_SKIP() << "this system refuses to rename over an open image: " << refused.message();
    }
    EXPECT_EQ(o.session.ImageChangedOnDisk(), DiskChange::None);

    auto changed = o.image;
    // Level 1 slot 1, which Slots()[0] shows after Reload.
    changed[TileAt(1, 1)] = 0x15;
    WriteFile(other, changed);
    // The throwing overload is used here, since the first rename already showed that renaming over
    // the image works.
    fs::rename(testutil::FromUtf8(other), testutil::FromUtf8(o.rom));
    EXPECT_EQ(o.session.ImageChangedOnDisk(), DiskChange::Changed);
    o.session.Reload(o.view);
    EXPECT_EQ(o.session.Slots()[0], 0x15);
    EXPECT_EQ(o.session.ImageChangedOnDisk(), DiskChange::None);
}

TEST(Reload, AnImageThatIsGoneIsToldApartAndReloadLeavesEverything) {
    OpenedImage o;
    // This unsaved edit and its undo step must survive the failed Reload.
    o.session.MapChooseTile(2, 2, 0x10, o.view);
    const std::string aside = o.dir.File("aside.nes");
    const std::string unsaved = o.session.UnsavedMessage();

    fs::rename(testutil::FromUtf8(o.rom), testutil::FromUtf8(aside));
    EXPECT_EQ(o.session.ImageChangedOnDisk(), DiskChange::Gone);
    // Reload of a missing image fails with FileNotFound and changes nothing in the session.
    EXPECT_EQ(testutil::CodeOf([&] { o.session.Reload(o.view); }), iocode::FileNotFound);
    EXPECT_EQ(o.session.TileCode(2, 2), 0x10);
    EXPECT_EQ(o.session.UnsavedMessage(), unsaved);
    EXPECT_EQ(o.session.UndoText(), "Undo tile in level 2 slot 2");

    // A folder in its place is no image either.
    fs::create_directory(testutil::FromUtf8(o.rom));
    // A directory at the image's path is told as Gone, not Changed.
    EXPECT_EQ(o.session.ImageChangedOnDisk(), DiskChange::Gone);
    fs::remove(testutil::FromUtf8(o.rom));

    // Back, with other bytes while another command's journal stands: told
    // once that write is done.
    auto changed = o.image;
    changed[LivesOffset] = 1;
    WriteFile(o.rom, changed);
    // A file named as the image's path plus "_journal" marks a write in progress. While it stands,
    // the changed bytes are not told.
    WriteFile(o.rom + "_journal", {0});
    EXPECT_EQ(o.session.ImageChangedOnDisk(), DiskChange::None);
    fs::remove(testutil::FromUtf8(o.rom + "_journal"));
    // Once the journal is removed, the same bytes are told as Changed.
    EXPECT_EQ(o.session.ImageChangedOnDisk(), DiskChange::Changed);
}

TEST(Reload, TheWindowsOwnWritesAreNoChangeEvenWhenTheyFailPartWay) {
    struct Case {
        const char* name;
        std::function<void(OpenedImage&)> steps;
    };
    // Each case writes the image from the session, some failing part way. None may be taken as
    // another program's change.
    const Case cases[] = {
        {"Save level",
         [](OpenedImage& o) {
             o.session.ChooseTile(1, 0x10, o.view);
             o.session.LivesUp();
             o.session.SaveLevel(o.view);
         }},
        {"Save palette",
         [](OpenedImage& o) {
             o.session.LoadPalette(o.view);
             o.session.ChooseColour(5, 0x01, o.view);
             o.session.SavePalette(o.view);
         }},
        {"Save all",
         [](OpenedImage& o) {
             o.session.MapChooseTile(30, 8, 0x10, o.view);
             o.session.RollsUp();
             o.session.SaveAll(o.view);
         }},
        {"Restore ROM", [](OpenedImage& o) { o.session.RestoreRom(o.view); }},
        {"Restore ROM, undone and redone",
         [](OpenedImage& o) {
             o.session.RestoreRom(o.view);
             o.session.Undo(o.view);
             // The undo of Restore ROM is checked too, before the redo.
             EXPECT_EQ(o.session.ImageChangedOnDisk(), DiskChange::None);
             o.session.Redo(o.view);
         }},
        {"Save level stopping after two bytes",
         [](OpenedImage& o) {
             o.session.ChooseTile(1, 0x10, o.view);
             o.session.ChooseTile(2, 0x10, o.view);
             o.session.ChooseTile(3, 0x10, o.view);
             // Per the name, the third write fails, after two bytes of the three chosen tiles.
             faults::Injector injector(faults::FailWrite(3, 28 /* ENOSPC */));
             EXPECT_NE(testutil::CodeOf([&] { o.session.SaveLevel(o.view); }), 0);
         }},
        {"Save palette stopping after a byte",
         [](OpenedImage& o) {
             o.session.LoadPalette(o.view);
             o.session.ChooseColour(1, 0x01, o.view);
             // The second write fails, after one byte.
             faults::Injector injector(faults::FailWrite(2, 28 /* ENOSPC */));
             EXPECT_NE(testutil::CodeOf([&] { o.session.SavePalette(o.view); }), 0);
         }},
        {"Save all stopping and putting back",
         [](OpenedImage& o) {
             o.session.MapChooseTile(30, 8, 0x10, o.view);
             o.session.LivesUp();
             // The second of its two bytes fails; the first is put back.
             faults::Injector injector(faults::FailWrite(2, 28 /* ENOSPC */));
             // A failed Save all must still be told as no change.
             EXPECT_NE(testutil::CodeOf([&] { o.session.SaveAll(o.view); }), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            OpenedImage o;
            c.steps(o);
            // On a fresh image, the session's own writes alone leave nothing told.
            EXPECT_EQ(o.session.ImageChangedOnDisk(), DiskChange::None);
        }
        // Another program's change made before the write is still told after it.
        OpenedImage o;
        // The foreign change comes first; the session's own write must not hide it.
        o.ChangeOnDisk({{TileAt(12, 4), 0x16}});
        c.steps(o);
        // A prefix test on the name picks out both Restore ROM cases. These expect no change told
        // even after the foreign change; every other case still tells it.
        EXPECT_EQ(o.session.ImageChangedOnDisk(), std::string(c.name).rfind("Restore ROM", 0) == 0
                                                      ? DiskChange::None
                                                      : DiskChange::Changed);
    }
}
