#pragma once

#include "commands.h"
#include "options.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace skyreef::cli {

/// What a running command writes to and what it has changed on disk, so
/// that a report lost after the work is done is told as such.
struct CommandContext {
    std::ostream& out;
    /// Empty until the command changes a file: then what changed ("the
    /// image was changed", "OUT was written").
    std::string changed;
    /// Where warnings go (the tool's standard error).
    std::ostream* err = nullptr;
};

/// One command of the tool: the one source of its name, its line in the
/// general help, its own help (the manual page's too), its options (for
/// the parser and the shell's completion) and what it runs.
struct Command {
    const char* name;
    const char* synopsis; // "info ROM [--json]"
    const char* summary;  // its line in the general help
    const char* help;     // "Usage: ..." and the rest
    std::vector<std::string> flags;
    std::vector<std::string> valueOptions;
    /// The kinds of file its arguments name, by extension, for completion.
    std::vector<std::string> fileExtensions;
    int (*run)(const Options& options, CommandContext& context);
    /// The status when it fails: 1, but 2 for diff, whose 1 says that the
    /// images differ.
    int failureStatus = ExitFailure;
};

/// Every command, in the order the help lists them.
const std::vector<Command>& CommandTable();
const Command* FindCommand(const std::string& name);

/// The general help: its opening, the table's lines and its closing.
std::string ToolHelp();
/// The parts of the general help around the commands' lines.
const char* ToolHelpOpening();
const char* ToolHelpClosing();

/// skyreef-cli(1) in roff, and the bash completion script, both made from
/// the table (skyreef-cli --man, --completion bash: the build writes them).
std::string ManualPage();
std::string BashCompletion();

// Each command's entry, in the command's own file.
const Command& InfoCommand();
const Command& SetCommand();
const Command& DiffCommand();
const Command& PatchCommand();
const Command& ApplyCommand();
const Command& MapCommand();

} // namespace skyreef::cli
