// patch: an IPS or BPS patch from the base to the image as it is now.
#include "commandtable.h"
#include "commands.h"
#include "imagefiles.h"
#include "printers.h"

#include "backup.h"
#include "outputfiles.h"
#include "patch.h"
#include "patchexport.h"

#include <ostream>

namespace skyreef::cli {

namespace {

// The usage text that `patch --help` prints; PatchCommand also passes it into the command's entry,
// which the help and the manual page are built from.
constexpr const char* kHelp =
    R"(Usage: skyreef-cli patch ROM [--ips OUT] [--bps OUT] [--base FILE | --against-backup] [--force]

Writes a patch that turns the base into ROM as it is now. The base is by
default ROM_original, the image as it was when this editor first opened or
changed it (so the patch carries every edit since), or ROM_backup where
there is no original; --against-backup starts from ROM_backup, --base FILE
(or its older name --from FILE) from FILE. ROM, the base and the files
kept beside ROM (ROM_backup, ROM_original, ROM_journal, ROM_patching) are
never written over; ROM and the base are read whole, up to 64 MiB each.
Give --ips, --bps or both, naming two different files. OUT must not exist
yet unless --force is given, and then must be a regular file (links
followed): a folder, FIFO, device, socket or link to nothing is never
replaced. Every OUT is checked before any is written, and they are written
all or none: with two, both are made as new files beside their OUTs first
(named .skyreef-out-...), and ROM_patching lists them until both are
renamed into place. When the command is killed meanwhile, the next patch
or info on ROM finishes the renames, or takes the new files away when they
were not complete, and says so on standard error.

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

// Every usage check comes first, before any file is opened or locked. Failures leave as
// exceptions, and Run turns them into the message and the status. Only the success path returns a
// value here.
int RunPatch(const Options& options, CommandContext& context) {
    RequirePositional(options, 1, 1, "ROM");
    auto ips = options.Value("--ips");
    auto bps = options.Value("--bps");
    if (!ips && !bps) {
        throw UsageError("give --ips OUT or --bps OUT");
    }
    // Two outputs bound for one destination would have the second rename land on the first. A
    // clash makes the whole command refuse before the ROM is read.
    if (ips && bps && SameDestination(*ips, *bps)) {
        throw UsageError("--ips and --bps name the same file");
    }
    const std::string& path = options.positional[0];
    // The IPS output is always pushed before the BPS one. ExportPatches gets them in that order,
    // and the report loop below prints them in that order too.
    std::vector<PatchOutput> outputs;
    if (ips) {
        outputs.push_back({PatchKind::Ips, *ips});
    }
    if (bps) {
        outputs.push_back({PatchKind::Bps, *bps});
    }
    const std::string base = BaseOf(options, path);
    // The lock lives until RunPatch returns. Recovery and export therefore both run while no other
    // command of this editor can work on the same image.
    const auto lock = LockImage(path);
    // Leftovers of a killed two-file export are finished or removed before this export starts. Its
    // report goes to standard error, keeping standard output for the patch lines below.
    PrintRecovery(ForPath(path, [&] { return FinishInterruptedExport(path); }), *context.err);
    const auto written = ExportPatches(path, base, outputs, options.Has("--force"));
    // The report is set only after ExportPatches returns. If the export throws, nothing is claimed
    // as changed. With both --ips and --bps, `written` holds 2 entries and the plural text is
    // used.
    context.changed = written.size() > 1 ? "the patches were written" : "the patch was written";
    for (const PatchWritten& patch : written) {
        // Each output gets one line, such as "IPS patch: out.ips (1234 bytes)".
        context.out << (patch.output.kind == PatchKind::Ips ? "IPS" : "BPS")
                    << " patch: " << patch.output.path << " (" << patch.size << " bytes)\n";
    }
    return ExitOk;
}

} // namespace

// The entry is a function-local static, so it is built once on first use; CommandTable copies it
// from here.
const Command& PatchCommand() {
    // "--from" is listed beside "--base" so the parser accepts the older name. The extension list
    // only feeds shell completion.
    static const Command command{"patch", "patch ROM --ips|--bps OUT",
                                 "an IPS or BPS patch from the original to the ROM image",
                                 kHelp, {"--force", "--against-backup"},
                                 {"--ips", "--bps", "--base", "--from"}, {"nes", "ips", "bps"},
                                 RunPatch};
    return command;
}

} // namespace skyreef::cli
