// info: what the editor can change in an image, as text or JSON.
#include "commandtable.h"
#include "imagefiles.h"
#include "printers.h"

#include "commands.h"

#include "fileops.h"
#include "outputfiles.h"
#include "romidentity.h"

#include <fcntl.h>
#include <ostream>

namespace skyreef::cli {

namespace {

/// What the image is, read in pieces so no size is refused.
RomIdentity IdentityOf(const std::string& path) {
    // Reads in 64 KiB pieces through RomIdentityReader instead of reading the whole file. So a
    // file past the whole-file limit still gets a size and a CRC-32.
    return ForPath(path, [&] {
        FileDescriptor in = OpenRegular(path, O_RDONLY);
        RomIdentityReader reader;
        std::vector<std::uint8_t> buf(65536);
        // A return of 0 from ReadFully ends the loop. Each piece is handed to the reader in file
        // order, with only its n bytes.
        for (std::size_t n; (n = ReadFully(in.Get(), buf.data(), buf.size())) > 0;) {
            reader.Add(buf.data(), n);
        }
        return reader.Finish();
    });
}

constexpr const char* kHelp = R"(Usage: skyreef-cli info ROM [--json]

Shows what the editor can change in ROM: the lives, the rolls, the tile codes
of the 32 level strips (level 1 first, each from slot 1, the bottom tile, to
slot 8) and the 64 palette codes, all codes as two hex digits. Then what ROM
is: its size, its iNES header (PRG and CHR banks, mapper, trainer) and a
CRC-32 of its bytes after the 16-byte header (of every byte without one),
which tells revisions apart.

The editor's places hold for the game's own layout only: an iNES header
with 2 PRG banks of 16 KiB, 1 CHR bank of 8 KiB, mapper 0 and no trainer,
40,976 bytes in all. For any other file a warning on standard error says
what is off ("ROM has no iNES header: the bytes at the edited places may be
something else."); nothing is refused.

  --json   the same as one JSON object:
           {"rom": PATH, "original": PATH or null, "lives": N, "rolls": N,
            "levels": [{"level": 1, "slots": ["00", ...8]}, ...32],
            "palette": ["0F", ...64],
            "image": {"size": N, "header": "iNES", "short" or null,
                      "prg_banks": N, "prg_size": N, "chr_banks": N,
                      "chr_size": N, "mapper": N, "trainer": false
                      (these six null without a whole header),
                      "crc32": "8 HEX DIGITS", "game_layout": true,
                      "warning": the warning or null}}

A file name that is not UTF-8 appears in JSON with each stray byte as
\udcXX, so a reader can get the name's bytes back.

It also names ROM_original, the clean original patch and diff start from,
when there is one ("original": null in JSON when there is none).

ROM is opened for reading and writing, as the editor opens it (nothing is
written): a read-only file gives "File access denied". Like every command
that opens ROM, info first puts right what a killed command left: an
interrupted write, and a patch command killed while it renamed its outputs
into place (see 'skyreef-cli patch --help').
)";

int RunInfo(const Options& options, CommandContext& context) {
    RequirePositional(options, 1, 1, "ROM");
    const std::string& path = options.positional[0];
    // The lock lives until return, so recovery, identity and values all see the same image.
    const auto lock = LockImage(path);
    // Recovery from a killed command runs first, so the identity and values read below are those
    // of the repaired image; what it did is printed to the error stream.
    PrintRecovery(ForPath(path, [&] { return FinishInterruptedExport(path); }), *context.err);
    // Nothing is refused: the warning only says the places may not hold,
    // before any read that fails for it.
    const RomIdentity identity = IdentityOf(path);
    // An empty notice means no warning. Otherwise the warning goes to the error stream and the
    // command goes on.
    if (const std::string notice = ImageNotice(identity, path); !notice.empty()) {
        *context.err << "skyreef-cli: " << notice << "\n";
    }
    // Read through ReadValuesOf after the identity, so an image with an unexpected layout has its
    // warning printed before a read that fails.
    const RomValues values = ReadValuesOf(path);
    const OriginalState original = StateOfOriginal(path);
    // Both outputs take the same path, original state, values and identity; only the format
    // differs.
    if (options.Has("--json")) {
        PrintInfoJson(path, original, values, identity, context.out);
    } else {
        PrintInfoText(path, original, values, identity, context.out);
    }
    return ExitOk;
}

} // namespace

const Command& InfoCommand() {
    // Built once on first call; --json is its only option.
    static const Command command{"info", "info ROM [--json]",
                                 "lives, rolls, the 32 level strips and the palette",
                                 kHelp, {"--json"}, {}, {"nes"}, RunInfo};
    return command;
}

} // namespace skyreef::cli
