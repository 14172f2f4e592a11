// info: what the editor can change in an image, as text or JSON.
#include "commandtable.h"
#include "imagefiles.h"
#include "printers.h"

#include "commands.h"

namespace skyreef::cli {

namespace {

constexpr const char* kHelp = R"(Usage: skyreef-cli info ROM [--json]

Shows what the editor can change in ROM: the lives, the rolls, the tile codes
of the 32 level strips (level 1 first, each from slot 1, the bottom tile, to
slot 8) and the 64 palette codes, all codes as two hex digits.

  --json   the same as one JSON object:
           {"rom": PATH, "original": PATH or null, "lives": N, "rolls": N,
            "levels": [{"level": 1, "slots": ["00", ...8]}, ...32],
            "palette": ["0F", ...64]}

A file name that is not UTF-8 appears in JSON with each stray byte as
\udcXX, so a reader can get the name's bytes back.

It also names ROM_original, the clean original patch and diff start from,
when there is one ("original": null in JSON when there is none).

ROM is opened for reading and writing, as the editor opens it (nothing is
written): a read-only file gives "File access denied".
)";

int RunInfo(const Options& options, CommandContext& context) {
    RequirePositional(options, 1, 1, "ROM");
    const std::string& path = options.positional[0];
    const auto lock = LockImage(path);
    const RomValues values = ReadValuesOf(path);
    const OriginalState original = StateOfOriginal(path);
    if (options.Has("--json")) {
        PrintInfoJson(path, original, values, context.out);
    } else {
        PrintInfoText(path, original, values, context.out);
    }
    return ExitOk;
}

} // namespace

const Command& InfoCommand() {
    static const Command command{"info", "info ROM [--json]",
                                 "lives, rolls, the 32 level strips and the palette",
                                 kHelp, {"--json"}, {}, {"nes"}, RunInfo};
    return command;
}

} // namespace skyreef::cli
