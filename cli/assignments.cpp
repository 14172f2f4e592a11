/*
 * Turns set's command-line assignments and info --json documents into lists of Assignment values,
 * each tagged with the text or JSON path it came from. ParseAssignments splits each text into
 * key=value fields with SplitAssignment, picks a form by the exact keys in order through HasKeys,
 * and reads numbers with ParseDecimal and hex codes with CodeOf through ParseCode. DocumentReader
 * walks an already parsed JsonValue the same way, collecting into its own vector and putting the
 * document's name before every message. Both paths end in RefuseTwice, so no list they return
 * holds one ValueId twice, and every failure is raised as a UsageError.
 */
#include "assignments.h"

#include "json.h"
#include "options.h"
#include "printers.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <utility>

namespace skyreef::cli {

namespace {

// Only plain decimal digits count: no sign, no spaces, no decimal point. At most nine digits are
// allowed, so std::stoi cannot overflow an int (999999999 fits). An empty text is refused.
bool AllDigits(const std::string& text) {
    return !text.empty() && text.size() <= 9 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Text that is not all digits becomes -1, which lies below every low bound passed here (0 or 1).
// So it gets the same range message as an out-of-range number. For example, "300" or "x" for lives
// both give "lives must be a number from 0 to 255 in '...'".
int ParseDecimal(const std::string& text, int low, int high, const std::string& what,
                 const std::string& assignment) {
    const int value = AllDigits(text) ? std::stoi(text) : -1;
    if (value < low || value > high) {
        throw UsageError(what + " must be a number from " + std::to_string(low) + " to " +
                         std::to_string(high) + " in '" + assignment + "'");
    }
    return value;
}

// Wraps CodeOf and turns its empty result into a UsageError. The upper bound is printed with Hex2,
// so the message matches the hex form the user typed.
std::uint8_t ParseCode(const std::string& text, int high, const std::string& assignment) {
    const auto code = CodeOf(text, high);
    if (!code) {
        throw UsageError("code must be hex from 00 to " + Hex2(static_cast<std::uint8_t>(high)) +
                         " in '" + assignment + "'");
    }
    return *code;
}

/// Splits "a=1:b=2" into its key/value pairs, in order.
std::vector<std::pair<std::string, std::string>> SplitAssignment(const std::string& text) {
    // Each colon-separated field must hold an '='. The key is what comes before the first '=', so
    // "code=a=b" gives the key "code" and the value "a=b". A field without '=', including the
    // empty one a trailing ':' leaves, throws away every pair and returns an empty list, which
    // then matches none of ParseAssignments' forms.
    std::vector<std::pair<std::string, std::string>> fields;
    std::size_t start = 0;
    for (;;) {
        std::size_t colon = text.find(':', start);
        // When no colon is left, npos as the length takes the rest of the text.
        std::string field = text.substr(start, colon == std::string::npos ? colon : colon - start);
        std::size_t eq = field.find('=');
        if (eq == std::string::npos) {
            return {};
        }
        fields.emplace_back(field.substr(0, eq), field.substr(eq + 1));
        if (colon == std::string::npos) {
            return fields;
        }
        start = colon + 1;
    }
}

// Keys must match exactly in number and order. So "slot=1:level=2:code=00" or a repeated key
// matches no form. An empty list never matches any key list passed here, since each one has at
// least one key.
bool HasKeys(const std::vector<std::pair<std::string, std::string>>& fields,
             std::initializer_list<const char*> keys) {
    if (fields.size() != keys.size()) {
        return false;
    }
    auto key = keys.begin();
    for (const auto& field : fields) {
        if (field.first != *key++) {
            return false;
        }
    }
    return true;
}

/// A whole strip, slot 1 first: "09,0E,13,01,06,0B,10,15".
void AddStrip(std::vector<Assignment>& assignments, int level, const std::string& codes,
              const std::string& text) {
    // Splits on every comma and keeps empty items. A wrong count is caught just below. An empty
    // item inside a strip of the right length, as in "09,,0E,...", is refused by ParseCode.
    std::vector<std::string> items;
    for (std::size_t start = 0;;) {
        const std::size_t comma = codes.find(',', start);
        items.push_back(codes.substr(start, comma == std::string::npos ? comma : comma - start));
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    if (items.size() != StripLength) {
        throw UsageError("codes must be " + std::to_string(StripLength) +
                         " codes separated by commas, slot 1 first, in '" + text + "'");
    }
    // Item slot-1 goes to slot slot. Every tile of the strip keeps the whole assignment text as
    // its source, so a duplicate message quotes the whole strip.
    for (int slot = 1; slot <= StripLength; ++slot) {
        assignments.push_back(
            {ValueId::Tile(level, slot), ParseCode(items[slot - 1], 0xFF, text), text});
    }
}

/// Two values for one byte: which one was meant cannot be told.
void RefuseTwice(const std::vector<Assignment>& assignments) {
    // Compares each assignment with every earlier one and throws at the first match, with the
    // earlier source named first. For example, 'lives=3' followed by 'lives=3' is refused too:
    // equal values still count as given twice.
    for (std::size_t i = 0; i < assignments.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (assignments[j].id == assignments[i].id) {
                throw UsageError(NameOf(assignments[i].id) + " given twice ('" +
                                 assignments[j].source + "' and '" + assignments[i].source + "')");
            }
        }
    }
}

// ---- info --json documents ----

/// A value as a message shows what it found: short, and always one line.
std::string Found(const JsonValue& value) {
    // Numbers and quoted strings are cut to their first 24 characters plus "...". Strings are
    // quoted with JsonString before the cut, so the 24 characters include the quotes and any
    // escapes. An array is shown by its item count only.
    switch (value.kind) {
    case JsonValue::Kind::Null:
        return "null";
    case JsonValue::Kind::Bool:
        return value.boolean ? "true" : "false";
    case JsonValue::Kind::Number:
        return value.text.size() <= 24 ? value.text : value.text.substr(0, 24) + "...";
    case JsonValue::Kind::String: {
        const std::string quoted = JsonString(value.text);
        return quoted.size() <= 24 ? quoted : quoted.substr(0, 24) + "...";
    }
    case JsonValue::Kind::Array:
        return "an array of " + std::to_string(value.items.size());
    case JsonValue::Kind::Object:
        return "an object";
    }
    // Reached only for a kind the switch does not list; it gives an empty text.
    return {};
}

// Read moves assignments_ out at its end, so one reader serves one document.
class DocumentReader {
public:
    explicit DocumentReader(std::string name) : name_(std::move(name)) {}

    // Walks the root object's members in their order. lives and rolls become single values, and
    // levels and palette go to their own readers. rom, original and image, which info --json also
    // prints, are passed over.
    std::vector<Assignment> Read(const JsonValue& root) {
        if (root.kind != JsonValue::Kind::Object) {
            Refuse("",
                   "the document must be one object, as info --json prints, not " + Found(root));
        }
        for (const auto& [key, value] : root.members) {
            if (key == "lives" || key == "rolls") {
                const ValueId id = key == "lives" ? ValueId::Lives() : ValueId::Rolls();
                assignments_.push_back(
                    {id, static_cast<std::uint8_t>(Whole(value, key, 0, 255)), key});
            } else if (key == "levels") {
                Levels(value);
            } else if (key == "palette") {
                Palette(value);
            } else if (key != "rom" && key != "original" && key != "image") {
                // A misspelt field would otherwise change nothing without a word.
                Refuse(key, "unknown field (the values are lives, rolls, levels and palette)");
            }
        }
        // Duplicates, such as a level listed twice, are checked only after every field is read.
        // RefuseTwice's message is rethrown through Refuse so that it too starts with the
        // document's name.
        try {
            RefuseTwice(assignments_);
        } catch (const UsageError& e) {
            Refuse("", e.what());
        }
        return std::move(assignments_);
    }

private:
    // Every document error goes through here, as 'name: field: why', or 'name: why' when field is
    // empty, as for a root that is not an object.
    [[noreturn]] void Refuse(const std::string& field, const std::string& why) const {
        throw UsageError(name_ + ": " + (field.empty() ? "" : field + ": ") + why);
    }

    // Accepts only a JSON number whose text is plain digits. So 3.0, -1, 1e2 and the string "3"
    // all become -1 and are refused, with what was found quoted through Found.
    int Whole(const JsonValue& value, const std::string& field, int low, int high) const {
        const int number = value.kind == JsonValue::Kind::Number && AllDigits(value.text)
                               ? std::stoi(value.text)
                               : -1;
        if (number < low || number > high) {
            Refuse(field, "must be a whole number from " + std::to_string(low) + " to " +
                              std::to_string(high) + ", not " + Found(value));
        }
        return number;
    }

    // Only a JSON string is read as a code, through CodeOf. So the number 15 is refused, while
    // "0F", "F" and "0x0F" are accepted.
    std::uint8_t Code(const JsonValue& value, const std::string& field, int high) const {
        const auto code =
            value.kind == JsonValue::Kind::String ? CodeOf(value.text, high) : std::nullopt;
        if (!code) {
            Refuse(field, "must be a code from \"00\" to \"" +
                              Hex2(static_cast<std::uint8_t>(high)) + "\", not " + Found(value));
        }
        return *code;
    }

    // Each entry must be an object holding exactly level and slots, in either order. Any other key
    // is refused with its path, for example levels[2].name.
    void Levels(const JsonValue& levels) {
        if (levels.kind != JsonValue::Kind::Array) {
            Refuse("levels", "must be an array of levels, not " + Found(levels));
        }
        for (std::size_t i = 0; i < levels.items.size(); ++i) {
            const JsonValue& entry = levels.items[i];
            const std::string field = "levels[" + std::to_string(i) + "]";
            if (entry.kind != JsonValue::Kind::Object) {
                Refuse(field,
                       "must be an object with \"level\" and \"slots\", not " + Found(entry));
            }
            const JsonValue* number = nullptr;
            const JsonValue* slots = nullptr;
            for (const auto& [key, value] : entry.members) {
                if (key == "level") {
                    number = &value;
                } else if (key == "slots") {
                    slots = &value;
                } else {
                    Refuse(field + "." + key, "unknown field (a level has level and slots)");
                }
            }
            if (!number || !slots) {
                // Names whichever member is missing. When both are missing, level is the one
                // named.
                Refuse(field, std::string("has no \"") + (number ? "slots" : "level") + "\"");
            }
            // The level's range is checked only once both members are found, under a path such as
            // levels[0].level.
            const int level = Whole(*number, field + ".level", 1, LevelCount);
            // slots must be exactly StripLength codes. Each code's path counts from 0, so
            // levels[0].slots[7] is slot 8, while ValueId::Tile counts slots from 1.
            if (slots->kind != JsonValue::Kind::Array || slots->items.size() != StripLength) {
                Refuse(field + ".slots", "must be an array of " + std::to_string(StripLength) +
                                             " codes, slot 1 first, not " + Found(*slots));
            }
            for (int slot = 1; slot <= StripLength; ++slot) {
                const std::string at = field + ".slots[" + std::to_string(slot - 1) + "]";
                assignments_.push_back(
                    {ValueId::Tile(level, slot), Code(slots->items[slot - 1], at, 0xFF), at});
            }
        }
    }

    // The whole palette must be given at once, exactly PaletteLength codes. Unlike the palette=
    // assignment, which stops at 3F, any byte up to FF is taken here, leaving the narrower check
    // to RequireWritable.
    void Palette(const JsonValue& palette) {
        if (palette.kind != JsonValue::Kind::Array || palette.items.size() != PaletteLength) {
            Refuse("palette", "must be an array of " + std::to_string(PaletteLength) +
                                  " codes, entry 1 first, not " + Found(palette));
        }
        for (int entry = 1; entry <= PaletteLength; ++entry) {
            const std::string at = "palette[" + std::to_string(entry - 1) + "]";
            assignments_.push_back(
                {ValueId::Colour(entry), Code(palette.items[entry - 1], at, 0xFF), at});
        }
    }

    // Put before every message, so the user can tell which document was refused.
    std::string name_;
    // Collects values from Read, Levels and Palette in document order until Read returns them.
    std::vector<Assignment> assignments_;
};

} // namespace

// A 0x or 0X prefix is stripped only when more characters follow, so "0x" alone stays and fails
// the hex test on 'x'. Then one or two hex digits are required, so "" and "100" give nothing. For
// example, "0x3f" becomes "3f", which is 63, returned when high is at least 63.
std::optional<std::uint8_t> CodeOf(const std::string& text, int high) {
    std::string digits = text;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits.erase(0, 2);
    }
    const bool hex = !digits.empty() && digits.size() <= 2 &&
                     std::all_of(digits.begin(), digits.end(), [](char c) {
                         return std::isxdigit(static_cast<unsigned char>(c)) != 0;
                     });
    if (!hex) {
        return std::nullopt;
    }
    // std::stoi cannot fail here: the text is one or two hex digits, at most 255.
    const int value = std::stoi(digits, nullptr, 16);
    if (value > high) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(value);
}

// Each text must match one form exactly by its keys in order, so the fields are then used by
// position. The palette form limits its code to 3F, while tile codes take any byte.
std::vector<Assignment> ParseAssignments(const std::vector<std::string>& texts) {
    std::vector<Assignment> assignments;
    for (const std::string& text : texts) {
        auto fields = SplitAssignment(text);
        if (HasKeys(fields, {"lives"})) {
            assignments.push_back(
                {ValueId::Lives(),
                 static_cast<std::uint8_t>(ParseDecimal(fields[0].second, 0, 255, "lives", text)),
                 text});
        } else if (HasKeys(fields, {"rolls"})) {
            assignments.push_back(
                {ValueId::Rolls(),
                 static_cast<std::uint8_t>(ParseDecimal(fields[0].second, 0, 255, "rolls", text)),
                 text});
        } else if (HasKeys(fields, {"level", "slot", "code"})) {
            assignments.push_back(
                {ValueId::Tile(ParseDecimal(fields[0].second, 1, LevelCount, "level", text),
                               ParseDecimal(fields[1].second, 1, StripLength, "slot", text)),
                 ParseCode(fields[2].second, 0xFF, text), text});
        } else if (HasKeys(fields, {"level", "codes"})) {
            // A whole strip adds StripLength assignments that share this text as their source.
            AddStrip(assignments, ParseDecimal(fields[0].second, 1, LevelCount, "level", text),
                     fields[1].second, text);
        } else if (HasKeys(fields, {"palette", "code"})) {
            assignments.push_back({ValueId::Colour(ParseDecimal(fields[0].second, 1, PaletteLength,
                                                                "palette entry", text)),
                                   ParseCode(fields[1].second, 0x3F, text), text});
        } else {
            throw UsageError("cannot read '" + text +
                             "' (expected lives=N, rolls=N, level=L:slot=K:code=XX, "
                             "level=L:codes=XX,...x8 or palette=I:code=XX)");
        }
    }
    // Duplicates across different texts are caught here, including a tile set both by a slot=
    // assignment and by a codes= strip.
    RefuseTwice(assignments);
    return assignments;
}

// Only palette values are checked. A code above 3F, which AssignmentsFromJson lets through, is
// refused here with its JSON path as the source, for example "doc.json: palette[3]: ...".
void RequireWritable(const Assignment& assignment, const std::string& name) {
    if (assignment.id.kind == ValueId::Kind::Colour && assignment.value > 0x3F) {
        throw UsageError(name + ": " + assignment.source +
                         ": must be a code from \"00\" to \"3F\", not \"" + Hex2(assignment.value) +
                         "\"");
    }
}

// A syntax error becomes a UsageError that starts with name and "not JSON". Everything after
// parsing is DocumentReader's.
std::vector<Assignment> AssignmentsFromJson(const std::string& text, const std::string& name) {
    JsonValue root;
    try {
        root = ParseJson(text);
    } catch (const JsonSyntaxError& e) {
        throw UsageError(name + ": not JSON: " + e.what());
    }
    return DocumentReader(name).Read(root);
}

} // namespace skyreef::cli
