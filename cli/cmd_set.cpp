// set: values written into the image in place, all or nothing.
#include "assignments.h"
#include "commandtable.h"
#include "commands.h"
#include "imagefiles.h"
#include "printers.h"

#include "backup.h"
#include "bytefile.h"
#include "fileops.h"
#include "ioerror.h"
#include "imagewrite.h"
#include "journal.h"
#include "outputfiles.h"
#include "levelstrip.h"
#include "palette.h"
#include "romlayout.h"
#include "tilecodes.h"

#include <cerrno>
#include <fcntl.h>
#include <ostream>
#include <set>

namespace skyreef::cli {

namespace {

constexpr const char* kHelp =
    R"(Usage: skyreef-cli set ROM {ASSIGNMENT... | --from-json FILE} [--retake-backup]

Writes values into ROM in place, with the editor's own file operations.

Assignments (numbers decimal; codes one or two hex digits, "0x" before them
allowed: 0A, 0x0A and a are one code):
  lives=N                        starting lives, 0..255
  rolls=N                        starting rolls, 0..255
  level=L:slot=K:code=XX         tile of level L (1..32), slot K (1..8, slot 1
                                 is the bottom tile), code 00..FF
  level=L:codes=XX,XX,...        the whole strip of level L: 8 codes, slot 1
                                 first, e.g. level=3:codes=09,0E,13,01,06,0B,10,15
  palette=I:code=XX              palette entry I (1..64), colour code 00..3F

Every assignment is checked before anything is written; one bad assignment,
or two for one value (a strip and a slot of the same level too), writes
nothing. A level is written as its whole 8-byte strip, and lives and rolls
are written together, as the editor's "Save level" does. A tile code that
is not one of the game's (00 to 16) is written all the same, with a
warning on standard error.

