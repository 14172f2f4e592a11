/*
 * Splits a command's arguments, from index `from` on, into flags, options with a value and
 * positional arguments, then checks how many positionals there are. ParseOptions throws UsageError
 * on the first argument it cannot place. AsksForHelp scans the same arguments without parsing
 * them, so it can report help even where ParseOptions would throw.
 */
#include "options.h"

#include <algorithm>

namespace skyreef::cli {

namespace {

bool Among(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

bool AsksForHelp(const std::vector<std::string>& args, std::size_t from) {
    // Stops at "--", so a "-h" after it stays positional; a "-h" given as another option's value
    // still counts as help here.
    for (std::size_t i = from; i < args.size() && args[i] != "--"; ++i) {
        if (args[i] == "--help" || args[i] == "-h") {
            return true;
        }
    }
    return false;
}

Options ParseOptions(const std::vector<std::string>& args, std::size_t from,
                     const std::vector<std::string>& flagNames,
                     const std::vector<std::string>& valueNames) {
    Options options;
    bool onlyPositional = false;
    for (std::size_t i = from; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An empty argument or a lone "-" is positional, and so is everything after "--".
        if (onlyPositional || arg.size() < 2 || arg[0] != '-') {
            options.positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            onlyPositional = true;
            continue;
        }
        std::string name = arg;
        std::optional<std::string> value;
        // "--x=" gives an empty value, not a missing one; only the first '=' splits.
        if (auto eq = arg.find('='); eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        // A flag written with "=V" is not taken as a flag: it is then a value option if listed as
        // one, else unknown.
        if (Among(flagNames, name) && !value) {
            options.flags.insert(name);
        } else if (Among(valueNames, name)) {
            if (!value) {
                if (i + 1 >= args.size()) {
                    throw UsageError(name + " needs a value");
                }
                // The next argument is taken as the value even when it starts with '-', so "--out
                // --help" sets out to "--help".
                value = args[++i];
            }
            // A value option given twice throws, while a repeated flag simply collapses in the
            // set.
            if (options.values.count(name)) {
                throw UsageError(name + " given twice");
            }
            options.values[name] = *value;
        } else {
            throw UsageError("unknown option '" + arg + "'");
        }
    }
    return options;
}

void RequirePositional(const Options& options, std::size_t min, std::size_t max, const char* what) {
    std::size_t n = options.positional.size();
    // With min 1, max 1 and no positionals the message is "missing " followed by what.
    if (n < min || n > max) {
        throw UsageError(std::string(n < min ? "missing " : "too many arguments; expected ") +
                         what);
    }
}

} // namespace skyreef::cli
