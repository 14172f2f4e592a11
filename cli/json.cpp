/*
 * Parses a whole JSON text by recursive descent. Reader keeps a reference to the text and a byte
 * offset, at_; each parsing method starts at at_ and leaves it just past what it consumed.
 * Document skips an optional byte order mark, reads one value and refuses anything after it, while
 * Value picks Object, Array, String, Number or a literal word from the first byte and passes the
 * depth down so nesting stays bounded. Every error goes through Fail, which turns at_ into a line
 * and column and throws JsonSyntaxError.
 */
#include "json.h"

#include "printers.h"

#include <cstdint>

namespace skyreef::cli {

namespace {

// Deep enough for any document the tool reads (info's is 3 deep), shallow
// enough that a hostile one cannot exhaust the stack.
constexpr int kMaxDepth = 64;

class Reader {
public:
    explicit Reader(const std::string& text) : text_(text) {}

    // On a text shorter than three bytes, compare sees a shorter substring and reports a
    // difference, so there is no mark to skip.
    JsonValue Document() {
        if (text_.compare(0, 3, "\xEF\xBB\xBF") == 0) {
            at_ = 3;
        }
        SkipSpace();
        JsonValue value = Value(0);
        SkipSpace();
        if (at_ < text_.size()) {
            Fail("more after the document's value");
        }
        return value;
    }

private:
    [[noreturn]] void Fail(const std::string& what) const {
        int line = 1;
        std::size_t lineStart = 0;
        for (std::size_t i = 0; i < at_ && i < text_.size(); ++i) {
            if (text_[i] == '\n') {
                ++line;
                lineStart = i + 1;
            }
        }
        throw JsonSyntaxError(what, line, static_cast<int>(at_ - lineStart) + 1);
    }

    bool AtEnd() const { return at_ >= text_.size(); }
    // Returns '\0' past the end so callers can compare without a bounds check; a NUL byte in the
    // text also reads as '\0', so callers that must tell the two apart check AtEnd as well.
    char Peek() const { return AtEnd() ? '\0' : text_[at_]; }

    void SkipSpace() {
        while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r')) {
            ++at_;
        }
    }

    void Expect(char c, const char* what) {
        if (Peek() != c || AtEnd()) {
            Fail(std::string("expected ") + what);
        }
        ++at_;
    }

    // at_ advances with each matching byte, so for "tru" the error points at the byte where the
    // 'e' should be.
    void Word(const char* word) {
        for (const char* p = word; *p; ++p, ++at_) {
            if (AtEnd() || text_[at_] != *p) {
                Fail("not a JSON value");
            }
        }
    }

    // The document's value is depth 0, so 64 nested brackets pass and a 65th fails. A value
    // starting with 'n' keeps the default kind Null once "null" matches.
    JsonValue Value(int depth) {
        if (depth >= kMaxDepth) {
            Fail("nested deeper than " + std::to_string(kMaxDepth));
        }
        JsonValue value;
        switch (Peek()) {
        case '{':
            value.kind = JsonValue::Kind::Object;
            Object(value, depth);
            break;
        case '[':
            value.kind = JsonValue::Kind::Array;
            Array(value, depth);
            break;
        case '"':
            value.kind = JsonValue::Kind::String;
            value.text = String();
            break;
        case 't':
            Word("true");
            value.kind = JsonValue::Kind::Bool;
            value.boolean = true;
            break;
        case 'f':
            Word("false");
            value.kind = JsonValue::Kind::Bool;
            break;
        case 'n':
            Word("null");
            break;
        default:
            if (Peek() == '-' || (Peek() >= '0' && Peek() <= '9')) {
                value.kind = JsonValue::Kind::Number;
                value.text = Number();
            } else {
                Fail(AtEnd() ? "the document ends where a value should be" : "not a JSON value");
            }
        }
        return value;
    }

    // Entered with at_ on the '{'. After a comma the loop demands a quoted name, so a trailing
    // comma as in {"a":1,} fails there. Each new name is compared with every member so far; on a
    // duplicate, at_ goes back to the name's opening quote so the error points at it.
    void Object(JsonValue& object, int depth) {
        ++at_; // {
        SkipSpace();
        if (Peek() == '}') {
            ++at_;
            return;
        }
        for (;;) {
            SkipSpace();
            if (Peek() != '"') {
                Fail("expected a member's name in double quotes");
            }
            const std::size_t nameAt = at_;
            std::string name = String();
            for (const auto& member : object.members) {
                if (member.first == name) {
                    at_ = nameAt;
                    Fail("\"" + name + "\" given twice in one object");
                }
            }
            SkipSpace();
            Expect(':', "':' after a member's name");
            SkipSpace();
            object.members.emplace_back(std::move(name), Value(depth + 1));
            SkipSpace();
            if (Peek() == ',') {
                ++at_;
                continue;
            }
            Expect('}', "',' or '}'");
            return;
        }
    }

