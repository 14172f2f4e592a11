// apply: an IPS or BPS patch applied into a new file.
#include "commandtable.h"
#include "commands.h"
#include "imagefiles.h"
#include "printers.h"

#include "backup.h"
#include "fileops.h"
#include "ioerror.h"
#include "outputfiles.h"
#include "patch.h"

#include <ostream>

namespace skyreef::cli {

namespace {

constexpr const char* kHelp = R"(Usage: skyreef-cli apply ROM PATCH OUT [--force]

Applies an IPS or BPS patch (told apart by its first bytes) to ROM and writes
the result to OUT; ROM itself is not changed. ROM and PATCH are read whole,
up to 64 MiB each. OUT may not be ROM, PATCH or ROM's backup, clean
original or journal, and may not exist yet unless
--force is given, and then must be a regular file (links followed): a
folder, FIFO, device, socket or link to nothing is never replaced.

A BPS patch's own CRC-32 is checked first, so a damaged patch is reported
as damaged ("the patch file is damaged"). Then it is refused when it declares
a source or result over 64 MiB, when ROM's size or CRC-32 is not the one it
was made for, and when the result's CRC-32 does not match. A refused patch
leaves no OUT behind. IPS patches carry no checks; an IPS length after "EOF"
only ever shortens the result, never pads it.
)";

// The output is checked before anything is read, so a refused OUT costs no reads.
int RunApply(const Options& options, CommandContext& context) {
    RequirePositional(options, 3, 3, "ROM PATCH OUT");
    const std::string& path = options.positional[0];
    const std::string& patchPath = options.positional[1];
    const std::string& output = options.positional[2];
    bool force = options.Has("--force");
    // OUT is compared with ROM and the patch path before CheckOutput looks at whether OUT exists.
    RefuseInputAsOutput(output, path, {patchPath});
    CheckOutput(output, force);

    // The lock lives until the function returns, covering the reads and the write.
    const auto lock = LockImage(path);
    const Bytes source = ReadWholeFileOf(path);
    const Bytes patch = ReadWholeFileOf(patchPath);
    Bytes result;
    try {
        // ApplyPatch is given WholeFileLimit. Nothing is written unless it returns, so a refused
        // patch leaves no OUT behind.
        result = ApplyPatch(source, patch, WholeFileLimit);
    } catch (const IoError& e) {
        // Which patch was refused comes first: the reason is about its content.
        throw IoError(e.Code(), patchPath + ": " + e.what());
    }
    WriteNewFile(output, result, force);
    context.changed = output + " was written";
    // The kind is detected again only to name it in the report; any patch not detected as IPS is
    // reported as BPS.
    context.out << "Patched: " << output << " (" << result.size() << " bytes, "
                << (DetectPatch(patch) == PatchKind::Ips ? "IPS" : "BPS") << ")\n";
    return ExitOk;
}

} // namespace

// Built once on first call and shared by reference with the command table.
const Command& ApplyCommand() {
    static const Command command{"apply", "apply ROM PATCH OUT",
                                 "apply an IPS or BPS patch into a new file",
                                 kHelp, {"--force"}, {}, {"nes", "ips", "bps"}, RunApply};
    return command;
}

} // namespace skyreef::cli
