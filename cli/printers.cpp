/*
 * Turns the tool's data into output text: hex codes, JSON strings, change lines, the info command
 * in text and JSON form, and notices about interrupted patch exports. JsonString relies on
 * Utf8Length to copy well-formed multi-byte UTF-8 unchanged and escape every other byte. Both info
 * printers read the same RomValues and RomIdentity; the JSON form prints null for the image fields
 * that only an iNES header gives.
 */
#include "printers.h"

#include "tilecodes.h"

#include <cstdio>
#include <ostream>

namespace skyreef::cli {

// The lead byte sets the length; C0, C1, F5 to FF and bare continuation bytes give 0. Four lead
// bytes narrow the second byte: E0 needs A0..BF and F0 needs 90..BF (no overlong forms), ED needs
// 80..9F (no surrogates), F4 needs 80..8F (nothing past U+10FFFF). For example ED A0 80 fails,
// since A0 is above 9F.
std::size_t Utf8Length(const std::string& text, std::size_t i) {
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = at(i);
    std::size_t n;
    unsigned char low = 0x80, high = 0xBF; // the allowed second byte
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        low = c == 0xE0 ? 0xA0 : 0x80;
        high = c == 0xED ? 0x9F : 0xBF;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        low = c == 0xF0 ? 0x90 : 0x80;
        high = c == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The length is checked against the text before any continuation byte is read.
    if (i + n > text.size() || at(i + 1) < low || at(i + 1) > high) {
        return 0;
    }
    // The third and fourth bytes, when there are any, take the full continuation range.
    for (std::size_t k = 2; k < n; ++k) {
        if (at(i + k) < 0x80 || at(i + k) > 0xBF) {
            return 0;
        }
    }
    return n;
}

std::string Hex2(std::uint8_t value) {
    return TileCodeText(value);
}

std::string Hex2(const Value& value) {
    return value ? Hex2(*value) : "--";
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        char buf[8];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += text[i++];
        } else if (c < 0x20) {
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
            ++i;
        } else if (c < 0x80) {
            out += text[i++];
        } else if (std::size_t n = Utf8Length(text, i); n > 0) {
            out.append(text, i, n);
            i += n;
        } else {
            std::snprintf(buf, sizeof buf, "\\udc%02x", c);
            out += buf;
            ++i;
        }
    }
    return out + "\"";
}

void PrintChange(std::ostream& out, const std::string& what, const std::string& before,
                 const std::string& after) {
    out << what << ": " << before << " -> " << after << "\n";
}

// A kind outside the listed ones gives an empty name.
std::string NameOf(ValueId id) {
    switch (id.kind) {
    case ValueId::Kind::Tile:
        return RegionOf(id).name + " slot " + std::to_string(id.index);
    case ValueId::Kind::Colour:
        return RegionOf(id).name + " " + std::to_string(id.index);
    case ValueId::Kind::Lives:
    case ValueId::Kind::Rolls:
        return RegionOf(id).name;
    }
    return {};
}

std::string TextOf(ValueId id, const Value& value) {
    // Lives and rolls print in decimal; when either has no value it falls to Hex2 and prints "--".
    const bool number = id.kind == ValueId::Kind::Lives || id.kind == ValueId::Kind::Rolls;
    return number && value ? std::to_string(*value) : Hex2(value);
}

void PrintInfoText(const std::string& path, OriginalState original, const RomValues& values,
                   const RomIdentity& identity, std::ostream& out) {
    out << "ROM: " << path << "\n";
    out << "Original: ";
    switch (original) {
    case OriginalState::Kept:
        out << OriginalPath(path);
        break;
    case OriginalState::None:
        out << "none yet (set makes it)";
        break;
    case OriginalState::Blocked:
        out << "none (" << OriginalPath(path) << " is not a file; it is left alone)";
        break;
    }
    out << "\n";
    // int{} makes the counts print as numbers even when they are held in a character type.
    out << "Lives: " << int{values.lives} << "\n";
    out << "Rolls: " << int{values.rolls} << "\n";
    out << "Levels (slot 1, the bottom tile, to slot 8):\n";
    for (int level = 1; level <= LevelCount; ++level) {
        // Levels below 10 get a leading space so the colons line up.
        out << "  Level " << (level < 10 ? " " : "") << level << ":";
        for (std::uint8_t code : values.strips[level - 1]) {
            out << " " << Hex2(code);
        }
        out << "\n";
    }
    out << "Palette (entries 1 to 64):\n";
    // Sixteen entries a line; row 2, for example, is labelled "33-48" and prints entries 33 to 48.
    for (int row = 0; row < PaletteLength / 16; ++row) {
        int first = row * 16 + 1;
        out << "  " << (first < 10 ? " " : "") << first << "-" << first + 15 << ":";
        for (int i = first; i < first + 16; ++i) {
            out << " " << Hex2(values.palette[i - 1]);
        }
        out << "\n";
    }
    const RomIdentity& id = identity;
    out << "Image: " << id.size << " bytes, "
        << (id.GameLayout() ? "laid out as the game" : "not laid out as the game") << "\n";
    out << "Header: ";
    switch (id.header) {
    case RomIdentity::Header::None:
        out << "none (no iNES header)";
        break;
    case RomIdentity::Header::Short:
        out << "cut short (" << id.headerBytes << " of " << InesHeaderSize << " bytes)";
        break;
    case RomIdentity::Header::Ines:
        out << "iNES, PRG " << id.prgBanks << " x 16 KiB (" << id.PrgSize() << " bytes), CHR "
            << id.chrBanks << " x 8 KiB (" << id.ChrSize() << " bytes), mapper " << id.mapper
            << ", " << (id.trainer ? "a trainer" : "no trainer");
        break;
    }
    out << "\n";
    // With an iNES header the CRC is said to leave the header out; otherwise it is said to cover
    // the whole file.
    out << "CRC-32 "
        << (id.header == RomIdentity::Header::Ines ? "without the header" : "of the file") << ": "
        << Crc32Text(id.crc32) << "\n";
}

