#include "commands.h"

#include "backup.h"
#include "bytefile.h"
#include "outputfiles.h"
#include "patchexport.h"
#include "fileops.h"
#include "ioerror.h"
#include "levelmap.h"
#include "levelstrip.h"
#include "livesrolls.h"
#include "mapimage.h"
#include "palette.h"
#include "patch.h"
#include "picturenames.h"
#include "romlayout.h"
#include "romvalues.h"
#include "tilecodes.h"
#include "version.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <limits.h>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>

namespace skyreef::cli {

namespace {

constexpr const char* kProgram = "skyreef-cli";

// ---- help ----

constexpr const char* kToolHelp = R"(Usage: skyreef-cli COMMAND ARGS...

Reads and edits the ROM image "Skyreef (JU) [!].nes" with the same file
operations as the editor window, without a display.

Commands:
  info ROM [--json]              lives, rolls, the 32 level strips and the palette
  set ROM ASSIGNMENT...          change values in the ROM image (backs it up first)
  diff ROM [BASE]                what differs from the original (or the backup)
  patch ROM --ips|--bps OUT      an IPS or BPS patch from the original to the ROM image
  apply ROM PATCH OUT            apply an IPS or BPS patch into a new file
  map ROM OUT.png                all 32 levels side by side in one picture

'skyreef-cli COMMAND --help' tells more about a command;
'skyreef-cli --version' prints the version.

Files: ROM, BACKUP and PATCH are read only when they are regular files (a
FIFO, device, socket or folder is refused at once), and diff, patch, apply
and map read them whole, up to 64 MiB each. An output (OUT) is written only
to a new path or, with --force, over a regular file (links followed); a
folder, FIFO, device, socket or link to nothing there is refused even with
--force. An output appears whole or not at all.

The original: ROM_original holds the image as it was when this editor (the
window's Open ROM, or set) first opened or changed it. It is made once, when
nothing stands at its name, and never written again, so patch and diff show
every edit made since, over any number of sessions. ROM_backup is retaken at
every Open ROM in the window. patch and diff start from the original, or the
backup where there is no original; --base PATH or --against-backup choose.

Exit status: 0 done; 1 a file could not be read or written, or a patch does
not fit the file; 2 the command line is wrong (nothing was written).
)";

constexpr const char* kInfoHelp = R"(Usage: skyreef-cli info ROM [--json]

Shows what the editor can change in ROM: the lives, the rolls, the tile codes
of the 32 level strips (level 1 first, each from slot 1, the bottom tile, to
slot 8) and the 64 palette codes, all codes as two hex digits.

  --json   the same as one JSON object:
           {"rom": PATH, "original": PATH or null, "lives": N, "rolls": N,
            "levels": [{"level": 1, "slots": ["00", ...8]}, ...32],
            "palette": ["0F", ...64]}

It also names ROM_original, the clean original patch and diff start from,
when there is one ("original": null in JSON when there is none).

ROM is opened for reading and writing, as the editor opens it (nothing is
written): a read-only file gives "File access denied".
)";

constexpr const char* kSetHelp = R"(Usage: skyreef-cli set ROM ASSIGNMENT... [--retake-backup]

Writes values into ROM in place, with the editor's own file operations.

Assignments (numbers decimal, codes one or two hex digits):
  lives=N                        starting lives, 0..255
  rolls=N                        starting rolls, 0..255
  level=L:slot=K:code=XX         tile of level L (1..32), slot K (1..8, slot 1
                                 is the bottom tile), code 00..FF
  palette=I:code=XX              palette entry I (1..64), colour code 00..3F

Every assignment is checked before anything is written; one bad assignment
writes nothing. A level is written as its whole 8-byte strip, and lives and
rolls are written together, as the editor's "Save level" does.

Nothing is written past the end of ROM: when the file ends before a byte an
assignment writes, set writes nothing at all ("Write beyond end of file").

Before its first write to an image, set copies it to ROM_original when
nothing stands there (the clean original patch and diff start from; it is
never written again). Before writing, the ROM image is copied to ROM_backup
when nothing is there yet; an existing backup is kept (it holds the file before your edits). An
existing ROM_backup must be a readable regular file (links followed) of the
image's size; anything else is refused and nothing is written:
  - a folder, FIFO, device, socket or link to nothing: move it away;
  - a file of another size or one that cannot be read: move it away, or
    replace it with --retake-backup.
  --retake-backup   copy the ROM image over the backup first anyway (only
                    ever over a regular file)

Two set commands on one image run one after the other, so neither loses the
other's edits: set waits up to 5 seconds for another program's command on
an image in the same folder to finish, then fails with "File in use by
another program" and writes nothing. When ROM is replaced (renamed over)
while set writes it, set fails with "ROM was replaced while it was being
written": the edits went to the file that was there before.
)";

