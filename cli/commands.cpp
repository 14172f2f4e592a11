/*
 * Runs one command line of the tool. Help, manual page, completion script and version are answered
 * here without touching any file; anything else is looked up in the command table. The found
 * command's options are parsed against its own flags and value options. Each kind of exception it
 * throws becomes one line on err and an exit status. The table is built once, in help order, and
 * FindCommand, ToolHelp and FailureStatus all read it. NamedSystemErrors holds system-error naming
 * on for the whole of Run and restores the earlier setting afterwards.
 */
#include "commands.h"

#include "commandtable.h"
#include "imagefiles.h"
#include "ioerror.h"
#include "outputfiles.h"
#include "patch.h"
#include "version.h"

#include <algorithm>
#include <ostream>
#include <stdexcept>

namespace skyreef::cli {

namespace {

constexpr const char* kProgram = "skyreef-cli";

constexpr const char* kOpening = R"(Usage: skyreef-cli COMMAND ARGS...

Reads and edits the ROM image "Skyreef (JU) [!].nes" with the same file
operations as the editor window, without a display.

Commands:
)";

constexpr const char* kClosing = R"(
'skyreef-cli COMMAND --help' tells more about a command;
'skyreef-cli --version' prints the version.

Files: ROM, BACKUP and PATCH are read only when they are regular files (a
FIFO, device, socket or folder is refused at once), and diff, patch, apply
and map read them whole, up to 64 MiB each. An output (OUT) is written only
to a new path or, with --force, over a regular file (links followed); a
folder, FIFO, device, socket or link to nothing there is refused even with
--force. An output appears whole or not at all. On Linux the check holds
to the last moment: a new output takes no name that something took since
("File exists"), and a FIFO, device, folder or link put in a regular
file's place meanwhile is put back, and the write fails: "Not a regular
file", with what stands there. On Windows, and on a file system without
that kind of rename, whatever stands at OUT at the moment of writing is
replaced.

The original: ROM_original holds the image as it was when this editor (the
window's Open ROM, or set) first opened or changed it. It is made once, when
nothing stands at its name, and never written again, so patch and diff show
every edit made since, over any number of sessions. ROM_backup is retaken at
every Open ROM in the window. patch and diff start from the original, or the
backup where there is no original; --base PATH or --against-backup choose.

Exit status: 0 done; 1 a file could not be read or written, or a patch does
not fit the file; 2 the command line is wrong (nothing was written); 3 the
work was done (the image changed, or the outputs written) but its report
could not be written to standard output. diff is the exception, as tools
that compare files are: 0 the two images are equal, 1 they differ, 2 they
cannot be compared (a file cannot be read, the command line is wrong, or
the list cannot be written).

System errors are named in words, the same on every system.
)";

// The summaries start in this column of the general help.
constexpr std::size_t kSummaryColumn = 33;

// Builds the message and the help hint from the command name. For example, ("set", "missing ROM")
// prints "skyreef-cli: set: missing ROM (see 'skyreef-cli set --help')". With an empty command,
// both the "set: " part and the command in the hint drop out. It returns ExitUsage so callers can
// return its result directly.
int UsageFailure(std::ostream& err, const std::string& command, const std::string& message) {
    std::string prefix = command.empty() ? std::string(kProgram) : kProgram + (" " + command);
    err << kProgram << ": " << (command.empty() ? "" : command + ": ") << message << " (see '"
        << prefix << " --help')\n";
    return ExitUsage;
}

/// How the tool tells a failed file, patch or picture: one about a file
/// names it, with the reason under it where that says more (a picture's
/// "8-bit", "cut short", ...); a patch's refusal says it all; any other is
/// told as the command's own.
std::string FailureText(const IoError& e, const std::string& command) {
    // An error tied to a file leads with Located(). The detail is added in parentheses only when
    // it is non-empty and differs from what(), so the same words never appear twice.
    if (e.HasPath()) {
        const std::string& why = e.Detail();
        return e.Located() + (why.empty() || why == e.what() ? "" : " (" + why + ")");
    }
    // A refused patch is printed on its own, without the command-name prefix.
    if (e.Code() == iocode::BadPatch) {
        return e.what();
    }
    return command + ": " + e.what();
}

/// Names system errors in words while the tool runs; the window keeps
/// its numbers.
class NamedSystemErrors {
public:
    // The constructor switches naming on and keeps the setting it replaced, which the destructor
    // puts back. Copying is deleted so that setting is restored exactly once.
    NamedSystemErrors() : previous_(NameSystemErrors(true)) {}
    ~NamedSystemErrors() { NameSystemErrors(previous_); }
    NamedSystemErrors(const NamedSystemErrors&) = delete;
    NamedSystemErrors& operator=(const NamedSystemErrors&) = delete;

private:
    bool previous_;
};

} // namespace

