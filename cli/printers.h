#pragma once

#include "backup.h"
#include "patchexport.h"
#include "romidentity.h"
#include "romvalues.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>

namespace skyreef::cli {

/// A code as two hex digits; "--" for a palette entry with none.
std::string Hex2(std::uint8_t value);
std::string Hex2(const Value& value);

/// The length of the well-formed UTF-8 sequence at text[i], or 0: no
/// overlong forms, no surrogates, nothing past U+10FFFF.
std::size_t Utf8Length(const std::string& text, std::size_t i);

/// text as a JSON string. Bytes that are not UTF-8 (a file name may hold
/// any) become \udcXX, the escape that lets a reader get the byte back.
std::string JsonString(const std::string& text);

/// "WHAT: BEFORE -> AFTER"
void PrintChange(std::ostream& out, const std::string& what, const std::string& before,
                 const std::string& after);

/// What the tool calls a value: "level 3 slot 1", "palette 5", "lives".
std::string NameOf(ValueId id);
/// A value as the tool prints it: codes in hex, numbers in decimal.
std::string TextOf(ValueId id, const Value& value);

/// info's two forms, with what stands at the clean original's path and
/// what the image is.
void PrintInfoText(const std::string& path, OriginalState original, const RomValues& values,
                   const RomIdentity& identity, std::ostream& out);
void PrintInfoJson(const std::string& path, OriginalState original, const RomValues& values,
                   const RomIdentity& identity, std::ostream& out);

/// What putting right an interrupted patch export did, as a line for
/// standard error; nothing when there was none.
void PrintRecovery(const PatchRecovery& recovery, std::ostream& err);

} // namespace skyreef::cli
