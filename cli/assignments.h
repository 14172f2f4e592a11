#pragma once

#include "romvalues.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What set is told to write, read from its command line or from an
// info --json document: text in, values of the document out.
namespace skyreef::cli {

/// One value to set, and where the command was given it (an assignment's
/// text, or a document's field), for the messages about it.
struct Assignment {
    ValueId id;
    std::uint8_t value;
    std::string source;
};

/// A code as set takes it: one or two hex digits, with or without "0x"
/// ("A", "0A", "0x0A", "0X0a"), at most high; none otherwise.
std::optional<std::uint8_t> CodeOf(const std::string& text, int high);

/// The values of set's assignments ("lives=N", "rolls=N",
/// "level=L:slot=K:code=XX", "level=L:codes=XX,...x8", "palette=I:code=XX"),
/// in order. Raises UsageError for one it cannot read or a value given twice.
std::vector<Assignment> ParseAssignments(const std::vector<std::string>& texts);

/// The values an info --json document gives (lives, rolls, levels, palette;
/// the image's identity is passed over). Raises UsageError naming the field
/// ("levels[2].slots[5]", 0-based as a JSON path counts) or, for a document
/// that is not JSON, the line and column; the message starts with name.
/// A palette code may be any byte here: an image may hold one above 3F,
/// and a document that keeps it must go back unrefused (see
/// RequireWritable).
std::vector<Assignment> AssignmentsFromJson(const std::string& text, const std::string& name);

/// Raises the UsageError for a document's value that would be written but
/// is out of its range (a palette code above 3F), naming its field; the
/// message starts with name.
void RequireWritable(const Assignment& assignment, const std::string& name);

} // namespace skyreef::cli