void PrintInfoJson(const std::string& path, OriginalState original, const RomValues& values,
                   const RomIdentity& identity, std::ostream& out) {
    out << "{\n  \"rom\": " << JsonString(path) << ",\n";
    // Only a kept original gives a path; None and Blocked both print null.
    out << "  \"original\": "
        << (original == OriginalState::Kept ? JsonString(OriginalPath(path)) : "null") << ",\n";
    out << "  \"lives\": " << int{values.lives} << ",\n";
    out << "  \"rolls\": " << int{values.rolls} << ",\n";
    out << "  \"levels\": [\n";
    for (int level = 1; level <= LevelCount; ++level) {
        out << "    {\"level\": " << level << ", \"slots\": [";
        for (int slot = 1; slot <= StripLength; ++slot) {
            out << (slot > 1 ? ", " : "") << "\"" << Hex2(values.strips[level - 1][slot - 1])
                << "\"";
        }
        out << "]}" << (level < LevelCount ? "," : "") << "\n";
    }
    out << "  ],\n  \"palette\": [";
    for (int i = 0; i < PaletteLength; ++i) {
        out << (i > 0 ? ", " : "") << "\"" << Hex2(values.palette[i]) << "\"";
    }
    out << "],\n";
    const RomIdentity& id = identity;
    const bool ines = id.header == RomIdentity::Header::Ines;
    // Writes the value unquoted, as a JSON number or boolean, or null when the image has no full
    // iNES header.
    auto field = [&](const char* name, const std::string& value) {
        out << "\"" << name << "\": " << (ines ? value : "null");
    };
    // The header is "iNES", "short" for a cut-short one, or null for none.
    out << "  \"image\": {\"size\": " << id.size << ", \"header\": "
        << (ines                                      ? "\"iNES\""
            : id.header == RomIdentity::Header::Short ? "\"short\""
                                                      : "null")
        << ", ";
    field("prg_banks", std::to_string(id.prgBanks));
    out << ", ";
    field("prg_size", std::to_string(id.PrgSize()));
    out << ", ";
    field("chr_banks", std::to_string(id.chrBanks));
    out << ", ";
    field("chr_size", std::to_string(id.ChrSize()));
    out << ", ";
    field("mapper", std::to_string(id.mapper));
    out << ", ";
    field("trainer", id.trainer ? "true" : "false");
    // An empty notice prints as null rather than as an empty string.
    const std::string notice = ImageNotice(id, path);
    out << ", \"crc32\": \"" << Crc32Text(id.crc32)
        << "\", \"game_layout\": " << (id.GameLayout() ? "true" : "false")
        << ", \"warning\": " << (notice.empty() ? "null" : JsonString(notice)) << "}\n}\n";
}

void PrintRecovery(const PatchRecovery& recovery, std::ostream& err) {
    // Joins the outputs with ", ", leaving no separator before the first.
    std::string outputs;
    for (const std::string& output : recovery.outputs) {
        outputs += (outputs.empty() ? "" : ", ") + output;
    }
    // None prints nothing; LeftAlone names the record file instead of the outputs.
    switch (recovery.outcome) {
    case PatchRecovery::Outcome::None:
        return;
    case PatchRecovery::Outcome::Finished:
        err << "skyreef-cli: an interrupted patch command was finished: " << outputs << "\n";
        return;
    case PatchRecovery::Outcome::TakenBack:
        err << "skyreef-cli: an interrupted patch command was taken back; these were left as "
               "they were: "
            << outputs << "\n";
        return;
    case PatchRecovery::Outcome::Unfinishable:
        err << "skyreef-cli: an interrupted patch command could not be finished (its new files "
               "are gone); some of these may be old: "
            << outputs << "\n";
        return;
    case PatchRecovery::Outcome::LeftAlone:
        err << "skyreef-cli: " << recovery.record
            << " is not this editor's record of unfinished patches; it is left alone\n";
        return;
    }
}

} // namespace skyreef::cli
