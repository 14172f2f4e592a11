// diff: what differs between an image and its base, value by value.
#include "commandtable.h"
#include "commands.h"
#include "imagefiles.h"
#include "printers.h"

#include "backup.h"
#include "outputfiles.h"
#include "patch.h"
#include "romlayout.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

namespace skyreef::cli {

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
)";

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
    ForEachValue([&](ValueId id) {
        const std::string before = TextOf(id, Get(older, id));
        const std::string after = TextOf(id, Get(newer, id));
        if (before != after) {
            PrintChange(out, NameOf(id), before, after);
            layoutDiffers = true;
        }
    });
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
