#pragma once

#include <string>
#include <vector>

namespace skyreef::bench {

/// A plain-text table: sections with a heading, rows of cells, columns as
/// wide as their widest cell. The first column is left-aligned, the others
/// right-aligned.
class Table {
public:
    void Section(const std::string& heading, std::vector<std::string> columns = {});
    void Row(std::vector<std::string> cells);
    std::string Render() const;

private:
    struct Block {
        std::string heading;
        std::vector<std::string> columns;
        std::vector<std::vector<std::string>> rows;
    };
    std::vector<Block> blocks_;
};

/// printf-style formatting into a std::string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// "meets" or "MISSES", for a figure checked against its target.
inline std::string Verdict(bool meets) {
    return meets ? "meets" : "MISSES";
}

} // namespace skyreef::bench