// Built on first call from each command's own entry function. This order is the order the general
// help lists them.
const std::vector<Command>& CommandTable() {
    static const std::vector<Command> table = {InfoCommand(),  SetCommand(),   DiffCommand(),
                                               PatchCommand(), ApplyCommand(), MapCommand()};
    return table;
}

// A linear search by exact name; an unknown name gives nullptr.
const Command* FindCommand(const std::string& name) {
    for (const Command& command : CommandTable()) {
        if (name == command.name) {
            return &command;
        }
    }
    return nullptr;
}

const char* ToolHelpOpening() {
    return kOpening;
}

const char* ToolHelpClosing() {
    return kClosing;
}

std::string ToolHelp() {
    std::string text = kOpening;
    for (const Command& command : CommandTable()) {
        std::string line = std::string("  ") + command.synopsis;
        // Pads each synopsis to kSummaryColumn, but always leaves at least one space. "  patch ROM
        // --ips|--bps OUT" is 27 characters, so it is padded to 33. A 40-character line becomes
        // 41.
        line.resize(std::max(line.size() + 1, kSummaryColumn), ' ');
        text += line + command.summary + "\n";
    }
    return text + kClosing;
}

// An empty or unknown command line falls back to ExitFailure; only a known command can choose
// another status, as diff does.
int FailureStatus(const std::vector<std::string>& args) {
    const Command* command = args.empty() ? nullptr : FindCommand(args[0]);
    return command ? command->failureStatus : ExitFailure;
}

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        std::string* changed) {
    const NamedSystemErrors named;
    if (args.empty()) {
        return UsageFailure(err, "", "no command given");
    }
    const std::string& name = args[0];
    // A help request naming an unknown command is a usage error, not help.
    if (name == "--help" || name == "-h" || name == "help") {
        if (args.size() > 1) {
            if (const Command* command = FindCommand(args[1])) {
                out << command->help;
                return ExitOk;
            }
            err << kProgram << ": Unknown command: " << args[1] << " (see '" << kProgram
                << " --help')\n";
            return ExitUsage;
        }
        out << ToolHelp();
        return ExitOk;
    }
    // Not in the help: the build makes the manual page and the completion
    // script with these.
    if (name == "--man" && args.size() == 1) {
        out << ManualPage();
        return ExitOk;
    }
    if (name == "--completion" && args.size() == 2 && args[1] == "bash") {
        out << BashCompletion();
        return ExitOk;
    }
    if (name == "--version") {
        out << kProgram << " " << kVersion << "\n";
        return ExitOk;
    }
    const Command* command = FindCommand(name);
    if (!command) {
        return UsageFailure(err, "", "unknown command '" + name + "'");
    }
    // Help is checked before the options are parsed, so a bad option elsewhere on the line cannot
    // hide it.
    if (AsksForHelp(args, 1)) {
        out << command->help;
        return ExitOk;
    }
    CommandContext context{out, {}};
    context.err = &err;
    const NoticeStream notices(err);
    // The status starts at the command's failure status. Every catch below except UsageError
    // leaves it there, so a failing diff still exits with 2.
    int status = command->failureStatus;
    try {
        status = command->run(ParseOptions(args, 1, command->flags, command->valueOptions),
                              context);
    } catch (const UsageError& e) {
        status = UsageFailure(err, name, e.what());
    } catch (const IoError& e) {
        err << kProgram << ": " << FailureText(e, name) << "\n";
    } catch (const CommandError& e) {
        err << kProgram << ": " << e.what() << "\n";
    } catch (const std::exception& e) {
        err << kProgram << ": " << name << ": " << e.what() << "\n";
    }
    // This runs on failure too. A caller can then see that a command changed a file before it
    // failed.
    if (changed) {
        *changed = context.changed;
    }
    return status;
}

} // namespace skyreef::cli