constexpr const char* kDiffHelp =
    R"(Usage: skyreef-cli diff ROM [BASE] [--base BASE | --against-backup]

Lists what differs between BASE (old) and ROM (new). BASE is by default
ROM_original, the image as it was when this editor first opened or changed
it, or ROM_backup where there is no original; --against-backup compares
with ROM_backup. The list:
  level L slot K: OLD -> NEW
  palette I: OLD -> NEW
  lives: OLD -> NEW
  rolls: OLD -> NEW
then whether any byte outside these differs, and whether the lengths differ.
"layout: identical" / "outside the layout: identical" when nothing does.
The exit status is 0 either way. Both files are only read, so a read-only
backup kept as the clean original works. Both must be regular files of at
most 64 MiB.
)";

constexpr const char* kPatchHelp =
    R"(Usage: skyreef-cli patch ROM [--ips OUT] [--bps OUT] [--base FILE | --against-backup] [--force]

Writes a patch that turns the base into ROM as it is now. The base is by
default ROM_original, the image as it was when this editor first opened or
changed it (so the patch carries every edit since), or ROM_backup where
there is no original; --against-backup starts from ROM_backup, --base FILE
(or its older name --from FILE) from FILE. ROM and the base are never
written over; both are read whole, up to 64 MiB each. Give --ips, --bps
or both, naming two different files. OUT must not exist yet unless --force
is given, and then must be a regular file (links followed): a folder, FIFO,
device, socket or link to nothing is never replaced.

IPS: "PATCH", records (3-byte offset, 2-byte size, data; or size 0, a 2-byte
run length and one byte for runs), "EOF". No record starts at offset
0x454F46, which would read as "EOF". IPS offsets are 3 bytes, so files over
16 MiB are refused. When ROM is shorter than the backup, the new length
follows "EOF" as 3 big-endian bytes (the common truncation extension); tools
that do not know it leave the file at its old length. When applied, that
length only ever shortens the file.

BPS: "BPS1", sizes, the actions and the CRC-32s of the source, the target
and the patch. The actions are the smaller of two encodings: bytes read in
place or given new, or that with copies from anywhere in the backup and in
the result made so far (moved, inserted and deleted blocks, long runs).
)";

constexpr const char* kApplyHelp = R"(Usage: skyreef-cli apply ROM PATCH OUT [--force]

Applies an IPS or BPS patch (told apart by its first bytes) to ROM and writes
the result to OUT; ROM itself is not changed. ROM and PATCH are read whole,
up to 64 MiB each. OUT may not be ROM or PATCH, and may not exist yet unless
--force is given, and then must be a regular file (links followed): a
folder, FIFO, device, socket or link to nothing is never replaced.

A BPS patch's own CRC-32 is checked first, so a damaged patch is reported
as damaged ("the patch file is damaged"). Then it is refused when it declares
a source or result over 64 MiB, when ROM's size or CRC-32 is not the one it
was made for, and when the result's CRC-32 does not match. A refused patch
leaves no OUT behind. IPS patches carry no checks; an IPS length after "EOF"
only ever shortens the result, never pads it.
)";

constexpr const char* kMapHelp = R"(Usage: skyreef-cli map ROM OUT.png [--pictures DIR] [--force]

