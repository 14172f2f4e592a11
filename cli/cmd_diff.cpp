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
with ROM_backup. The list, each line with the offset of the value's byte
in the file:
  0xOFFSET level L slot K: OLD -> NEW
  0xOFFSET palette I: OLD -> NEW
  0xOFFSET lives: OLD -> NEW
  0xOFFSET rolls: OLD -> NEW
then whether any byte outside these differs (how many, and the offset of
the first), and whether the lengths differ. "layout: identical" /
"outside the layout: identical" when nothing does.

Exit status, as tools that compare files give it: 0 the two files are
equal, byte for byte; 1 they differ; 2 they cannot be compared (a file
cannot be read, the command line is wrong, or the list cannot be
written). Both files are only read, so a read-only backup kept as the
clean original works. Both must be regular files of at most 64 MiB.
)";

/// An offset as diff prints it: "0x" and at least six hex digits.
std::string OffsetText(std::int64_t offset) {
    // %06llX pads to six digits but never cuts, so 0x1234567 prints all seven. For example, offset
    // 16 gives "0x000010".
    char text[32];
    std::snprintf(text, sizeof text, "0x%06llX", static_cast<unsigned long long>(offset));
    return text;
}

int RunDiff(const Options& options, CommandContext& context) {
    std::ostream& out = context.out;
    RequirePositional(options, 1, 2, "ROM [BASE]");
    const std::string& path = options.positional[0];
    // An explicit BASE excludes --base and --against-backup, so the base is named in only one way.
    if (options.positional.size() > 1 && (options.Value("--base") || options.Has("--against-backup"))) {
        throw UsageError("give the base once");
    }
    // Without a second positional argument, BaseOf chooses among --base, the backup and the
    // original.
    const std::string backup =
        options.positional.size() > 1 ? options.positional[1] : BaseOf(options, path);

    // The lock is held until return, so the image cannot change between the two reads.
    const auto lock = LockImage(path);
    const Bytes oldBytes = ReadWholeFileOf(backup);
    const Bytes newBytes = ReadWholeFileOf(path);
    const RomValues older = LookAtValues(backup, oldBytes);
    const RomValues newer = LookAtValues(path, newBytes);

    out << "Comparing " << backup << " (old) with " << path << " (new)\n";
    bool layoutDiffers = false;
    // Values are compared by their printed text, in the order ForEachValue visits them. Each
    // change line shows the value's offset and name, then old and new.
    ForEachValue([&](ValueId id) {
        const std::string before = TextOf(id, Get(older, id));
        const std::string after = TextOf(id, Get(newer, id));
        if (before != after) {
            PrintChange(out, OffsetText(OffsetOf(id)) + " " + NameOf(id), before, after);
            layoutDiffers = true;
        }
    });
    if (!layoutDiffers) {
        out << "layout: identical\n";
    }

    // Only the common prefix is compared byte by byte. Bytes past the shorter file are reported as
    // a length difference instead.
    std::size_t common = std::min(oldBytes.size(), newBytes.size());
    std::size_t count = 0;
    std::size_t first = 0;
    for (std::size_t i = 0; i < common; ++i) {
        // Layout bytes were already listed above, so InLayout skips them here. first keeps the
        // lowest offset: differences at 0x20 and 0x40 give count 2 and first 0x20.
        if (oldBytes[i] != newBytes[i] && !InLayout(static_cast<std::int64_t>(i))) {
            first = count == 0 ? i : first;
            ++count;
        }
    }
    if (count > 0) {
        out << "outside the layout: " << count << (count == 1 ? " byte differs" : " bytes differ")
            << ", the first at offset " << OffsetText(static_cast<std::int64_t>(first)) << "\n";
    }
    if (oldBytes.size() != newBytes.size()) {
        out << "outside the layout: the length differs: " << oldBytes.size() << " bytes before, "
            << newBytes.size() << " bytes now\n";
    }
    // "identical" is printed only when no outside byte differs and the lengths agree.
    if (count == 0 && oldBytes.size() == newBytes.size()) {
        out << "outside the layout: identical\n";
    }
    // The status compares the whole files, not the lists. So a change only inside the layout, or
    // only in length, still gives ExitDiffer.
    return oldBytes == newBytes ? ExitOk : ExitDiffer;
}

} // namespace

const Command& DiffCommand() {
    // ExitCannotCompare is passed with the entry, for the status the help gives when the files
    // cannot be compared.
    static const Command command{"diff", "diff ROM [BASE]",
                                 "what differs from the original (or the backup)",
                                 kHelp, {"--against-backup"}, {"--base"}, {"nes"}, RunDiff,
                                 ExitCannotCompare};
    return command;
}

} // namespace skyreef::cli
