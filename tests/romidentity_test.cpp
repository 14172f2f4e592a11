// What an image is, and the warning for one not laid out as the game.
#include "romidentity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace skyreef;

namespace {

using Bytes = std::vector<std::uint8_t>;

/// An iNES header: banks, the flags bytes 6 and 7.
Bytes Header(std::uint8_t prg, std::uint8_t chr, std::uint8_t flags6 = 0, std::uint8_t flags7 = 0) {
    // Bytes 0 to 3 are the mark, 4 and 5 are the PRG and CHR bank counts, and 6 and 7 are the
    // flags; resize pads bytes 8 to 15 with zeros so the header is the full 16 bytes.
    Bytes h = {'N', 'E', 'S', 0x1A, prg, chr, flags6, flags7};
    h.resize(16, 0);
    return h;
}

// The first argument is taken by value and b is appended to that copy, so the caller's vectors
// stay as they were.
Bytes Joined(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

/// The CRC-32 check string: its CRC is CBF43926.
const Bytes kCheck = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};

} // namespace

TEST(RomIdentity, FieldsAndWarningForEachKindOfFile) {
    // A fixed seed gives the same bytes on every run, so the case's expected fields hold. The size
    // 40,976 is a 16-byte header plus 40,960 bytes.
    std::mt19937 rng(7);
    Bytes random(40976);
    for (auto& b : random) {
        b = static_cast<std::uint8_t>(rng());
    }
    random[0] = 'X'; // whatever else, no header mark
    // Only its first 10 bytes are used, in the short-header case.
    const Bytes header = Header(2, 1);
    const std::string end = ": the bytes at the edited places may be something else.";
    struct Case {
        const char* what;
        Bytes bytes;
        RomIdentity::Header header;
        int prg, chr, mapper;
        bool trainer;
        std::uint64_t size;
        bool game;
        std::string notice;
    };
    // Only the first case matches the game's layout: 2 PRG banks, 1 CHR bank, mapper 0, no trainer
    // and 40,976 bytes (16 + 2 × 16,384 + 8,192). Each other case breaks one or more of these. The
    // notice names each field that differs, joined by commas and a final "and", and ends with the
    // shared sentence. In "mapper 0x21", byte 6's 0x10 gives the low nibble 1 and byte 7's 0x20
    // gives the high nibble 2, so the mapper is 0x21, which is 33.
    const Case cases[] = {
        {"the game's layout", Joined(Header(2, 1), Bytes(40960, 0xEA)), RomIdentity::Header::Ines,
         2, 1, 0, false, 40976, true, ""},
        {"headerless", Bytes(40960, 0xEA), RomIdentity::Header::None, 0, 0, 0, false, 40960,
         false, "Game.nes has no iNES header" + end},
        {"random bytes", random, RomIdentity::Header::None, 0, 0, 0, false, 40976, false,
         "Game.nes has no iNES header" + end},
        {"a short header", Bytes(header.begin(), header.begin() + 10),
         RomIdentity::Header::Short, 0, 0, 0, false, 10, false,
         "Game.nes has a short iNES header (10 of 16 bytes)" + end},
        {"the mark alone cut", Bytes{'N', 'E', 'S'}, RomIdentity::Header::None, 0, 0, 0, false, 3,
         false, "Game.nes has no iNES header" + end},
        // Mapper 4: low nibble in byte 6's high half; high nibble in byte 7's.
        {"another mapper", Joined(Header(2, 1, 0x40), Bytes(40960)), RomIdentity::Header::Ines, 2,
         1, 4, false, 40976, false, "Game.nes has mapper 4 (not 0)" + end},
        {"mapper 0x21", Joined(Header(2, 1, 0x10, 0x20), Bytes(40960)), RomIdentity::Header::Ines,
         2, 1, 0x21, false, 40976, false, "Game.nes has mapper 33 (not 0)" + end},
        {"a trainer", Joined(Header(2, 1, 0x04), Bytes(40960)), RomIdentity::Header::Ines, 2, 1, 0,
         true, 40976, false, "Game.nes has a 512-byte trainer" + end},
        {"another game", Joined(Header(8, 16, 0x40), Bytes(16)), RomIdentity::Header::Ines, 8, 16,
         4, false, 32, false,
         "Game.nes has 8 PRG banks of 16 KiB (not 2), 16 CHR banks of 8 KiB (not 1), mapper 4 "
         "(not 0) and 32 bytes (not 40,976)" +
             end},
        {"one bank each, cut short", Joined(Header(1, 0), Bytes(24560)),
         RomIdentity::Header::Ines, 1, 0, 0, false, 24576, false,
         "Game.nes has 1 PRG bank of 16 KiB (not 2), 0 CHR banks of 8 KiB (not 1) and 24,576 "
         "bytes (not 40,976)" +
             end},
        {"a byte too many", Joined(Header(2, 1), Bytes(40961)), RomIdentity::Header::Ines, 2, 1, 0,
         false, 40977, false, "Game.nes has 40,977 bytes (not 40,976)" + end},
    };
    // SCOPED_TRACE tags any failure with the case's name, so one failing case does not hide which
    // one it was.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RomIdentity id = IdentifyRom(c.bytes);
        EXPECT_EQ(id.header, c.header);
        EXPECT_EQ(id.prgBanks, c.prg);
        EXPECT_EQ(id.chrBanks, c.chr);
        EXPECT_EQ(id.mapper, c.mapper);
        EXPECT_EQ(id.trainer, c.trainer);
        EXPECT_EQ(id.size, c.size);
        EXPECT_EQ(id.GameLayout(), c.game);
        EXPECT_EQ(ImageNotice(id, "Game.nes"), c.notice);
    }
    // The sizes come from the bank counts: 2 × 16,384 = 32,768 PRG bytes and 1 × 8,192 = 8,192 CHR
    // bytes.
    const RomIdentity game = IdentifyRom(cases[0].bytes);
    EXPECT_EQ(game.PrgSize(), 32768u);
    EXPECT_EQ(game.ChrSize(), 8192u);
}

