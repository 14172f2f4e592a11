// Play what you see and Save a copy as: the document written outside the
// image, and the play copies' folder going without reaching past itself.
#include "editsession.h"
#include "ioerror.h"
#include "sessionfixture.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace skyreef;
using sessiontest::OpenedImage;
using sessiontest::TileAt;
using testutil::ReadFile;
using testutil::WriteFile;

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;
using Changes = std::vector<std::pair<std::size_t, std::uint8_t>>;

// Takes bytes by value, so the caller's vector is untouched, and writes each (offset, byte) pair
// in order; a later pair at the same offset wins. Offsets are not checked, so every change must
// lie inside the vector. Example: With({1,2,3}, {{1,9}}) gives {1,9,3}.
Bytes With(Bytes bytes, const Changes& changes) {
    for (const auto& [offset, byte] : changes) {
        bytes[offset] = byte;
    }
    return bytes;
}

/// The play copies' folder, from a copy's path: <folder>/<n>/g.nes.
fs::path PlayFolderOf(const std::string& copy) {
    // The copy sits at <folder>/<n>/g.nes, so two parent_path steps drop first the file name and
    // then the per-play subfolder, leaving the shared folder.
    return testutil::FromUtf8(copy).parent_path().parent_path();
}

/// What the session shows of what is unsaved and of its history.
std::string SessionState(const EditSession& s) {
    // The three texts are joined into one string, so a single comparison shows whether a call
    // touched the unsaved message or either side of the history.
    return s.UnsavedMessage() + "|" + s.UndoText() + "|" + s.RedoText();
}

} // namespace

