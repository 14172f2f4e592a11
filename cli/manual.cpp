// The manual page and the bash completion, both made from the table of
// commands, so they never disagree with --help.
#include "commandtable.h"
#include "version.h"

#include <sstream>
#include <string>

namespace skyreef::cli {

namespace {

/// One line of help text as roff shows it literally: backslashes and
/// hyphens escaped, a leading '.' or '\'' kept from being read as a request.
std::string RoffLine(const std::string& line) {
    std::string out;
    if (!line.empty() && (line[0] == '.' || line[0] == '\'')) {
        out = "\\&";
    }
    for (char c : line) {
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else {
            out += c;
        }
    }
    return out;
}

/// Text kept as it is laid out in the help (its columns and lists).
void Verbatim(std::ostringstream& page, const std::string& text) {
    page << ".nf\n";
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        page << (line.empty() ? std::string(".sp") : RoffLine(line)) << "\n";
    }
    page << ".fi\n";
}

/// The general help's opening without its usage line and "Commands:".
std::string Description() {
    std::string opening = ToolHelpOpening();
    std::size_t start = opening.find("\n\n");
    std::size_t end = opening.rfind("\nCommands:");
    if (start == std::string::npos || end == std::string::npos || end <= start) {
        return opening;
    }
    return opening.substr(start + 2, end - start - 1);
}

/// A glob for one extension in either case: "nes" -> "*.[nN][eE][sS]".
std::string AnyCaseGlob(const std::string& extension) {
    std::string glob = "*.";
    for (char c : extension) {
        char lower = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        char upper = static_cast<char>(lower >= 'a' && lower <= 'z' ? lower - 'a' + 'A' : lower);
        glob += lower == upper ? std::string(1, lower) : std::string("[") + lower + upper + "]";
    }
    return glob;
}

std::string Joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) {
        text += (text.empty() ? "" : " ") + word;
    }
    return text;
}

} // namespace

std::string ManualPage() {
    std::ostringstream page;
    page << ".TH SKYREEF\\-CLI 1 \"\" \"skyreef\\-cli " << kVersion << "\" \"User Commands\"\n"
         << ".SH NAME\nskyreef\\-cli \\- the level editor's file operations from the command line\n"
         << ".SH SYNOPSIS\n.nf\n";
    for (const Command& command : CommandTable()) {
        page << "\\fBskyreef\\-cli\\fR " << RoffLine(command.synopsis) << "\n";
    }
    page << "\\fBskyreef\\-cli\\fR help [COMMAND]\n"
         << "\\fBskyreef\\-cli\\fR \\-\\-version\n.fi\n.SH DESCRIPTION\n";
    Verbatim(page, Description());
    page << ".SH COMMANDS\n";
    for (const Command& command : CommandTable()) {
        page << ".SS " << command.name << "\n";
        Verbatim(page, command.help);
    }
    page << ".SH NOTES\n";
    Verbatim(page, ToolHelpClosing());
    return page.str();
}

std::string BashCompletion() {
    std::vector<std::string> names;
    for (const Command& command : CommandTable()) {
        names.push_back(command.name);
    }
    std::ostringstream script;
    script << "# bash completion for skyreef-cli, made from its table of commands.\n"
           << "_skyreef_cli() {\n"
           << "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
           << "    local options='' values='' globs=''\n"
           << "    COMPREPLY=()\n"
           << "    if [ \"$COMP_CWORD\" -eq 1 ]; then\n"
           << "        COMPREPLY=($(compgen -W '" << Joined(names)
           << " help --help --version' -- \"$cur\"))\n"
           << "        return 0\n"
           << "    fi\n"
           << "    case ${COMP_WORDS[1]} in\n"
           << "    help)\n"
           << "        [ \"$COMP_CWORD\" -eq 2 ] && COMPREPLY=($(compgen -W '" << Joined(names)
           << "' -- \"$cur\"))\n"
           << "        return 0 ;;\n";
    for (const Command& command : CommandTable()) {
        std::vector<std::string> options = command.flags;
        options.insert(options.end(), command.valueOptions.begin(), command.valueOptions.end());
        options.push_back("--help");
        std::vector<std::string> globs;
        for (const std::string& extension : command.fileExtensions) {
            globs.push_back(AnyCaseGlob(extension));
        }
        script << "    " << command.name << ") options='" << Joined(options) << "' values='"
               << Joined(command.valueOptions) << "' globs='" << Joined(globs) << "' ;;\n";
    }
    script << "    *) return 0 ;;\n"
           << "    esac\n"
           // After an option that takes a value (a path), any file will do.
           << "    case \" $values \" in\n"
           << "    *\" $prev \"*)\n"
           << "        compopt -o filenames 2>/dev/null\n"
           << "        local IFS=$'\\n'\n"
           << "        COMPREPLY=($(compgen -f -- \"$cur\"))\n"
           << "        return 0 ;;\n"
           << "    esac\n"
           << "    if [[ $cur == -* ]]; then\n"
           << "        COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
           << "        return 0\n"
           << "    fi\n"
           // Folders to go through, and the files of the kinds the command reads
           // or writes.
           << "    compopt -o filenames 2>/dev/null\n"
           << "    local IFS=$'\\n' glob\n"
           << "    COMPREPLY=($(compgen -d -- \"$cur\"))\n"
           << "    for glob in ${globs// /$'\\n'}; do\n"
           << "        COMPREPLY+=($(compgen -f -X \"!$glob\" -- \"$cur\"))\n"
           << "    done\n"
           << "    return 0\n"
           << "}\n"
           << "complete -F _skyreef_cli skyreef-cli\n";
    return script.str();
}

} // namespace skyreef::cli