  --from-json FILE   take the values from FILE, a document as
                     'skyreef-cli info ROM --json' prints it (its lives,
                     rolls, levels and palette; the image's identity, "rom",
                     "original" and "image", is passed over), and write
                     those that differ from ROM's: read, change and write
                     back. Each field may be left out; a level is given
                     whole, as {"level": L, "slots": [8 codes]}, and the
                     palette with all 64 codes. A document that is not
                     JSON, larger than 1 MiB, with a field set does not
                     know or a value out of range writes nothing and exits
                     with 2, naming the field as a JSON path counts it
                     ("levels[2].slots[5]" is the third level's sixth slot).
                     A palette code above 3F is refused only where it
                     would be written: one the image holds goes back as
                     it is.

Nothing is written past the end of ROM: when the file ends before a byte an
assignment writes, set writes nothing at all ("Write beyond end of file").

Before its first write to an image, set copies it to ROM_original when
nothing stands there (the clean original patch and diff start from; it is
never written again; for a symbolic link, beside the file it names). When
it cannot be made (no room, no permission), set says so and leaves
ROM_original.missing, so no later command takes it from the changed image:
patch and diff then start from the backup. Before writing, the ROM image is
copied to ROM_backup when nothing is there yet; an existing backup is kept (it holds the file before your edits). An
existing ROM_backup must be a readable regular file (links followed) of the
image's size; anything else is refused and nothing is written:
  - a folder, FIFO, device, socket or link to nothing: move it away;
  - a file of another size or one that cannot be read: move it away, or
    replace it with --retake-backup.
  --retake-backup   copy the ROM image over the backup first anyway (only
                    ever over a regular file)

All or nothing: the bytes about to be overwritten are first kept in
ROM_journal, synced, and the journal is removed once the new bytes are
synced. When a write fails, the old bytes are put back and the message says
the image was left as it was. When set is killed part-way, the next command
of this editor that opens the image (any skyreef-cli command, or the
window's Open ROM) puts the old bytes back from the journal first, but only
onto the content it was written for: a journal that does not fit the image
(the image was replaced or changed since) is never applied; it is kept as
ROM_journal.unmatched and reported once. Anything else at ROM_journal (a
file of yours, another user's journal, a link, a folder) is left as it is,
and set refuses to write until it is moved away.
The journal lies beside the name set was given: after a kill, a command
through another hard link to the image (in another folder) does not see it;
the old bytes are put back once a command opens the image by that name
again, unless the image was changed through the other name meanwhile.

Two commands on one image run one after the other, so neither loses the
other's edits: set waits up to 5 seconds for another program's command on
the same file (by any path or hard link) to finish, then fails with "File
in use by another program" and writes nothing. When ROM is replaced
(renamed over) or deleted while set writes it, set fails with "ROM was
replaced while it was being written" or "ROM was deleted while it was being
written": the edits went to the file that was there before.
)";

/// The runs set writes to take the image from before to after: each level
/// assigned as its whole strip, lives and rolls together, palette entries
/// one by one, as the window's commands write them.
std::vector<ByteRun> RunsFor(const std::vector<Assignment>& assignments, const RomValues& after) {
    std::set<int> levels;
    std::set<int> entries;
    bool livesAndRolls = false;
    for (const Assignment& a : assignments) {
        switch (a.id.kind) {
        case ValueId::Kind::Tile:
            levels.insert(a.id.level);
            break;
        case ValueId::Kind::Colour:
            entries.insert(a.id.index);
            break;
        default:
            livesAndRolls = true;
        }
    }
    std::vector<ByteRun> runs;
    for (int level : levels) {
        const auto& strip = after.strips[level - 1];
        runs.push_back({StripOffset(level), {strip.begin(), strip.end()}});
    }
    if (livesAndRolls) {
        runs.push_back({LivesOffset, {after.lives}});
        runs.push_back({RollsOffset, {after.rolls}});
    }
    for (int entry : entries) {
        runs.push_back({PaletteEntryOffset(entry), {*after.palette[entry - 1]}});
    }
    return runs;
}

/// Looks at what stands at the backup path before anything is written.
/// Returns false when nothing is there. Refuses anything that is not, or
/// with retake cannot become, a copy of this image: set must never report
/// "Backup kept" over a folder or an empty file, nor write a backup over
/// anything but a regular file.
bool CheckBackup(const std::string& path, const FileStat& image, bool retake) {
    const std::string backup = BackupPath(path);
    const PathLook look = LookAtPath(backup);
    if (look.what == PathLook::What::Nothing) {
        return false; // making it reports any problem with the path
    }
    const FileStat& info = look.info;
    if (look.what == PathLook::What::LinkToNothing) {
        throw IoError(iocode::Refused, "Backup is a link to nothing (move it away)").About(backup);
    }
    if (!S_ISREG(info.st_mode)) {
        throw IoError(iocode::NotRegularFile,
                      "Backup is " + KindOf(info) + ", not a file (move it away)")
            .About(backup);
    }
    if (SameFile(info, image)) {
        throw IoError(iocode::Refused, "Backup is the image itself (move it away)").About(backup);
    }
    // Copying over it would rewrite the clean original or the journal.
    if (BackupIsACompanion(path)) {
        throw IoError(iocode::Refused,
                      "Backup is one of the files kept beside the image (move it away)")
            .About(backup);
    }

    if (retake) {
        return true;
    }
    if (info.st_size != image.st_size) {
        throw IoError(iocode::Refused, "Backup does not fit the image (" +
                                           std::to_string(info.st_size) + " bytes, the image has " +
                                           std::to_string(image.st_size) +
                                           "; --retake-backup replaces it)")
            .About(backup);
    }
    try {
        OpenRegular(backup, O_RDONLY);
    } catch (const IoError& e) {
        throw IoError(e.Code(),
                      std::string("Backup cannot be read (") + e.what() +
                          "; --retake-backup replaces it)",
                      e.SystemError())
            .About(backup);
    }
    return true;
}

/// The document as the image holds it, as far as it reaches: values past
/// its end stay unread (set writes none of those).
RomValues ReadValuesWithin(ByteFile& rom, std::int64_t size) {
    RomValues values;
    ForEachValue([&](ValueId id) {
        if (OffsetOf(id) < size) {
            rom.Seek(OffsetOf(id));
            Set(values, id, rom.ReadByte());
        }
    });
    return values;
}

// Far above any document info writes (a few KiB), so a wrong file given by
// mistake is refused before it is read whole.
constexpr std::size_t kMaxDocument = std::size_t{1} << 20;

/// The text of a document for --from-json, refused when larger than
/// kMaxDocument.
std::string ReadDocument(const std::string& path) {
    return ForPath(path, [&] {
        const FileDescriptor in = OpenRegular(path, O_RDONLY);
        std::string text(kMaxDocument + 1, '\0');
        const std::size_t size = ReadFully(in.Get(), text.data(), text.size());
        if (size > kMaxDocument) {
            throw UsageError(path + ": larger than 1 MiB; not a document info --json writes");
        }
        text.resize(size);
        return text;
    });
}

int RunSet(const Options& options, CommandContext& context) {
    std::ostream& out = context.out;
    if (options.positional.empty()) {
        throw UsageError("missing ROM");
    }
    const auto document = options.Value("--from-json");
    if (document && options.positional.size() > 1) {
        throw UsageError("give assignments or --from-json, not both");
    }
    if (!document && options.positional.size() < 2) {
        throw UsageError("nothing to set; give at least one assignment");
    }
    const std::string& path = options.positional[0];
    const std::vector<Assignment> given =
        document ? AssignmentsFromJson(ReadDocument(*document), *document)
                 : ParseAssignments({options.positional.begin() + 1, options.positional.end()});
    // What is written: every assignment, but of a document only the values
    // that differ from the image's, read under the lock.
    std::vector<Assignment> assignments;
    const bool retake = options.Has("--retake-backup");
    const std::string backup = BackupPath(path);

    // One routine for every write: the lock, the one open file (the bytes
    // read, the backup and the writes all come from it, whatever is renamed
    // meanwhile), the backup, the original, the journal.
    ByteFile rom;
    rom.Bind(path);
    RomValues before;
    RomValues after;
    bool writing = false;
    ImageWriteSteps steps;
    steps.runs = [&](ByteFile& image) {
        const FileStat info = StatOf(image.Descriptor());
        before = ReadValuesWithin(image, info.st_size);
        after = before;
        assignments.clear();
        for (const Assignment& a : given) {
            if (!document || Get(before, a.id) != Value(a.value)) {
                if (document) {
                    RequireWritable(a, *document);
                }
                assignments.push_back(a);
                Set(after, a.id, a.value);
            }
        }
        return RunsFor(assignments, after);
    };
    steps.beforeWrite = [&](ByteFile& image) {
        const FileStat info = StatOf(image.Descriptor());
        const bool hadBackup = CheckBackup(path, info, retake);
        if (!hadBackup || retake) {
            if (ImageMayBeHalfWritten(path)) {
                throw IoError(iocode::Refused,
                              "Cannot write the backup (the image may be half-written; see " +
                                  UnmatchedJournalPath(path) + ")")
                    .About(backup);
            }
            CopyOutcome copy = CopyOpenFile(image.Descriptor(), backup);
            if (!copy.done) {
                throw IoError(iocode::Refused, "Cannot write the backup (" + copy.reason + ")")
                    .About(backup);
            }
            context.changed = "the backup was written";
            out << "Backup " << (hadBackup ? "retaken" : "made") << ": " << backup << "\n";
        } else {
            out << "Backup kept: " << backup << "\n";
        }
        writing = true;
    };
    try {
        PrintNotices(WriteImage(rom, steps).notices);
    } catch (const RollBackPending& e) {
        throw CommandError(std::string(e.what()) + ": " + path +
                           " (the old bytes could not all be put back; the next command that "
                           "opens the image puts them back from " + JournalPath(path) + ")");
    } catch (const JournalInTheWay& e) {
        throw CommandError(e.what());
    } catch (const JournalNotMade& e) {
        throw CommandError(std::string(e.what()) + " (the image was left as it was)");
    } catch (const ImageReplaced& e) {
        context.changed = "the image was changed";
        throw CommandError(e.what());
    } catch (const IoError& e) {
        if (e.HasPath()) {
            throw; // about the backup: told as it is
        }
        if (!writing) {
            throw e.About(path);
        }
        throw CommandError(std::string(e.what()) + ": " + path + " (the image was left as it was)");
    }
    if (assignments.empty() && document) {
        out << "Nothing to change: " << path << " already holds the values of " << *document
            << "\n";
        return ExitOk;
    }
    context.changed = "the image was changed";
    try {
        rom.Close();
    } catch (const IoError& e) {
        // The bytes and the journal's removal are synced: only told.
        PrintNotices({"warning: " + path + " was written, but closing it failed: " + e.what()});
    }

    // Tiles first, then the palette, each as given; then lives and rolls.
    for (auto kind : {ValueId::Kind::Tile, ValueId::Kind::Colour, ValueId::Kind::Lives,
                      ValueId::Kind::Rolls}) {
        for (const Assignment& a : assignments) {
            if (a.id.kind == kind) {
                PrintChange(out, NameOf(a.id), TextOf(a.id, Get(before, a.id)),
                            TextOf(a.id, Get(after, a.id)));
            }
        }
    }
    // Written as asked: a hack may mean it, but a slip of a digit is told.
    std::vector<std::string> warnings;
    for (const Assignment& a : assignments) {
        if (a.id.kind == ValueId::Kind::Tile && !IsGameTileCode(a.value)) {
            warnings.push_back("warning: " + NameOf(a.id) + ": " + Hex2(a.value) +
                               " is not one of the game's tile codes (00 to 16); it was "
                               "written all the same");
        }
    }
    PrintNotices(warnings);
    return ExitOk;
}

} // namespace

const Command& SetCommand() {
    static const Command command{"set", "set ROM ASSIGNMENT...",
                                 "change values in the ROM image (backs it up first)",
                                 kHelp, {"--retake-backup"}, {"--from-json"}, {"nes"}, RunSet};
    return command;
}

} // namespace skyreef::cli
