// Readers of IPS and BPS patches written from the formats alone, apart
// from the program's own, to check the patches it writes.
#include "patchdecoders.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace patchtest {

// The IPS end marker takes the place of a record's 3-byte offset. A real record can therefore
// never start at this offset.
constexpr std::size_t kEofOffset = 0x454F46;

// Processes each byte low bit first in the reflected form, shifting right and applying the
// polynomial whenever the bit shifted out is 1. The register starts at all ones and is inverted at
// the end.
std::uint32_t BitwiseCrc32(const Bytes& data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ ((crc & 1) ? 0xEDB88320u : 0);
        }
    }
    return ~crc;
}

/// Decodes an IPS patch; fails the test on anything the format does not allow.
Bytes DecodeIps(const Bytes& source, const Bytes& patch, IpsStats* stats) {
    IpsStats local;
    // Callers that pass no stats pointer still get the counters updated, into a local copy that is
    // thrown away.
    IpsStats& s = stats ? *stats : local;
    EXPECT_GE(patch.size(), 8u);
    EXPECT_EQ(std::string(patch.begin(), patch.begin() + 5), "PATCH");
    Bytes out = source;
    std::size_t pos = 5;
    // Reads n bytes big-endian from pos, for example bytes 01 02 03 with n=3 give 0x010203. If the
    // patch ends first, it fails the test and yields 0, so decoding continues without reading past
    // the end.
    auto take = [&](int n) {
        std::size_t v = 0;
        for (int k = 0; k < n; ++k) {
            if (pos >= patch.size()) {
                ADD_FAILURE() << "IPS patch ends early";
                return std::size_t{0};
            }
            v = (v << 8) | patch[pos++];
        }
        return v;
    };
    while (pos < patch.size()) {
        std::size_t offset = take(3);
        // The end marker has to be checked before a size is taken, because it has no size field.
        if (offset == kEofOffset) {
            std::size_t rest = patch.size() - pos;
            // Exactly three more bytes after the marker form the truncation length. Any other
            // non-zero remainder means bytes follow the end and fails the test.
            if (rest == 3) {
                // The length cuts the file; it never pads it.
                out.resize(std::min(out.size(), take(3)));
                s.truncates = true;
            } else {
                EXPECT_EQ(rest, 0u) << "bytes after EOF: a record started at 0x454F46?";
            }
            return out;
        }
        std::size_t size = take(2);
        ++s.records;
        Bytes data;
        // A size of 0 marks a run record: a 2-byte count, then one byte repeated that many times.
        // A count of 0 is not allowed.
        if (size == 0) {
            std::size_t run = take(2);
            EXPECT_GT(run, 0u);
            data.assign(run, static_cast<std::uint8_t>(take(1)));
            ++s.runRecords;
        } else {
            for (std::size_t k = 0; k < size; ++k) {
                data.push_back(static_cast<std::uint8_t>(take(1)));
            }
        }
        // Records may write past the source's end. The output grows to fit, and any gap between
        // the old end and the offset is filled with zeros.
        if (out.size() < offset + data.size()) {
            out.resize(offset + data.size());
        }
        std::copy(data.begin(), data.end(), out.begin() + static_cast<std::ptrdiff_t>(offset));
    }
    ADD_FAILURE() << "IPS patch without EOF";
    return out;
}

