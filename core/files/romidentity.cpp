/*
 * Identifies a ROM image from its bytes. A reader fed in chunks keeps two running CRC-32s, one
 * over every byte and one over the bytes after the header's place, and copies the first bytes into
 * a header buffer. Finish parses that buffer into bank counts, mapper and trainer flag.
 * ImageNotice turns every way the identity differs from the game's expected layout into one
 * sentence, and Crc32Text prints a checksum as hex.
 */
#include "romidentity.h"

#include "patch.h"

#include <algorithm>
#include <cstdio>

namespace skyreef {

namespace {

constexpr std::uint8_t kMagic[4] = {'N', 'E', 'S', 0x1A};

/// 40976 as "40,976".
std::string Grouped(std::uint64_t n) {
    // A comma goes before each digit that has a multiple of three digits to its right: 40976 has
    // five digits, so the comma goes before index 2, giving 40,976.
    const std::string digits = std::to_string(n);
    std::string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            text += ',';
        }
        text += digits[i];
    }
    return text;
}

// Banks(1, "PRG", "16 KiB") gives "1 PRG bank of 16 KiB"; any other count takes "banks".
std::string Banks(int n, const char* kind, const char* size) {
    return std::to_string(n) + " " + kind + (n == 1 ? " bank" : " banks") + " of " + size;
}

} // namespace

bool RomIdentity::GameLayout() const {
    return header == Header::Ines && prgBanks == GamePrgBanks && chrBanks == GameChrBanks &&
           mapper == GameMapper && !trainer && size == GameImageSize;
}

void RomIdentityReader::Add(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return;
    }
    crcAll_ = Crc32(data, size, crcAll_);
    std::size_t skip = 0;
    if (size_ < InesHeaderSize) {
        // skip is how many of this chunk's bytes still belong to the header: with H the header
        // size and 10 bytes already held, a 100-byte chunk gives H − 10 bytes to head_ and the
        // rest to the body CRC. Once size_ reaches H, skip stays 0.
        skip = std::min<std::size_t>(size, InesHeaderSize - static_cast<std::size_t>(size_));
        std::copy(data, data + skip, head_ + size_);
    }
    crcBody_ = Crc32(data + skip, size - skip, crcBody_);
    size_ += size;
}

RomIdentity RomIdentityReader::Finish() const {
    RomIdentity id;
    id.size = size_;
    id.crc32 = crcAll_;
    const std::size_t have = static_cast<std::size_t>(std::min<std::uint64_t>(size_, InesHeaderSize));
    // A file that stops inside the mark has none; one that stops after it
    // and inside the header has a short one.
    if (have < sizeof kMagic || !std::equal(kMagic, kMagic + sizeof kMagic, head_)) {
        // Without the whole mark, crc32 keeps its whole-file value and no header field is set.
        return id;
    }
    if (have < InesHeaderSize) {
        id.header = RomIdentity::Header::Short;
        id.headerBytes = have;
        return id;
    }
    id.header = RomIdentity::Header::Ines;
    id.headerBytes = InesHeaderSize;
    id.prgBanks = head_[4];
    id.chrBanks = head_[5];
    // The mapper takes its high four bits from byte 7's high nibble and its low four bits from
    // byte 6's high nibble: byte 6 of 0x10 and byte 7 of 0x00 give mapper 1. Bit 2 of byte 6 flags
    // the trainer.
    id.mapper = (head_[7] & 0xF0) | (head_[6] >> 4);
    id.trainer = (head_[6] & 0x04) != 0;
    // Only a full header swaps crc32 for the CRC of the bytes after it; for short or headerless
    // files it stays the whole-file CRC.
    id.crc32 = crcBody_;
    return id;
}

RomIdentity IdentifyRom(const std::vector<std::uint8_t>& bytes) {
    RomIdentityReader reader;
    reader.Add(bytes.data(), bytes.size());
    return reader.Finish();
}

std::string ImageNotice(const RomIdentity& id, const std::string& name) {
    if (id.GameLayout()) {
        return {};
    }
    // What is off, each as what the file has.
    std::vector<std::string> off;
    switch (id.header) {
    case RomIdentity::Header::None:
        off.push_back("no iNES header");
        break;
    case RomIdentity::Header::Short:
        off.push_back("a short iNES header (" + std::to_string(id.headerBytes) + " of " +
                      std::to_string(InesHeaderSize) + " bytes)");
        break;
    case RomIdentity::Header::Ines:
        if (id.prgBanks != GamePrgBanks) {
            off.push_back(Banks(id.prgBanks, "PRG", "16 KiB") + " (not " +
                          std::to_string(GamePrgBanks) + ")");
        }
        if (id.chrBanks != GameChrBanks) {
            off.push_back(Banks(id.chrBanks, "CHR", "8 KiB") + " (not " +
                          std::to_string(GameChrBanks) + ")");
        }
        if (id.mapper != GameMapper) {
            off.push_back("mapper " + std::to_string(id.mapper) + " (not " +
                          std::to_string(GameMapper) + ")");
        }
        if (id.trainer) {
            off.push_back("a " + std::to_string(TrainerSize) + "-byte trainer");
        }
        if (id.size != GameImageSize) {
            off.push_back(Grouped(id.size) + " bytes (not " + Grouped(GameImageSize) + ")");
        }
        break;
    }
    std::string text = name + " has ";
    for (std::size_t i = 0; i < off.size(); ++i) {
        // Items are joined as a list: one alone, two with " and ", three as "a, b and c".
        text += (i == 0 ? "" : i + 1 == off.size() ? " and " : ", ") + off[i];
    }
    return text + ": the bytes at the edited places may be something else.";
}

std::string Crc32Text(std::uint32_t crc) {
    char buf[9];
    // %08X pads the value to eight uppercase hex digits, and buf holds those eight plus the
    // terminator.
    std::snprintf(buf, sizeof buf, "%08X", static_cast<unsigned>(crc));
    return buf;
}

} // namespace skyreef