// Each case runs its steps on a freshly opened image, then snapshots the disk, the folder listing,
// the session's texts and its disk-change report. Only then does it write a play copy, so any
// later difference comes from WritePlayCopy alone. The copy must equal the disk as read now with
// the case's edits laid over it. Every file beside the copy must stay as the snapshot left it.
TEST(PlayCopy, HoldsTheImageOnDiskWithEveryUnsavedEditAndWritesNothingElse) {
    struct Case {
        const char* name;
        std::function<void(OpenedImage&)> steps;
        Changes edits; // over the image as it is on disk when the copy is made
        // Whether the copy must report that it carries unsaved edits. It is false where the
        // session ends with nothing unsaved, even after an edit that was undone.
        bool withEdits;
    };
    const Case cases[] = {
        {"nothing changed", [](OpenedImage&) {}, {}, false},
        {"a slot's tile",
         [](OpenedImage& o) { o.session.ChooseTile(3, 0x0C, o.view); },
         {{TileAt(1, 3), 0x0C}},
         true},
        {"another level's tile, on the map",
         [](OpenedImage& o) { o.session.MapChooseTile(20, 8, 0x11, o.view); },
         {{TileAt(20, 8), 0x11}},
         true},
        {"a level saved, then restored from the backup",
         [](OpenedImage& o) {
             // The level is saved with 0x0A and then restored from the backup. That puts back
             // Rom(1)'s byte while the disk still holds 0x0A, so the copy differs from the disk
             // there and the edit counts as unsaved.
             o.session.ChooseTile(1, 0x0A, o.view);
             o.session.SaveLevel(o.view);
             o.session.RestoreLevel(o.view);
         },
         {{TileAt(1, 1), sessiontest::Rom(1)[TileAt(1, 1)]}},
         true},
        {"a loaded palette's colour",
         [](OpenedImage& o) {
             o.session.LoadPalette(o.view);
             // Swatches count from 1 and palette offsets from 0, so swatch 64 lands at
             // PaletteOffset + 63.
             o.session.ChooseColour(64, 0x21, o.view);
         },
         {{PaletteOffset + 63, 0x21}},
         true},
        {"lives and rolls",
         [](OpenedImage& o) {
             // The expected 6 lives and 8 rolls follow from one step each from the fixture's
             // starting values, the same values SaveCopyAs's test relies on.
             o.session.LivesUp();
             o.session.RollsDown();
         },
         {{LivesOffset, 6}, {RollsOffset, 8}},
         true},
        {"a saved edit is the image's, an unsaved one the copy's",
         [](OpenedImage& o) {
             // SaveAll writes the map tile into the image before the snapshot is read. Only the
             // rolls step after it remains unsaved, so it is the copy's sole edit.
             o.session.MapChooseTile(5, 1, 0x03, o.view);
             o.session.SaveAll(o.view);
             o.session.RollsUp();
         },
         {{RollsOffset, 10}},
         true},
        {"an edit undone",
         [](OpenedImage& o) {
             o.session.ChooseTile(2, 0x0B, o.view);
             // Undo leaves nothing unsaved: the copy must equal the disk and withEdits must be
             // false.
             o.session.Undo(o.view);
         },
         {},
         false},
        // The image as it is now: another program's change is in the copy.
        {"another program's change since",
         [](OpenedImage& o) {
             // The file changes behind the session's back. The snapshot is read after the steps
             // and already holds 0x16, so the copy has to take the disk as it is now, not as the
             // session last read it.
             o.ChangeOnDisk({{TileAt(9, 1), 0x16}});
             o.session.ChooseTile(1, 0x0A, o.view);
         },
         {{TileAt(1, 1), 0x0A}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenedImage o;
        c.steps(o);
        const Bytes onDisk = ReadFile(o.rom);
        const auto entries = testutil::FolderEntries(o.dir.Path().string());
        const std::string state = SessionState(o.session);
        // What the session reports about outside changes before the copy; reading the image to
        // build the copy must not alter this report.
        const DiskChange told = o.session.ImageChangedOnDisk();

        const PlayCopy copy = o.session.WritePlayCopy(o.view);

        EXPECT_EQ(ReadFile(copy.path), With(onDisk, c.edits));
        EXPECT_EQ(copy.withEdits, c.withEdits);
        // Only the file name is fixed; the folder around it differs for each play.
        EXPECT_EQ(testutil::FromUtf8(copy.path).filename(), "g.nes");
        // Nothing beside the image was made or written, and the edits stay unsaved.
        EXPECT_EQ(ReadFile(o.rom), onDisk);
        EXPECT_EQ(ReadFile(o.rom + "_backup"), o.backup);
        EXPECT_EQ(ReadFile(o.rom + "_original"), o.original);
        EXPECT_EQ(testutil::FolderEntries(o.dir.Path().string()), entries);
        EXPECT_EQ(SessionState(o.session), state);
        // Reading the image for the copy takes in no change of another program's.
        EXPECT_EQ(o.session.ImageChangedOnDisk(), told);
    }
    // The fixture's byte there is 0x0A, so the last case's 0x16 is a real change on disk and not a
    // rewrite of the same value.
    EXPECT_EQ(sessiontest::Rom(1)[TileAt(9, 1)], 0x0A); // the change above is one
}

// Two plays must get separate subfolders of one shared folder. The first file must stay as
// written, and on POSIX the folder must carry mode 0700. RemovePlayCopies must delete the whole
// folder without touching the image, and a later play must make the folder again. Shutdown must
// remove it too.
TEST(PlayCopy, EachPlayHasItsOwnCopyAndTheFolderGoesAtTheEnd) {
    OpenedImage o;
    o.session.ChooseTile(1, 0x0A, o.view);
    const PlayCopy first = o.session.WritePlayCopy(o.view);
    const Bytes firstBytes = ReadFile(first.path);
    o.session.ChooseTile(1, 0x0B, o.view);
    const PlayCopy second = o.session.WritePlayCopy(o.view);

    EXPECT_NE(testutil::FromUtf8(first.path).parent_path(),
              testutil::FromUtf8(second.path).parent_path());
    // The second play wrote elsewhere, so whatever an emulator still has open from the first copy
    // keeps its bytes.
    EXPECT_EQ(ReadFile(first.path), firstBytes); // an emulator's file is never written over
    EXPECT_EQ(firstBytes[TileAt(1, 1)], 0x0A);
    EXPECT_EQ(ReadFile(second.path)[TileAt(1, 1)], 0x0B);

    const fs::path folder = PlayFolderOf(first.path);
    EXPECT_EQ(folder, PlayFolderOf(second.path));
#ifndef _WIN32
    struct stat info {};
    // lstat, so a link at the folder's name would be examined itself and not followed.
    ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
    // Only the permission bits are compared; the file-type bits are masked away.
    EXPECT_EQ(info.st_mode & 0777, 0700u); // the user's own
#endif
    EXPECT_TRUE(o.session.RemovePlayCopies());
    // symlink_status, so even a dangling link left at the folder's name would count as still
    // there.
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder)));
    // Both tile edits were never saved, so the image still holds the fixture's bytes.
    EXPECT_EQ(ReadFile(o.rom), o.image);

    // The next play makes a folder anew.
    const PlayCopy third = o.session.WritePlayCopy(o.view);
    // The 0x0B edit is still unsaved after the removal, so the new copy carries it.
    EXPECT_EQ(ReadFile(third.path)[TileAt(1, 1)], 0x0B);
    o.session.Shutdown(); // as the window's exit: the folder goes with it
    EXPECT_FALSE(fs::exists(fs::symlink_status(PlayFolderOf(third.path))));
}