/// Decodes a BPS patch with all four actions, checking its three CRCs.
Bytes DecodeBps(const Bytes& source, const Bytes& patch, BpsStats* stats) {
    BpsStats local;
    BpsStats& st = stats ? *stats : local;
    EXPECT_EQ(std::string(patch.begin(), patch.begin() + 4), "BPS1");
    std::size_t pos = 4;
    // Reads BPS's variable-length number. Each byte adds 7 bits, and a set top bit ends it. Adding
    // shift after each byte that is not the last makes every encoding unique: 0x80 is 0, and 0x00
    // 0x81 is 0 + 128 + 1*128 = 256.
    auto number = [&]() {
        std::uint64_t data = 0, shift = 1;
        for (;;) {
            std::uint8_t x = patch.at(pos++);
            data += (x & 0x7F) * shift;
            if (x & 0x80) {
                return data;
            }
            shift <<= 7;
            data += shift;
        }
    };
    // The top byte is cast to uint32_t so that shifting it by 24 happens in an unsigned type
    // rather than in a promoted int.
    auto le32 = [&](std::size_t at) {
        return patch[at] | patch[at + 1] << 8 | patch[at + 2] << 16 |
               static_cast<std::uint32_t>(patch[at + 3]) << 24;
    };
    std::uint64_t sourceSize = number();
    std::uint64_t targetSize = number();
    // The metadata length is read and its bytes are skipped unread.
    pos += number();
    EXPECT_EQ(sourceSize, source.size());
    Bytes out;
    std::int64_t sourceRel = 0, targetRel = 0;
    // The last 12 bytes are three little-endian CRC-32s: source, target and the patch itself.
    // Actions stop before them.
    const std::size_t end = patch.size() - 12;
    while (pos < end) {
        std::uint64_t code = number();
        // The low two bits choose the action and the rest hold length minus 1. For example, code 9
        // is action 1 (TargetRead) with length 3.
        std::uint64_t length = (code >> 2) + 1;
        int kind = static_cast<int>(code & 3);
        if (kind >= 2) {
            std::uint64_t d = number();
            // The low bit of the offset is its sign: d=5 moves the relative offset by -2, and d=4
            // by +2. Each copy kind keeps its own offset, which persists between actions.
            std::int64_t delta = static_cast<std::int64_t>(d >> 1) * ((d & 1) ? -1 : 1);
            (kind == 2 ? sourceRel : targetRel) += delta;
        }
        ++st.actions[kind];
        const std::int64_t reads = (kind == 2 ? sourceRel : targetRel);
        const auto len = static_cast<std::int64_t>(length);
        if (kind == 2 && reads >= 0 && reads + len == static_cast<std::int64_t>(source.size())) {
            ++st.sourceCopiesToEnd;
        }
        // A target copy running past the current end reads bytes written by this same copy. This
        // is allowed, because the output grows one byte at a time as the copy proceeds.
        if (kind == 3 && reads + len > static_cast<std::int64_t>(out.size())) {
            ++st.overlappingTargetCopies;
        }
        if (kind >= 2 && reads < 0) {
            ADD_FAILURE() << "a copy starts before the beginning";
            return out;
        }
        // The copy's first byte must already exist. Only its later bytes may come from the copy
        // itself.
        if (kind == 3 && reads >= static_cast<std::int64_t>(out.size())) {
            ADD_FAILURE() << "a target copy starts at bytes not written yet";
            return out;
        }
        for (std::uint64_t k = 0; k < length; ++k) {
            switch (kind) {
            case 0:
                // SourceRead takes source bytes at the output's own position, so it suits
                // stretches the patch leaves unchanged.
                out.push_back(source.at(out.size()));
                break;
            case 1:
                out.push_back(patch.at(pos++));
                break;
            case 2:
                out.push_back(source.at(static_cast<std::size_t>(sourceRel++)));
                break;
            default:
                // out.at is read after each push_back, so with targetRel one behind the end, one
                // byte is repeated length times.
                out.push_back(out.at(static_cast<std::size_t>(targetRel++)));
                break;
            }
        }
    }
    EXPECT_EQ(out.size(), targetSize);
    EXPECT_EQ(le32(end), BitwiseCrc32(source, source.size()));
    EXPECT_EQ(le32(end + 4), BitwiseCrc32(out, out.size()));
    // The patch's own CRC covers every byte except its last four, which hold that CRC.
    EXPECT_EQ(le32(end + 8), BitwiseCrc32(patch, patch.size() - 4));
    return out;
}

} // namespace patchtest