Draws all 32 levels side by side into a PNG picture of 2048x496 pixels: a
16-pixel header row with the level numbers, then one 64-pixel column per
level (level 1 on the left, no gaps) of the level's eight 64x60 thumbnails,
slot 1 at the bottom as the editor shows a strip.

  --pictures DIR   the folder holding small/sNN.bmp (the editor's pictures).
                   Without it: the current folder if it holds small/ (as the
                   editor looks), else ./pictures, else the pictures folder of
                   the build tree the program was built in (../pictures
                   beside the program's folder).
  --force          replace OUT.png if it exists and is a regular file
                   (links followed); a folder, FIFO, device, socket or
                   link to nothing is never replaced

ROM is read whole, up to 64 MiB.
)";

const std::map<std::string, const char*>& CommandHelps() {
    static const std::map<std::string, const char*> helps = {
        {"info", kInfoHelp},   {"set", kSetHelp},     {"diff", kDiffHelp},
        {"patch", kPatchHelp}, {"apply", kApplyHelp}, {"map", kMapHelp},
    };
    return helps;
}

// ---- errors and arguments ----

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// A command that failed for a reason its message tells whole.
class CommandError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Options {
    std::vector<std::string> positional;
    std::map<std::string, std::string> values;
    std::set<std::string> flags;

    bool Has(const std::string& flag) const { return flags.count(flag) != 0; }
    std::optional<std::string> Value(const std::string& name) const {
        auto it = values.find(name);
        return it == values.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
};

bool AsksForHelp(const std::vector<std::string>& args, std::size_t from) {
    for (std::size_t i = from; i < args.size() && args[i] != "--"; ++i) {
        if (args[i] == "--help" || args[i] == "-h") {
            return true;
        }
    }
    return false;
}

Options ParseOptions(const std::vector<std::string>& args, std::size_t from,
                     const std::set<std::string>& flagNames,
                     const std::set<std::string>& valueNames) {
    Options options;
    bool onlyPositional = false;
    for (std::size_t i = from; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (onlyPositional || arg.size() < 2 || arg[0] != '-') {
            options.positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            onlyPositional = true;
            continue;
        }
        std::string name = arg;
        std::optional<std::string> value;
        if (auto eq = arg.find('='); eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        if (flagNames.count(name) && !value) {
            options.flags.insert(name);
        } else if (valueNames.count(name)) {
            if (!value) {
                if (i + 1 >= args.size()) {
                    throw UsageError(name + " needs a value");
                }
                value = args[++i];
            }
            if (options.values.count(name)) {
                throw UsageError(name + " given twice");
            }
            options.values[name] = *value;
        } else {
            throw UsageError("unknown option '" + arg + "'");
        }
    }
    return options;
}

void RequirePositional(const Options& options, std::size_t min, std::size_t max, const char* what) {
    std::size_t n = options.positional.size();
    if (n < min || n > max) {
        throw UsageError(std::string(n < min ? "missing " : "too many arguments; expected ") +
                         what);
    }
}

// ---- reading through the core ----

RomValues ReadValuesOf(ByteFile& file) {
    try {
        file.Open();
        return ReadRomValues(file);
    } catch (const IoError& e) {
        throw FileError(e.what(), file.Path());
    }
}

/// The values of a file that is only looked at: read-only files work too.
RomValues LookAtValues(const std::string& path, const Bytes& bytes) {
    try {
        return RomValuesFromBytes(bytes);
    } catch (const IoError& e) {
        throw FileError(e.what(), path);
    }
}

RomValues ReadValuesOf(const std::string& path) {
    ByteFile file;
    file.Bind(path);
    RomValues layout = ReadValuesOf(file);
    try {
        file.Close();
    } catch (const IoError& e) {
        throw FileError(e.what(), path);
    }
    return layout;
}

std::string Hex2(std::uint8_t value) {
    return TileCodeFromByte(value);
}

/// A palette entry of a file: always there once read.
std::string Hex2(const Value& value) {
    return value ? Hex2(*value) : "--";
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

// ---- info ----

/// The clean original beside the image, if one is there.
std::optional<std::string> OriginalOf(const std::string& path) {
    const std::string original = OriginalPath(path);
    FileStat info{};
    return Calls().lstat(original.c_str(), &info) == 0 ? std::optional(original) : std::nullopt;
}

void PrintInfoText(const std::string& path, const RomValues& layout, std::ostream& out) {
    out << "ROM: " << path << "\n";
    const auto original = OriginalOf(path);
    out << "Original: " << (original ? *original : "none yet (set makes it)") << "\n";
    out << "Lives: " << int{layout.lives} << "\n";
    out << "Rolls: " << int{layout.rolls} << "\n";
    out << "Levels (slot 1, the bottom tile, to slot 8):\n";
    for (int level = 1; level <= LevelCount; ++level) {
        out << "  Level " << (level < 10 ? " " : "") << level << ":";
        for (std::uint8_t code : layout.strips[level - 1]) {
            out << " " << Hex2(code);
        }
        out << "\n";
    }
    out << "Palette (entries 1 to 64):\n";
    for (int row = 0; row < PaletteLength / 16; ++row) {
        int first = row * 16 + 1;
        out << "  " << (first < 10 ? " " : "") << first << "-" << first + 15 << ":";
        for (int i = first; i < first + 16; ++i) {
            out << " " << Hex2(layout.palette[i - 1]);
        }
        out << "\n";
    }
}

void PrintInfoJson(const std::string& path, const RomValues& layout, std::ostream& out) {
    out << "{\n  \"rom\": " << JsonString(path) << ",\n";
    const auto original = OriginalOf(path);
    out << "  \"original\": " << (original ? JsonString(*original) : "null") << ",\n";
    out << "  \"lives\": " << int{layout.lives} << ",\n";
    out << "  \"rolls\": " << int{layout.rolls} << ",\n";
    out << "  \"levels\": [\n";
    for (int level = 1; level <= LevelCount; ++level) {
        out << "    {\"level\": " << level << ", \"slots\": [";
        for (int slot = 1; slot <= StripLength; ++slot) {
            out << (slot > 1 ? ", " : "") << "\"" << Hex2(layout.strips[level - 1][slot - 1])
                << "\"";
        }
        out << "]}" << (level < LevelCount ? "," : "") << "\n";
    }
    out << "  ],\n  \"palette\": [";
    for (int i = 0; i < PaletteLength; ++i) {
        out << (i > 0 ? ", " : "") << "\"" << Hex2(layout.palette[i]) << "\"";
    }
    out << "]\n}\n";
}

int RunInfo(const std::vector<std::string>& args, std::ostream& out) {
    Options options = ParseOptions(args, 1, {"--json"}, {});
    RequirePositional(options, 1, 1, "ROM");
    const std::string& path = options.positional[0];
    RomValues layout = ReadValuesOf(path);
    if (options.Has("--json")) {
        PrintInfoJson(path, layout, out);
    } else {
        PrintInfoText(path, layout, out);
    }
    return ExitOk;
}

// ---- set ----

/// One value to set, as the document names it.
struct Assignment {
    ValueId id;
    std::uint8_t value;
};

int ParseDecimal(const std::string& text, int low, int high, const std::string& what,
                 const std::string& assignment) {
    bool digits =
        !text.empty() && text.size() <= 9 &&
        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    int value = digits ? std::stoi(text) : -1;
    if (!digits || value < low || value > high) {
        throw UsageError(what + " must be a number from " + std::to_string(low) + " to " +
                         std::to_string(high) + " in '" + assignment + "'");
    }
    return value;
}

std::uint8_t ParseCode(const std::string& text, int high, const std::string& assignment) {
    bool hex =
        !text.empty() && text.size() <= 2 && std::all_of(text.begin(), text.end(), [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c)) != 0;
        });
    int value = hex ? std::stoi(text, nullptr, 16) : -1;
    if (!hex || value > high) {
        throw UsageError("code must be hex from 00 to " + Hex2(static_cast<std::uint8_t>(high)) +
                         " in '" + assignment + "'");
    }
    return static_cast<std::uint8_t>(value);
}

/// Splits "a=1:b=2" into its key/value pairs, in order.
std::vector<std::pair<std::string, std::string>> SplitAssignment(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> fields;
    std::size_t start = 0;
    for (;;) {
        std::size_t colon = text.find(':', start);
        std::string field = text.substr(start, colon == std::string::npos ? colon : colon - start);
        std::size_t eq = field.find('=');
        if (eq == std::string::npos) {
            return {};
        }
        fields.emplace_back(field.substr(0, eq), field.substr(eq + 1));
        if (colon == std::string::npos) {
            return fields;
        }
        start = colon + 1;
    }
}

bool HasKeys(const std::vector<std::pair<std::string, std::string>>& fields,
             std::initializer_list<const char*> keys) {
    if (fields.size() != keys.size()) {
        return false;
    }
    auto key = keys.begin();
    for (const auto& field : fields) {
        if (field.first != *key++) {
            return false;
        }
    }
    return true;
}

std::vector<Assignment> ParseAssignments(const std::vector<std::string>& texts) {
    std::vector<Assignment> assignments;
    for (const std::string& text : texts) {
        auto fields = SplitAssignment(text);
        if (HasKeys(fields, {"lives"})) {
            assignments.push_back(
                {ValueId::Lives(),
                 static_cast<std::uint8_t>(ParseDecimal(fields[0].second, 0, 255, "lives", text))});
        } else if (HasKeys(fields, {"rolls"})) {
            assignments.push_back(
                {ValueId::Rolls(),
                 static_cast<std::uint8_t>(ParseDecimal(fields[0].second, 0, 255, "rolls", text))});
        } else if (HasKeys(fields, {"level", "slot", "code"})) {
            assignments.push_back(
                {ValueId::Tile(ParseDecimal(fields[0].second, 1, LevelCount, "level", text),
                               ParseDecimal(fields[1].second, 1, StripLength, "slot", text)),
                 ParseCode(fields[2].second, 0xFF, text)});
        } else if (HasKeys(fields, {"palette", "code"})) {
            assignments.push_back(
                {ValueId::Colour(
                     ParseDecimal(fields[0].second, 1, PaletteLength, "palette entry", text)),
                 ParseCode(fields[1].second, 0x3F, text)});
        } else {
            throw UsageError("cannot read '" + text +
                             "' (expected lives=N, rolls=N, level=L:slot=K:code=XX or "
                             "palette=I:code=XX)");
        }
    }
    return assignments;
}

void PrintChange(std::ostream& out, const std::string& what, const std::string& before,
                 const std::string& after) {
    out << what << ": " << before << " -> " << after << "\n";
}

/// What the tool calls a value: "level 3 slot 1", "palette 5", "lives".
std::string NameOf(ValueId id) {
    switch (id.kind) {
    case ValueId::Kind::Tile:
        return "level " + std::to_string(id.level) + " slot " + std::to_string(id.index);
    case ValueId::Kind::Colour:
        return "palette " + std::to_string(id.index);
    case ValueId::Kind::Lives:
        return "lives";
    case ValueId::Kind::Rolls:
        return "rolls";
    }
    return {};
}

/// A value as the tool prints it: codes in hex, numbers in decimal.
std::string TextOf(ValueId id, const Value& value) {
    const bool number = id.kind == ValueId::Kind::Lives || id.kind == ValueId::Kind::Rolls;
    return number && value ? std::to_string(*value) : Hex2(value);
}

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
bool CheckBackup(const std::string& backup, const FileStat& image, bool retake) {
    FileStat link{};
    if (Calls().lstat(backup.c_str(), &link) != 0) {
        return false; // making it reports any problem with the path
    }
    FileStat info{};
    if (Calls().stat(backup.c_str(), &info) != 0) {
        throw FileError("Backup is a link to nothing (move it away)", backup);
    }
    if (!S_ISREG(info.st_mode)) {
        throw FileError("Backup is " + KindOf(info) + ", not a file (move it away)", backup);
    }
    if (info.st_dev == image.st_dev && info.st_ino == image.st_ino) {
        throw FileError("Backup is the image itself (move it away)", backup);
    }
    if (retake) {
        return true;
    }
    if (info.st_size != image.st_size) {
        throw FileError("Backup does not fit the image (" + std::to_string(info.st_size) +
                            " bytes, the image has " + std::to_string(image.st_size) +
                            "; --retake-backup replaces it)",
                        backup);
    }
    try {
        OpenRegular(backup, O_RDONLY);
    } catch (const IoError& e) {
        throw FileError(std::string("Backup cannot be read (") + e.what() +
                            "; --retake-backup replaces it)",
                        backup);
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

int RunSet(const std::vector<std::string>& args, std::ostream& out) {
    Options options = ParseOptions(args, 1, {"--retake-backup"}, {});
    if (options.positional.empty()) {
        throw UsageError("missing ROM");
    }
    if (options.positional.size() < 2) {
        throw UsageError("nothing to set; give at least one assignment");
    }
    const std::string& path = options.positional[0];
    const std::vector<Assignment> assignments =
        ParseAssignments({options.positional.begin() + 1, options.positional.end()});
    const bool retake = options.Has("--retake-backup");
    const std::string backup = BackupPath(path);

    // Held to the end: another program's set on this image reads and writes
    // only after this one, so neither loses the other's edits.
    const auto lock = ForPath(path, [&] { return std::make_unique<RomLock>(path); });

    // One open file for everything: the bytes read, the backup and the
    // writes all come from the same image, whatever is renamed meanwhile.
    ByteFile rom;
    rom.Bind(path);
    ForPath(path, [&] { rom.Open(); });
    const FileStat image = ForPath(path, [&] { return StatOf(rom.Descriptor()); });
    const RomValues before = ForPath(path, [&] { return ReadValuesWithin(rom, image.st_size); });
    RomValues after = before;
    for (const Assignment& a : assignments) {
        Set(after, a.id, a.value);
    }
    const std::vector<ByteRun> runs = RunsFor(assignments, after);
    // A short file is refused before any byte is copied or written.
    ForPath(path, [&] {
        for (const ByteRun& run : runs) {
            rom.RequireWithin(run.offset + static_cast<std::int64_t>(run.bytes.size()) - 1);
        }
    });
    const bool hadBackup = CheckBackup(backup, image, retake);

    if (!hadBackup || retake) {
        CopyOutcome copy = CopyOpenFile(rom.Descriptor(), backup);
        if (!copy.done) {
            throw FileError("Cannot write the backup (" + copy.reason + ")", backup);
        }
        out << "Backup " << (hadBackup ? "retaken" : "made") << ": " << backup << "\n";
    } else {
        out << "Backup kept: " << backup << "\n";
    }
    // The image as it was before this editor first changed it; a failure
    // only leaves patches to start from the backup.
    KeepOriginalFrom(rom.Descriptor(), path);

    ForPath(path, [&] { WriteRunsAllOrNothing(rom, runs); });
    // Edits that went into a file no longer at the path are not the image's.
    if (!PathNamesFile(path, rom.Descriptor())) {
        throw CommandError(path + " was replaced while it was being written");
    }
    ForPath(path, [&] { rom.Close(); });

    // Tiles first, then the palette, each as given; then lives and rolls once.
    for (auto kind : {ValueId::Kind::Tile, ValueId::Kind::Colour, ValueId::Kind::Lives,
                      ValueId::Kind::Rolls}) {
        const bool once = kind == ValueId::Kind::Lives || kind == ValueId::Kind::Rolls;
        bool printed = false;
        for (const Assignment& a : assignments) {
            if (a.id.kind == kind && !(once && printed)) {
                printed = true;
                PrintChange(out, NameOf(a.id), TextOf(a.id, Get(before, a.id)),
                            TextOf(a.id, Get(after, a.id)));
            }
        }
    }
    return ExitOk;
}

// ---- diff ----

/// The base patch and diff start from: --base (or its older name --from),
/// the backup with --against-backup, else the original where there is one.
std::string BaseOf(const Options& options, const std::string& path) {
    auto named = options.Value("--base");
    auto older = options.Value("--from");
    const bool backup = options.Has("--against-backup");
    if ((named ? 1 : 0) + (older ? 1 : 0) + (backup ? 1 : 0) > 1) {
        throw UsageError("give one of --base PATH and --against-backup");
    }
    if (named || older) {
        return named ? *named : *older;
    }
    return backup ? BackupPath(path) : DefaultPatchBase(path);
}


int RunDiff(const std::vector<std::string>& args, std::ostream& out) {
    Options options = ParseOptions(args, 1, {"--against-backup"}, {"--base"});
    RequirePositional(options, 1, 2, "ROM [BASE]");
    const std::string& path = options.positional[0];
    if (options.positional.size() > 1 && (options.Value("--base") || options.Has("--against-backup"))) {
        throw UsageError("give the base once");
    }
    const std::string backup =
        options.positional.size() > 1 ? options.positional[1] : BaseOf(options, path);

    const Bytes oldBytes = ReadWholeFileOf(backup);
    const Bytes newBytes = ReadWholeFileOf(path);
    const RomValues older = LookAtValues(backup, oldBytes);
    const RomValues newer = LookAtValues(path, newBytes);

    out << "Comparing " << backup << " (old) with " << path << " (new)\n";
    bool layoutDiffers = false;
    auto change = [&](const std::string& what, const std::string& before,
                      const std::string& after) {
        if (before != after) {
            PrintChange(out, what, before, after);
            layoutDiffers = true;
        }
    };
    for (int level = 1; level <= LevelCount; ++level) {
        for (int slot = 1; slot <= StripLength; ++slot) {
            change("level " + std::to_string(level) + " slot " + std::to_string(slot),
                   Hex2(older.strips[level - 1][slot - 1]),
                   Hex2(newer.strips[level - 1][slot - 1]));
        }
    }
    for (int entry = 1; entry <= PaletteLength; ++entry) {
        change("palette " + std::to_string(entry), Hex2(older.palette[entry - 1]),
               Hex2(newer.palette[entry - 1]));
    }
    change("lives", std::to_string(older.lives), std::to_string(newer.lives));
    change("rolls", std::to_string(older.rolls), std::to_string(newer.rolls));
    if (!layoutDiffers) {
        out << "layout: identical\n";
    }

    std::size_t common = std::min(oldBytes.size(), newBytes.size());
    std::size_t count = 0;
    std::size_t first = 0;
    for (std::size_t i = 0; i < common; ++i) {
        if (oldBytes[i] != newBytes[i] && !InLayout(static_cast<std::int64_t>(i))) {
            first = count == 0 ? i : first;
            ++count;
        }
    }
    if (count > 0) {
        char offset[32];
        std::snprintf(offset, sizeof offset, "0x%06zX", first);
        out << "outside the layout: " << count << (count == 1 ? " byte differs" : " bytes differ")
            << ", the first at offset " << offset << "\n";
    }
    if (oldBytes.size() != newBytes.size()) {
        out << "outside the layout: the length differs: " << oldBytes.size() << " bytes before, "
            << newBytes.size() << " bytes now\n";
    }
    if (count == 0 && oldBytes.size() == newBytes.size()) {
        out << "outside the layout: identical\n";
    }
    return ExitOk;
}

// ---- patch and apply ----

void RefuseInputAsOutput(const std::string& output, const std::vector<std::string>& inputs) {
    for (const std::string& input : inputs) {
        if (output == input || SameFile(output, input)) {
            throw FileError("Refusing to write over an input file", output);
        }
    }
}

int RunPatch(const std::vector<std::string>& args, std::ostream& out) {
    Options options = ParseOptions(args, 1, {"--force", "--against-backup"},
                                   {"--ips", "--bps", "--base", "--from"});
    RequirePositional(options, 1, 1, "ROM");
    auto ips = options.Value("--ips");
    auto bps = options.Value("--bps");
    if (!ips && !bps) {
        throw UsageError("give --ips OUT or --bps OUT");
    }
    if (ips && bps && SameDestination(*ips, *bps)) {
        throw UsageError("--ips and --bps name the same file");
    }
    const std::string& path = options.positional[0];
    std::vector<PatchOutput> outputs;
    if (ips) {
        outputs.push_back({PatchKind::Ips, *ips});
    }
    if (bps) {
        outputs.push_back({PatchKind::Bps, *bps});
    }
    for (const PatchWritten& patch :
         ExportPatches(path, BaseOf(options, path), outputs, options.Has("--force"))) {
        out << (patch.output.kind == PatchKind::Ips ? "IPS" : "BPS")
            << " patch: " << patch.output.path << " (" << patch.size << " bytes)\n";
    }
    return ExitOk;
}

int RunApply(const std::vector<std::string>& args, std::ostream& out) {
    Options options = ParseOptions(args, 1, {"--force"}, {});
    RequirePositional(options, 3, 3, "ROM PATCH OUT");
    const std::string& path = options.positional[0];
    const std::string& patchPath = options.positional[1];
    const std::string& output = options.positional[2];
    bool force = options.Has("--force");
    RefuseInputAsOutput(output, {path, patchPath});
    CheckOutput(output, force);

    const Bytes source = ReadWholeFileOf(path);
    const Bytes patch = ReadWholeFileOf(patchPath);
    Bytes result;
    try {
        result = ApplyPatch(source, patch);
    } catch (const PatchError& e) {
        throw PatchError(patchPath + ": " + e.what());
    }
    WriteNewFile(output, result, force);
    out << "Patched: " << output << " (" << result.size() << " bytes, "
        << (DetectPatch(patch) == PatchKind::Ips ? "IPS" : "BPS") << ")\n";
    return ExitOk;
}

// ---- map ----

bool IsFolder(const std::string& path) {
    FileStat info{};
    return Calls().stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string ProgramFolder() {
    const std::string exe = ProgramPath();
    return exe.empty() ? std::string() : FolderOf(exe);
}

std::string FindPictures() {
    std::vector<std::string> candidates = {".", "pictures"};
    if (std::string folder = ProgramFolder(); !folder.empty()) {
        candidates.push_back(folder + "/../pictures");
    }
    for (const std::string& dir : candidates) {
        if (IsFolder(PicturePath(dir, ThumbnailFolder()))) {
            return dir;
        }
    }
    throw std::runtime_error("no pictures found (looked for small/ in ., ./pictures and " +
                             candidates.back() + "); give the folder with --pictures DIR");
}

int RunMap(const std::vector<std::string>& args, std::ostream& out) {
    Options options = ParseOptions(args, 1, {"--force"}, {"--pictures"});
    RequirePositional(options, 2, 2, "ROM OUT.png");
    const std::string& path = options.positional[0];
    const std::string& output = options.positional[1];
    bool force = options.Has("--force");
    RefuseInputAsOutput(output, {path});
    CheckOutput(output, force);

    std::string pictures;
    if (auto given = options.Value("--pictures")) {
        pictures = *given;
        const std::string thumbnails = PicturePath(pictures, ThumbnailFolder());
        if (!IsFolder(thumbnails)) {
            throw FileError("File not found", thumbnails);
        }
    } else {
        pictures = FindPictures();
    }
    const RomValues layout = LookAtValues(path, ReadWholeFileOf(path));
    RgbImage map;
    try {
        map = RenderLevelMap(layout, pictures);
    } catch (const MapPictureError& e) {
        throw FileError(e.Reason(), e.Path());
    }
    WriteNewFile(output, EncodePng(map), force);
    out << "Map: " << output << " (" << map.width << "x" << map.height << ", pictures from "
        << pictures << ")\n";
    return ExitOk;
}

using Command = int (*)(const std::vector<std::string>&, std::ostream&);

const std::map<std::string, Command>& Commands() {
    static const std::map<std::string, Command> commands = {
        {"info", RunInfo},   {"set", RunSet},     {"diff", RunDiff},
        {"patch", RunPatch}, {"apply", RunApply}, {"map", RunMap},
    };
    return commands;
}

int UsageFailure(std::ostream& err, const std::string& command, const std::string& message) {
    std::string prefix = command.empty() ? std::string(kProgram) : kProgram + (" " + command);
    err << kProgram << ": " << (command.empty() ? "" : command + ": ") << message << " (see '"
        << prefix << " --help')\n";
    return ExitUsage;
}

} // namespace

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.empty()) {
        return UsageFailure(err, "", "no command given");
    }
    const std::string& command = args[0];
    if (command == "--help" || command == "-h" || command == "help") {
        if (args.size() > 1 && CommandHelps().count(args[1])) {
            out << CommandHelps().at(args[1]);
        } else {
            out << kToolHelp;
        }
        return ExitOk;
    }
    if (command == "--version") {
        out << kProgram << " " << kVersion << "\n";
        return ExitOk;
    }
    auto it = Commands().find(command);
    if (it == Commands().end()) {
        return UsageFailure(err, "", "unknown command '" + command + "'");
    }
    if (AsksForHelp(args, 1)) {
        out << CommandHelps().at(command);
        return ExitOk;
    }
    try {
        return it->second(args, out);
    } catch (const UsageError& e) {
        return UsageFailure(err, command, e.what());
    } catch (const FileError& e) {
        err << kProgram << ": " << e.what() << "\n";
    } catch (const CommandError& e) {
        err << kProgram << ": " << e.what() << "\n";
    } catch (const PatchError& e) {
        err << kProgram << ": " << e.what() << "\n";
    } catch (const std::exception& e) {
        err << kProgram << ": " << command << ": " << e.what() << "\n";
    }
    return ExitFailure;
}

} // namespace skyreef::cli
