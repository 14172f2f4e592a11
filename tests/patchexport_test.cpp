// The export's own rules, as the window shows them: the names it suggests
// and what it is prefilled with.
#include "patchexport.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace skyreef {
namespace {

TEST(PatchExportNames, APatchIsNamedAfterItsImageAndItsNameFollowsTheFormat) {
    struct Case {
        const char* image;
        PatchKind kind;
        const char* patch;
    };
    // A trailing .nes, matched in any case, is replaced by the format's extension, and any other
    // name gets the extension appended. Only the last path component counts, so a folder named
    // games.nes keeps its name, and a bare .nes becomes .bps.
    const Case beside[] = {
        {"/games/Reef.nes", PatchKind::Bps, "/games/Reef.bps"},
        {"/games/Reef.NES", PatchKind::Ips, "/games/Reef.ips"},
        {"/games/plain", PatchKind::Ips, "/games/plain.ips"},
        {"/games/Reef.nes.bak", PatchKind::Bps, "/games/Reef.nes.bak.bps"},
        {"/games.nes/plain", PatchKind::Bps, "/games.nes/plain.bps"},
        {".nes", PatchKind::Bps, ".bps"},
    };
    for (const Case& c : beside) {
        SCOPED_TRACE(c.image);
        EXPECT_EQ(PatchPathFor(c.image, c.kind), c.patch);
    }

    struct Change {
        const char* name;
        PatchKind now;
        const char* after;
    };
    // Switching format swaps only a trailing .bps or .ips, in any case, and keeps the rest as
    // typed: REEF.BPS becomes REEF.ips. Names with other extensions and the empty name are left
    // alone, since they are the user's own choice.
    const Change changes[] = {
        {"/games/Reef.bps", PatchKind::Ips, "/games/Reef.ips"},
        {"/games/Reef.ips", PatchKind::Bps, "/games/Reef.bps"},
        {"/games/REEF.BPS", PatchKind::Ips, "/games/REEF.ips"},
        {"/games/Reef.ips", PatchKind::Ips, "/games/Reef.ips"},
        {"/tmp/mine.patch", PatchKind::Bps, "/tmp/mine.patch"},
        {"/tmp/mine.bps.txt", PatchKind::Ips, "/tmp/mine.bps.txt"},
        {"", PatchKind::Ips, ""},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PatchNameForFormat(c.name, c.now), c.after);
    }
}

TEST(PatchExportPrefill, TheBaseIsTheOriginalWhereOneIsKeptElseTheBackupAndTheNoteSaysWhich) {
    testutil::TempDir dir;
    const std::string rom = dir.File("Reef.nes");
    testutil::WriteFile(rom, {1, 2, 3});
    testutil::WriteFile(rom + "_backup", {1, 2, 3});

    // With only a backup beside the image, the backup is the base. The suggested patch is BPS and
    // sits beside the image under its name.
    PatchPrefill prefill = ExportPrefill(rom);
    EXPECT_EQ(prefill.base, rom + "_backup");
    EXPECT_EQ(prefill.baseNote, "From the backup: there is no original of this image.");
    EXPECT_EQ(prefill.kind, PatchKind::Bps);
    EXPECT_EQ(prefill.patch, dir.File("Reef.bps"));

    // Once an _original file exists it takes precedence over the backup, even though both hold the
    // same bytes here.
    testutil::WriteFile(rom + "_original", {1, 2, 3});
    prefill = ExportPrefill(rom);
    EXPECT_EQ(prefill.base, rom + "_original");
    EXPECT_EQ(prefill.baseNote,
              "From the original: the image as it was when this editor first opened it.");
    // The note tells of that base only, not of one typed in its place.
    EXPECT_TRUE(BaseNoteApplies(prefill.base, rom + "_original"));
    // Any other base, the backup or an empty field included, means the note no longer applies.
    EXPECT_FALSE(BaseNoteApplies(prefill.base, rom + "_backup"));
    EXPECT_FALSE(BaseNoteApplies(prefill.base, ""));

    // Something else at the original's name is no original: back to the backup.
    std::filesystem::remove(rom + "_original");
    std::filesystem::create_directory(rom + "_original");
    // The prefill falls back even though a path named _original exists, because it is a folder and
    // not a file.
    EXPECT_EQ(ExportPrefill(rom).base, rom + "_backup");
    EXPECT_EQ(ExportPrefill(rom).baseNote, "From the backup: there is no original of this image.");
}

} // namespace
} // namespace skyreef
