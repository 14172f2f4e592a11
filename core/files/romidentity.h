#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace skyreef {

// The game's own image: an iNES header giving 2 program banks of 16 KiB,
// 1 character bank of 8 KiB, mapper 0 and no trainer, then those banks.
// The editor's offsets hold for this layout only.
inline constexpr int GamePrgBanks = 2;
inline constexpr int GameChrBanks = 1;
inline constexpr int GameMapper = 0;
inline constexpr std::uint64_t GameImageSize = 40976;

inline constexpr std::size_t InesHeaderSize = 16;
inline constexpr std::uint32_t PrgBankSize = 16384;
inline constexpr std::uint32_t ChrBankSize = 8192;
inline constexpr std::uint32_t TrainerSize = 512;

/// What an image is, from its bytes: its iNES header's fields where it has
/// one, its size and a CRC-32 that tells revisions apart.
struct RomIdentity {
    enum class Header { None, Short, Ines };
    std::uint64_t size = 0;
    /// None: the file does not start with "NES" 0x1A; Short: it does but
    /// ends within the 16-byte header.
    Header header = Header::None;
    std::size_t headerBytes = 0; // of the 16, where the header is short
    // The header's fields; 0 and false without a whole header.
    int prgBanks = 0;
    int chrBanks = 0;
    int mapper = 0;
    bool trainer = false;
    /// CRC-32 of the bytes after the 16-byte header, or of every byte
    /// where there is no whole header.
    std::uint32_t crc32 = 0;

    std::uint64_t PrgSize() const { return std::uint64_t{PrgBankSize} * prgBanks; }
    std::uint64_t ChrSize() const { return std::uint64_t{ChrBankSize} * chrBanks; }
    /// Laid out as the game: the editor's offsets are the game's.
    bool GameLayout() const;
};

/// Takes an image's bytes in order, in pieces of any size, so a file need
/// not be held whole.
class RomIdentityReader {
public:
    void Add(const std::uint8_t* data, std::size_t size);
    RomIdentity Finish() const;

private:
    std::uint8_t head_[InesHeaderSize] = {};
    std::uint64_t size_ = 0;
    std::uint32_t crcAll_ = 0;  // every byte
    std::uint32_t crcBody_ = 0; // the bytes past the first 16
};

RomIdentity IdentifyRom(const std::vector<std::uint8_t>& bytes);

/// The warning for an image not laid out as the game, naming it ("Game.nes
/// has no iNES header: the bytes at the edited places may be something
/// else."); empty for the game's layout.
std::string ImageNotice(const RomIdentity& identity, const std::string& name);

/// A CRC-32 as 8 upper-case hex digits.
std::string Crc32Text(std::uint32_t crc);

} // namespace skyreef