// Links are planted in the play folder, and one replaces a copy's subfolder. Removing the folder
// must delete the links themselves while every target outside keeps its contents.
TEST(PlayCopy, RemovingTheFolderFollowsNoLinkPlantedInIt) {
    SKIP_ON_WINDOWS("symbolic links need a privilege there");
    OpenedImage o;
    testutil::TempDir outside;
    WriteFile(outside.File("keep.txt"), {1, 2, 3});
    fs::create_directory(outside.Path() / "inner");
    WriteFile(outside.File("inner/file"), {4});

    const PlayCopy first = o.session.WritePlayCopy(o.view);
    const fs::path folder = PlayFolderOf(first.path);
    // The first copy's subfolder taken away and a link to a folder outside
    // put in its place; links to a file and a folder beside it.
    const fs::path sub = testutil::FromUtf8(first.path).parent_path();
    // The real subfolder, with its g.nes, goes outside, and a link to outside/inner takes its
    // name. Removing through that link would delete inner/file.
    fs::rename(sub, outside.Path() / "moved");
    fs::create_directory_symlink(outside.Path() / "inner", sub);
    fs::create_symlink(outside.Path() / "keep.txt", folder / "file-link");
    fs::create_directory_symlink(outside.Path(), folder / "folder-link");
    // A second copy's subfolder gets one too.
    const PlayCopy second = o.session.WritePlayCopy(o.view);
    fs::create_directory_symlink(outside.Path(),
                                 testutil::FromUtf8(second.path).parent_path() / "up");

    EXPECT_TRUE(o.session.RemovePlayCopies());
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder)));
    EXPECT_EQ(ReadFile(outside.File("keep.txt")), (Bytes{1, 2, 3}));
    EXPECT_EQ(ReadFile(outside.File("inner/file")), (Bytes{4}));
    // The moved copy holds the untouched image, since no edit was made before the first play.
    EXPECT_EQ(ReadFile(outside.File("moved/g.nes")), o.image);
}

// The shared folder's name is taken over by a link to where the folder was moved. The next play
// must make a new folder rather than write through the link. Removal must delete only that new
// folder and leave the link and the moved files alone.
TEST(PlayCopy, AFolderReplacedByALinkIsLeftAloneAndAnotherMade) {
    SKIP_ON_WINDOWS("symbolic links need a privilege there");
    OpenedImage o;
    testutil::TempDir outside;
    const PlayCopy first = o.session.WritePlayCopy(o.view);
    const fs::path folder = PlayFolderOf(first.path);
    // Ours moved away, and a link to it put at its name: neither is ours to
    // remove through that name, nor to write in.
    fs::rename(folder, outside.Path() / "was-ours");
    fs::create_directory_symlink(outside.Path() / "was-ours", folder);

    const PlayCopy second = o.session.WritePlayCopy(o.view);
    // The folder name differs, so the session did not reuse the name now held by the link.
    EXPECT_NE(PlayFolderOf(second.path), folder);
    EXPECT_TRUE(o.session.RemovePlayCopies());
    EXPECT_FALSE(fs::exists(fs::symlink_status(PlayFolderOf(second.path))));
    EXPECT_TRUE(fs::is_symlink(folder));
    EXPECT_EQ(
        ReadFile(testutil::Utf8(outside.Path() / "was-ours" /
                                testutil::FromUtf8(first.path).parent_path().filename() / "g.nes")),
        o.image);
    // Cleanup: removes only the link; the moved folder goes with the outside TempDir.
    fs::remove(folder);
}

TEST(PlayCopy, AnotherUsersFileInTheFolderStaysAndSoDoesTheFolder) {
#ifdef _WIN32
    GTEST_SKIP() << "POSIX only: files have no owner number there";
#else
    // Only root can hand a file to another user, so the test skips for anyone else.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give a file to another user";
    }
    OpenedImage o;
    const PlayCopy copy = o.session.WritePlayCopy(o.view);
    const fs::path folder = PlayFolderOf(copy.path);
    const std::string theirs = testutil::Utf8(folder / "theirs");
    WriteFile(theirs, {7});
    testutil::GiveToUnprivilegedUser(theirs);

    // False reports that something in the folder could not be removed.
    EXPECT_FALSE(o.session.RemovePlayCopies());
    EXPECT_EQ(ReadFile(theirs), (Bytes{7}));
    // The session's own copy is still deleted even though the folder has to stay.
    EXPECT_FALSE(fs::exists(copy.path)); // what is ours still goes
    // Cleanup as root, since the session left the folder and the other user's file.
    fs::remove_all(folder);
#endif
}

