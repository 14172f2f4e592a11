#pragma once

#include <cstdint>
#include <vector>

namespace patchtest {

using Bytes = std::vector<std::uint8_t>;

/// CRC-32 bit by bit, as the formats define it, over the first size bytes.
std::uint32_t BitwiseCrc32(const Bytes& data, std::size_t size);

struct IpsStats {
    int records = 0;
    int runRecords = 0;
    bool truncates = false;
};

/// Decodes an IPS patch; fails the running test on anything the format
/// does not allow.
Bytes DecodeIps(const Bytes& source, const Bytes& patch, IpsStats* stats = nullptr);
struct BpsStats {
    int actions[4] = {};             // SourceRead, TargetRead, SourceCopy, TargetCopy
    int overlappingTargetCopies = 0; // reading bytes the same copy writes
    int sourceCopiesToEnd = 0;       // reading up to the source's last byte
};

/// Decodes a BPS patch, checking its three CRCs; fails the running test on
/// anything the format does not allow.
Bytes DecodeBps(const Bytes& source, const Bytes& patch, BpsStats* stats = nullptr);

} // namespace patchtest
