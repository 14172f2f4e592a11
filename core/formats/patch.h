#pragma once

#include "ioerror.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace skyreef {

using Bytes = std::vector<std::uint8_t>;

// A patch that cannot be made or applied raises IoError with the code
// iocode::BadPatch; its message says why.

/// IPS offsets are three bytes: no file over 16 MiB can be described.
inline constexpr std::size_t IpsMaxFileSize = 0x1000000;
/// The offset whose three bytes read "EOF"; a record may not start there.
inline constexpr std::size_t IpsEofOffset = 0x454F46;
inline constexpr std::size_t IpsMaxRecordLength = 0xFFFF;

/// CRC-32 (IEEE, reflected), continuing from crc.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0);
inline std::uint32_t Crc32(const Bytes& data) {
    return Crc32(data.data(), data.size());
}

/// An IPS patch turning source into target. A shorter target is expressed
/// with the truncation extension: three big-endian bytes of the target
/// length after "EOF".
Bytes CreateIps(const Bytes& source, const Bytes& target);
/// A BPS patch turning source into target: the smaller of the two below.
Bytes CreateBps(const Bytes& source, const Bytes& target);
/// SourceRead and TargetRead only, in target order: the smallest for bytes
/// changed in place.
Bytes CreateBpsLinear(const Bytes& source, const Bytes& target);
/// All four actions, with copies from anywhere in the source and in the
/// target written so far: moved blocks, insertions, deletions and runs.
Bytes CreateBpsDelta(const Bytes& source, const Bytes& target);

enum class PatchKind { Unknown, Ips, Bps };
PatchKind DetectPatch(const Bytes& patch);

/// A truncation length after "EOF" only ever shortens the result.
Bytes ApplyIps(const Bytes& source, const Bytes& patch);
/// Checks the patch's own CRC first, then the declared sizes (at most
/// sizeLimit bytes each, so a damaged patch cannot claim gigabytes), the
/// source size and CRC, and the target CRC after; any mismatch raises
/// IoError (iocode::BadPatch).
Bytes ApplyBps(const Bytes& source, const Bytes& patch, std::uint64_t sizeLimit);
/// Applies an IPS or BPS patch, told apart by its first bytes.
Bytes ApplyPatch(const Bytes& source, const Bytes& patch, std::uint64_t sizeLimit);

} // namespace skyreef