    // After a comma Value is called again, so a trailing comma as in [1,] fails with "not a JSON
    // value" at the ']'.
    void Array(JsonValue& array, int depth) {
        ++at_; // [
        SkipSpace();
        if (Peek() == ']') {
            ++at_;
            return;
        }
        for (;;) {
            SkipSpace();
            array.items.push_back(Value(depth + 1));
            SkipSpace();
            if (Peek() == ',') {
                ++at_;
                continue;
            }
            Expect(']', "',' or ']'");
            return;
        }
    }

    // Takes an optional '-', then either a lone '0' or one or more digits, then an optional
    // fraction and exponent, and returns the text as written: "-0.5e+3" comes back whole, while
    // "01" fails as a leading zero.
    std::string Number() {
        const std::size_t start = at_;
        auto digits = [this] {
            const std::size_t from = at_;
            while (Peek() >= '0' && Peek() <= '9' && !AtEnd()) {
                ++at_;
            }
            return at_ - from;
        };
        if (Peek() == '-') {
            ++at_;
        }
        if (Peek() == '0') {
            ++at_;
            if (Peek() >= '0' && Peek() <= '9') {
                Fail("a number with a leading zero");
            }
        } else if (digits() == 0) {
            Fail("a '-' without digits");
        }
        if (Peek() == '.') {
            ++at_;
            if (digits() == 0) {
                Fail("no digits after a decimal point");
            }
        }
        if (Peek() == 'e' || Peek() == 'E') {
            ++at_;
            if (Peek() == '+' || Peek() == '-') {
                ++at_;
            }
            if (digits() == 0) {
                Fail("no digits in an exponent");
            }
        }
        return text_.substr(start, at_ - start);
    }

    // Reads exactly four hex digits in either case and advances past them: "00e9" gives 0xE9.
    unsigned Hex4() {
        unsigned value = 0;
        for (int k = 0; k < 4; ++k, ++at_) {
            const char c = Peek();
            int digit = -1;
            if (c >= '0' && c <= '9') {
                digit = c - '0';
            } else if (c >= 'a' && c <= 'f') {
                digit = c - 'a' + 10;
            } else if (c >= 'A' && c <= 'F') {
                digit = c - 'A' + 10;
            }
            if (digit < 0 || AtEnd()) {
                Fail("\\u needs four hex digits");
            }
            value = value * 16 + static_cast<unsigned>(digit);
        }
        return value;
    }

    // Encodes a code point in one to four bytes by range: U+00E9 becomes 0xC3 0xA9, and U+1F600
    // takes four bytes.
    static void PutUtf8(std::string& out, std::uint32_t code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    // Entered with at_ just past the backslash. For an unknown escape, at_ steps back so the error
    // points at the escape's letter.
    void Escape(std::string& out) {
        const char c = Peek();
        ++at_;
        switch (c) {
        case '"':
        case '\\':
        case '/':
            out += c;
            return;
        case 'b':
            out += '\b';
            return;
        case 'f':
            out += '\f';
            return;
        case 'n':
            out += '\n';
            return;
        case 'r':
            out += '\r';
            return;
        case 't':
            out += '\t';
            return;
        case 'u':
            break;
        default:
            --at_;
            Fail("an unknown escape");
        }
        std::uint32_t code = Hex4();
        if (code >= 0xD800 && code <= 0xDBFF && text_.compare(at_, 2, "\\u") == 0) {
            const std::size_t back = at_;
            at_ += 2;
            const std::uint32_t low = Hex4();
            if (low >= 0xDC00 && low <= 0xDFFF) {
                PutUtf8(out, 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00));
                return;
            }
            at_ = back; // a lone high surrogate; the next escape stands alone
        }
        if (code >= 0xDC80 && code <= 0xDCFF) {
            out += static_cast<char>(code - 0xDC00);
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            PutUtf8(out, 0xFFFD);
        } else {
            PutUtf8(out, code);
        }
    }

    // Entered with at_ on the opening quote. ASCII bytes are copied one at a time, and a multibyte
    // sequence is copied whole when Utf8Length gives it a nonzero length.
    std::string String() {
        ++at_; // "
        std::string out;
        for (;;) {
            if (AtEnd()) {
                Fail("a string without its closing '\"'");
            }
            const auto c = static_cast<unsigned char>(Peek());
            if (c == '"') {
                ++at_;
                return out;
            }
            if (c == '\\') {
                ++at_;
                Escape(out);
            } else if (c < 0x20) {
                Fail("a control character in a string (write it as an escape)");
            } else if (c < 0x80) {
                out += static_cast<char>(c);
                ++at_;
            } else if (const std::size_t n = Utf8Length(text_, at_); n > 0) {
                out.append(text_, at_, n);
                at_ += n;
            } else {
                Fail("a byte that is not UTF-8");
            }
        }
    }

    // Only a reference: the text must outlive the Reader.
    const std::string& text_;
    std::size_t at_ = 0;
};

} // namespace

// The temporary Reader lives until the end of the full expression, so it never outlives text.
JsonValue ParseJson(const std::string& text) {
    return Reader(text).Document();
}

} // namespace skyreef::cli
