// diff: what differs between an image and its base, value by value.
#include "commandtable.h"
#include "commands.h"
#include "imagefiles.h"
#include "printers.h"
#include "baseof.h"

#include "backup.h"
#include "outputfiles.h"
#include "patch.h"
#include "romlayout.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

namespace skyreef::cli {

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

namespace {

constexpr const char* kHelp =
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
)";;

int RunDiff(const Options& options, CommandContext& context) {
    std::ostream& out = context.out;
    RequirePositional(options, 1, 2, "ROM [BASE]");
    const std::string& path = options.positional[0];
    if (options.positional.size() > 1 && (options.Value("--base") || options.Has("--against-backup"))) {
        throw UsageError("give the base once");
    }
    const std::string backup =
        options.positional.size() > 1 ? options.positional[1] : BaseOf(options, path);

    const auto lock = LockImage(path);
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

} // namespace

const Command& DiffCommand() {
    static const Command command{"diff", "diff ROM [BASE]",
                                 "what differs from the original (or the backup)",
                                 kHelp, {"--against-backup"}, {"--base"}, {"nes"}, RunDiff};
    return command;
}

} // namespace skyreef::cli