// SaveCopyAs writes the document, meaning the image with every unsaved edit, to another path. It
// leaves the image, the unsaved state and the disk-change report as they were. It overwrites an
// existing file only when its second argument is true.
TEST(SaveCopyAs, WritesTheDocumentAndReplacesOnlyWhenTold) {
    OpenedImage o;
    o.session.MapChooseTile(7, 2, 0x12, o.view);
    o.session.LivesUp();
    o.session.LoadPalette(o.view);
    o.session.ChooseColour(1, 0x30, o.view);
    const std::string state = SessionState(o.session);
    const std::string out = o.dir.File("copy.nes");

    EXPECT_FALSE(o.session.CopyWouldReplace(out));
    o.session.SaveCopyAs(out, false, o.view);
    const Bytes expected =
        With(o.image, {{TileAt(7, 2), 0x12}, {LivesOffset, 6}, {PaletteOffset, 0x30}});
    EXPECT_EQ(ReadFile(out), expected);
    EXPECT_EQ(ReadFile(o.rom), o.image);
    EXPECT_EQ(SessionState(o.session), state);
    // Writing the copy must not make the session see its own image as changed on disk.
    EXPECT_EQ(o.session.ImageChangedOnDisk(), DiskChange::None);

    // A file there is replaced only with leave.
    o.session.LivesUp();
    EXPECT_TRUE(o.session.CopyWouldReplace(out));
    // Without permission to replace, the call fails with Refused and the earlier copy keeps its
    // bytes.
    EXPECT_EQ(testutil::CodeOf([&] { o.session.SaveCopyAs(out, false, o.view); }), iocode::Refused);
    EXPECT_EQ(ReadFile(out), expected);
    o.session.SaveCopyAs(out, true, o.view);
    EXPECT_EQ(ReadFile(out), With(expected, {{LivesOffset, 7}}));
    EXPECT_EQ(ReadFile(o.rom), o.image);
}

// Each path names the image, one of its companion files or something that is not a regular file.
// Every such target must be refused by both CopyWouldReplace and SaveCopyAs with the same code.
// Nothing on disk may change, and the document's unsaved lives must stay unsaved.
TEST(SaveCopyAs, RefusesTheImageItsCompanionsAndWhatIsNoFile) {
    OpenedImage o;
    o.session.LivesUp();
    const std::string folder = o.dir.File("folder");
    fs::create_directory(testutil::FromUtf8(folder));
    struct Case {
        const char* name;
        std::string path;
        int code;
    };
    std::vector<Case> cases = {
        {"the image", o.rom, iocode::Refused},
        {"the image by another spelling", o.dir.File("./g.nes"), iocode::Refused},
        {"the backup", o.rom + "_backup", iocode::Refused},
        {"the clean original", o.rom + "_original", iocode::Refused},
        {"the journal", o.rom + "_journal", iocode::Refused},
        {"the record of unfinished patches", o.rom + "_patching", iocode::Refused},
        {"a folder", folder, iocode::NotRegularFile},
    };
#ifndef _WIN32
    const std::string hard = o.dir.File("hard.nes");
    // A hard link has its own name but is the image's own file.
    fs::create_hard_link(testutil::FromUtf8(o.rom), testutil::FromUtf8(hard));
    const std::string soft = o.dir.File("soft.nes");
    // The relative target resolves inside o.dir, next to the image.
    fs::create_symlink("g.nes", testutil::FromUtf8(soft));
    const std::string dangling = o.dir.File("dangling.nes");
    fs::create_symlink("nothing.nes", testutil::FromUtf8(dangling));
    cases.push_back({"a hard link to the image", hard, iocode::Refused});
    cases.push_back({"a link to the image", soft, iocode::Refused});
    const std::string toBackup = o.dir.File("backup-link.nes");
    fs::create_symlink("g.nes_backup", testutil::FromUtf8(toBackup));
    cases.push_back({"a link to the backup", toBackup, iocode::Refused});
    // A link to nothing is reported as not a regular file, not refused as a companion.
    cases.push_back({"a link to nothing", dangling, iocode::NotRegularFile});
#endif
    // Taken after every link is made, so the loop checks that no case adds or removes an entry.
    const auto entries = testutil::FolderEntries(o.dir.Path().string());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // CopyWouldReplace must fail with the same code as the save itself.
        EXPECT_EQ(testutil::CodeOf([&] { o.session.CopyWouldReplace(c.path); }), c.code);
        EXPECT_EQ(testutil::CodeOf([&] { o.session.SaveCopyAs(c.path, true, o.view); }), c.code);
        EXPECT_EQ(ReadFile(o.rom), o.image);
        EXPECT_EQ(ReadFile(o.rom + "_backup"), o.backup);
        EXPECT_EQ(ReadFile(o.rom + "_original"), o.original);
        EXPECT_EQ(testutil::FolderEntries(o.dir.Path().string()), entries);
    }
    EXPECT_EQ(o.session.UnsavedMessage(), "The lives have changes that are not saved.");
}
