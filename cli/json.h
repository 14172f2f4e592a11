#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// A small, strict JSON reader for the documents the tool takes back (what
// info --json prints, edited by a script): no extensions, nothing guessed.
namespace skyreef::cli {

/// One JSON value. Numbers keep their text as written, so a caller decides
/// what it accepts (a whole number, its range) without rounding.
struct JsonValue {
    enum class Kind { Null, Bool, Number, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    /// A string's content in UTF-8, or a number as written.
    std::string text;
    std::vector<JsonValue> items;
    /// An object's members in the document's order; no name twice.
    std::vector<std::pair<std::string, JsonValue>> members;
};

/// A document that is not JSON: what is wrong, and where (1-based line and
/// column, the column counted in bytes).
class JsonSyntaxError : public std::runtime_error {
public:
    JsonSyntaxError(const std::string& what, int line, int column)
        : std::runtime_error("line " + std::to_string(line) + ", column " + std::to_string(column) +
                             ": " + what) {}
};

/// Reads a whole document: one value, white space around it, an optional
/// UTF-8 byte order mark before it. Refuses what RFC 8259 does not allow
/// (comments, trailing commas, single quotes, leading zeros, control
/// characters in strings, bytes that are not UTF-8), an object that names
/// a member twice, and nesting deeper than 64. A lone surrogate escape is
/// taken, as the tool writes one for a byte of a file name that is not
/// UTF-8: \udc80 .. \udcff give that byte back, any other U+FFFD.
JsonValue ParseJson(const std::string& text);

} // namespace skyreef::cli