// The CRC covers only what follows the header, so the header's flags and counts leave it
// unchanged.
TEST(RomIdentity, TheCrcLeavesTheHeaderOutAndTellsRevisionsApart) {
    // Without its header: two headers over one program are one revision.
    EXPECT_EQ(Crc32Text(IdentifyRom(Joined(Header(2, 1), kCheck)).crc32), "CBF43926");
    // These flags change the mapper, yet the CRC is the same as with a plain header.
    EXPECT_EQ(Crc32Text(IdentifyRom(Joined(Header(2, 1, 0x40, 0x11), kCheck)).crc32), "CBF43926");
    // Without a header, every byte counts.
    EXPECT_EQ(Crc32Text(IdentifyRom(kCheck).crc32), "CBF43926");
    // Changing the last program byte from '9' to '8' must change the CRC.
    auto other = Joined(Header(2, 1), kCheck);
    other.back() = '8';
    EXPECT_NE(Crc32Text(IdentifyRom(other).crc32), "CBF43926");

    // Read in pieces of any size, the same.
    const Bytes whole = Joined(Header(2, 1), kCheck);
    // The piece sizes 15, 16 and 17 end inside the header, exactly at its end and past it, so the
    // reader must find the header's end across calls. A size of 25 is 16 header bytes plus 9 check
    // bytes.
    for (std::size_t piece : {1u, 3u, 15u, 16u, 17u}) {
        SCOPED_TRACE(piece);
        RomIdentityReader reader;
        for (std::size_t at = 0; at < whole.size(); at += piece) {
            // min keeps the last piece inside the buffer; with pieces of 3, the piece at offset 24
            // is 1 byte.
            reader.Add(whole.data() + at, std::min(piece, whole.size() - at));
        }
        const RomIdentity id = reader.Finish();
        EXPECT_EQ(Crc32Text(id.crc32), "CBF43926");
        EXPECT_EQ(id.prgBanks, 2);
        EXPECT_EQ(id.size, 25u);
    }
}
