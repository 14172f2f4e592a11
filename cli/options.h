#pragma once

#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace skyreef::cli {

/// The command line is wrong: exit 2, nothing written.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// A command that failed for a reason its message tells whole.
class CommandError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// A command's arguments once its options are taken out.
struct Options {
    std::vector<std::string> positional;
    std::map<std::string, std::string> values;
    std::set<std::string> flags;

    bool Has(const std::string& flag) const { return flags.count(flag) != 0; }
    std::optional<std::string> Value(const std::string& name) const {
        auto it = values.find(name);
        return it == values.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
};

/// True when an argument from `from` on, before "--", asks for help.
bool AsksForHelp(const std::vector<std::string>& args, std::size_t from);

/// Takes the flags and the options with a value ("--x V" or "--x=V") out of
/// args from `from` on; "--" ends the options. Raises UsageError.
Options ParseOptions(const std::vector<std::string>& args, std::size_t from,
                     const std::vector<std::string>& flagNames,
                     const std::vector<std::string>& valueNames);

/// Raises UsageError unless there are min..max positional arguments.
void RequirePositional(const Options& options, std::size_t min, std::size_t max, const char* what);

} // namespace skyreef::cli
