#pragma once

#include <cstdint>
#include <vector>

namespace skyreef::bps {

using Bytes = std::vector<std::uint8_t>;

enum Action { SourceRead = 0, TargetRead = 1, SourceCopy = 2, TargetCopy = 3 };

/// The format's variable-length number: 7 bits a byte, the last one flagged.
void AppendNumber(Bytes& out, std::uint64_t value);
std::size_t NumberSize(std::uint64_t value);

/// Appends the actions turning source into target with all four kinds:
/// copies from anywhere in the source or the target written so far, found
/// by hashing short windows and extended both ways. Moved blocks, inserted
/// and deleted ranges and long runs come out as a few actions each.
void AppendDeltaActions(const Bytes& source, const Bytes& target, Bytes& out);

} // namespace skyreef::bps
