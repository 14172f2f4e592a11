// IPS and BPS patches: every patch the tool writes is decoded here by a
// reader written from the formats alone, and the tool's own applier is fed
// patches it did not write.
#include "clitestprocess.h"
#include "clitestutil.h"
#include "fileops.h"
#include "ioerror.h"
#include "patch.h"
#include "patchdecoders.h"
#include "romlayout.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <random>
#include <string>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using patchtest::BitwiseCrc32;
using patchtest::BpsStats;
using patchtest::DecodeBps;
using patchtest::DecodeIps;
using patchtest::IpsStats;
using skyreef::ApplyBps;
using skyreef::ApplyIps;
using skyreef::ApplyPatch;
using skyreef::Bytes;
using skyreef::CreateBps;
using skyreef::CreateBpsDelta;
using skyreef::CreateBpsLinear;
using skyreef::CreateIps;
using skyreef::IoError;

namespace {

// The offset the IPS edge cases are built around. EdgeCasesRoundTrip names it k and sizes its
// large image to reach 0x20000 bytes past it.
constexpr std::size_t kEofOffset = 0x454F46;

// ---- hand-built BPS patches ----

class BpsBuilder {
public:
    // Starts a BPS patch: the four-byte tag, then the source size, the target size and a zero
    // metadata length, each written as a number.
    BpsBuilder(std::size_t sourceSize, std::size_t targetSize) {
        bytes_ = {'B', 'P', 'S', '1'};
        Number(sourceSize);
        Number(targetSize);
        Number(0);
    }
    // Kind 0 carries only a length and copies source bytes at the current output position.
    BpsBuilder& SourceRead(std::uint64_t length) { return Action(0, length); }
    // Kind 1 is followed by its literal bytes, so the length is taken from data.
    BpsBuilder& TargetRead(const Bytes& data) {
        Action(1, data.size());
        bytes_.insert(bytes_.end(), data.begin(), data.end());
        return *this;
    }
    // Kind 2 copies from the source at a position moved by the signed delta.
    BpsBuilder& SourceCopy(std::uint64_t length, std::int64_t delta) {
        Action(2, length);
        return Offset(delta);
    }
    // Kind 3 copies from output already written, also moved by a signed delta.
    BpsBuilder& TargetCopy(std::uint64_t length, std::int64_t delta) {
        Action(3, length);
        return Offset(delta);
    }
    // Appends the CRCs of source and target, then a third over every patch byte so far, the first
    // two CRCs included. Passing a wrong target here gives a patch whose own CRC still checks out.
    Bytes Finish(const Bytes& source, const Bytes& target) {
        Le32(BitwiseCrc32(source, source.size()));
        Le32(BitwiseCrc32(target, target.size()));
        Le32(BitwiseCrc32(bytes_, bytes_.size()));
        return bytes_;
    }

private:
    // BPS numbers use 7 bits per byte, low bits first, with the high bit set on the last byte. One
    // is subtracted after each non-final byte so every value has exactly one encoding. For
    // example, 127 is 0xFF, and 128 is 0x00 0x80.
    void Number(std::uint64_t n) {
        for (;;) {
            std::uint8_t x = n & 0x7F;
            n >>= 7;
            if (n == 0) {
                bytes_.push_back(0x80 | x);
                return;
            }
            bytes_.push_back(x);
            --n;
        }
    }
    BpsBuilder& Action(int kind, std::uint64_t length) {
        // The length minus one goes above a two-bit kind. For example, SourceRead(2) writes (1 <<
        // 2) | 0 = 4, encoded as 0x84.
        Number(((length - 1) << 2) | static_cast<std::uint64_t>(kind));
        return *this;
    }
    BpsBuilder& Offset(std::int64_t delta) {
        // The magnitude goes above a sign bit. For example, -8 becomes 8 << 1 | 1 = 17, encoded as
        // 0x91.
        std::uint64_t magnitude = static_cast<std::uint64_t>(delta < 0 ? -delta : delta);
        Number(magnitude << 1 | (delta < 0 ? 1 : 0));
        return *this;
    }
    // CRCs are stored little-endian.
    void Le32(std::uint32_t v) {
        for (int k = 0; k < 4; ++k) {
            bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
        }
    }
    Bytes bytes_;
};

// Each byte is the low 8 bits of one generator draw, so a seed always gives the same bytes.
Bytes RandomBytes(std::mt19937& rng, std::size_t size) {
    Bytes bytes(size);
    for (auto& b : bytes) {
        b = static_cast<std::uint8_t>(rng());
    }
    return bytes;
}

/// Both creators against the separate readers and the tool's applier.
void ExpectRoundTrips(const Bytes& source, const Bytes& target, IpsStats* stats = nullptr) {
    Bytes ips = CreateIps(source, target);
    EXPECT_EQ(DecodeIps(source, ips, stats), target);
    EXPECT_EQ(ApplyIps(source, ips), target);
    Bytes bps = CreateBps(source, target);
    EXPECT_EQ(DecodeBps(source, bps), target);
    EXPECT_EQ(ApplyBps(source, bps, skyreef::WholeFileLimit), target);
}

} // namespace

// Sixty seeded pairs with sources of up to 5999 bytes, each edited by a random mix of changes,
// must round-trip in both formats.
TEST(CliPatch, RandomPairsRoundTrip) {
    for (std::uint32_t seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        Bytes source = RandomBytes(rng, rng() % 6000);
        Bytes target = source;
        // Point edits, runs of one value and a length change, in random mixes.
        for (unsigned n = rng() % 40; n > 0 && !target.empty(); --n) {
            target[rng() % target.size()] = static_cast<std::uint8_t>(rng());
        }
        for (unsigned n = rng() % 4; n > 0 && !target.empty(); --n) {
            std::size_t at = rng() % target.size();
            // The run length is clipped so the fill stays inside the target.
            std::size_t len = std::min<std::size_t>(rng() % 300, target.size() - at);
            std::fill_n(target.begin() + static_cast<std::ptrdiff_t>(at), len,
                        static_cast<std::uint8_t>(rng()));
        }
        switch (rng() % 3) {
        case 0:
            target.resize(target.size() + rng() % 500, static_cast<std::uint8_t>(rng()));
            break;
        case 1:
            // Shrinking can remove everything: rng() % (size + 1) may equal size.
            target.resize(target.size() - rng() % (target.size() + 1));
            break;
        default:
            break;
        }
        IpsStats stats;
        ExpectRoundTrips(source, target, &stats);
        // The IPS creator must write a truncation length exactly when the target is shorter than
        // the source.
        EXPECT_EQ(stats.truncates, target.size() < source.size());
    }
}

TEST(CliPatch, EdgeCasesRoundTrip) {
    std::mt19937 rng(99);
    // Large enough for changes both before and well past k.
    const Bytes big = RandomBytes(rng, kEofOffset + 0x20000);
    // big with [from, to) set to fill, or inverted when there is no fill.
    struct Change {
        std::size_t from;
        std::size_t to;
        std::optional<std::uint8_t> fill;
    };
    // Returns a copy of big with each change applied in order, so a later change can overwrite an
    // earlier one.
    auto changed = [&](std::initializer_list<Change> changes) {
        Bytes target = big;
        for (const Change& c : changes) {
            for (std::size_t i = c.from; i < c.to; ++i) {
                target[i] = c.fill ? *c.fill : static_cast<std::uint8_t>(~target[i]);
            }
        }
        return target;
    };
    const std::size_t k = kEofOffset;
    struct Case {
        const char* name;
        Bytes source;
        Bytes target;
    };
    Bytes small = RandomBytes(rng, 300);
    Bytes longer = small;
    longer.resize(900, 0); // the new zeros must be covered by records too
    Bytes shorter(small.begin(), small.begin() + 120);
    // Empty and equal inputs, growth and shrinkage, changes at, ending at and crossing k, and
    // changes far longer than one record can hold.
    const Case cases[] = {
        {"identical", small, small},
        {"from empty", {}, small},
        {"to empty", small, {}},
        {"longer with zeros", small, longer},
        {"shorter", small, shorter},
        {"byte at 0x454F46", big, changed({{k, k + 1, {}}})},
        {"run from 0x454F46", big, changed({{k, k + 200, 0xAA}})},
        {"run up to 0x454F46", big, changed({{k - 100, k, 0x55}})},
        {"run, then bytes from 0x454F46", big, changed({{k - 100, k, 0x55}, {k, k + 10, {}}})},
        {"bytes, then a run from 0x454F46", big, changed({{k - 50, k, {}}, {k, k + 100, 0xAA}})},
        {"full record ending at 0x454F46", big, changed({{k - 0xFFFF, k + 5, {}}})},
        {"long change split into records", big, changed({{1000, 201000, {}}})},
        {"long run split into records", big, changed({{1000, 201000, 0x00}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRoundTrips(c.source, c.target);
    }
}

// A 1000-byte run of one value must become a single run record. A plain record would need 3 + 2 +
// 1000 bytes.
TEST(CliPatch, IpsUsesRunRecordsWhereShorter) {
    Bytes source(4000, 0x11);
    Bytes target = source;
    std::fill(target.begin() + 500, target.begin() + 1500, 0x77);
    IpsStats stats;
    Bytes ips = CreateIps(source, target);
    EXPECT_EQ(DecodeIps(source, ips, &stats), target);
    EXPECT_EQ(stats.runRecords, 1);
    // "PATCH", one 8-byte run record, "EOF".
    EXPECT_EQ(ips.size(), 5u + 8u + 3u);
}

// A record at offset 0xFFFFFF is the last one IPS can address. One byte more must fail with a
// BadPatch error that names 16 MiB, whichever side is too large.
TEST(CliPatch, IpsCoversSixteenMiBAndRefusesMore) {
    Bytes source(skyreef::IpsMaxFileSize, 0);
    Bytes target = source;
    target.back() = 1; // a record at offset 0xFFFFFF, the last one 3 bytes can hold
    EXPECT_EQ(DecodeIps(source, CreateIps(source, target)), target);

    target.push_back(2);
    try {
        CreateIps(source, target);
        FAIL() << "a 16 MiB + 1 byte target was accepted";
    } catch (const IoError& e) {
        EXPECT_NE(std::string(e.what()).find("16 MiB"), std::string::npos) << e.what();
        EXPECT_EQ(e.Code(), skyreef::iocode::BadPatch);
    }
    EXPECT_THROW(CreateIps(target, source), IoError);
}

// Traces the actions: "ab" read in place; "XY" literal; a target copy from 0 + 2 = 2 that writes
// positions 4 to 8 while reading 2 to 6. Source copies then run from 0 + 7 = 7 ("hij"), from 10 −
// 8 = 2 ("cd") and from 4 + 0 = 4 ("ef"). Between them, a target copy from 7 − 7 = 0 ("ab"). Each
// offset is relative to where the previous copy of that kind ended.
TEST(CliPatch, AppliesHandBuiltBpsWithEveryAction) {
    const Bytes source = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'};
    // "ab" read in place, "XY" new, "XYXYX" repeated from the output while it
    // is written (an overlapping copy), "hij" copied from further on, "cd"
    // from back (a negative offset), "ab" from back in the output, and "ef"
    // where the previous source copy ended.
    const Bytes target = {'a', 'b', 'X', 'Y', 'X', 'Y', 'X', 'Y', 'X',
                          'h', 'i', 'j', 'c', 'd', 'a', 'b', 'e', 'f'};
    Bytes patch = BpsBuilder(source.size(), target.size())
                      .SourceRead(2)
                      .TargetRead({'X', 'Y'})
                      .TargetCopy(5, 2)
                      .SourceCopy(3, 7)
                      .SourceCopy(2, -8)
                      .TargetCopy(2, -7)
                      .SourceCopy(2, 0)
                      .Finish(source, target);
    EXPECT_EQ(DecodeBps(source, patch), target);
    EXPECT_EQ(ApplyBps(source, patch, skyreef::WholeFileLimit), target);
    // ApplyPatch is given no format and still has to pick BPS.
    EXPECT_EQ(ApplyPatch(source, patch, skyreef::WholeFileLimit), target);
}

// Every damaged or mismatched BPS must be refused with a BadPatch error whose message names the
// failed check. The most specific check wins, and damage to the patch itself is reported as damage
// even when a CRC field was hit.
TEST(CliPatch, RefusesBpsThatDoesNotFit) {
    std::mt19937 rng(5);
    const Bytes source = RandomBytes(rng, 2000);
    Bytes target = source;
    target[10] ^= 0xFF;
    target.resize(2100, 0x42);
    const Bytes patch = CreateBps(source, target);

    Bytes otherSource = source;
    otherSource[1500] ^= 1;
    // Intact patches (their own CRC right) whose target CRC is wrong.
    Bytes wrongTarget = target;
    wrongTarget[7] ^= 1;
    // 10 + 1 + 1989 source and literal bytes rebuild the first 2000 bytes, and 100 bytes of 0x42
    // make up the 2100-byte target. Only the target CRC, taken from wrongTarget, is off.
    Bytes badTargetCrc = BpsBuilder(source.size(), target.size())
                             .SourceRead(10)
                             .TargetRead({static_cast<std::uint8_t>(target[10])})
                             .SourceRead(1989)
                             .TargetRead(Bytes(100, 0x42))
                             .Finish(source, wrongTarget);
    Bytes badPatchCrc = patch;
    badPatchCrc.back() ^= 1;
    // Damage anywhere else is the patch's, even where it would otherwise
    // read as a patch for another file.
    Bytes badSourceCrcField = patch;
    // The last 12 bytes are the three CRCs, so this flips the first byte of the source CRC field.
    badSourceCrcField[patch.size() - 12] ^= 1;
    Bytes badSizeField = patch;
    // Byte 4 is the first byte after the tag, inside the encoded source size.
    badSizeField[4] ^= 1;
    Bytes badActionByte = patch;
    // Flips a bit eight bytes before the CRCs, inside the action stream.
    badActionByte[patch.size() - 20] ^= 0x10;
    // A target copy 5000 bytes ahead of a 2000-byte output points past anything written.
    Bytes badAction = BpsBuilder(source.size(), target.size())
                          .SourceRead(2000)
                          .TargetCopy(100, 5000)
                          .Finish(source, target);
    // The actions produce only 2000 of the declared 2100 bytes.
    Bytes shortActions =
        BpsBuilder(source.size(), target.size()).SourceRead(2000).Finish(source, target);
    // 1 << 30 = 1073741824, the size the expected messages quote.
    Bytes hugeTarget = BpsBuilder(source.size(), 1u << 30).SourceRead(2000).Finish(source, target);
    Bytes hugeSource = BpsBuilder(1u << 30, target.size()).SourceRead(2000).Finish(source, target);
    struct Case {
        const char* name;
        Bytes source;
        Bytes patch;
        const char* message;
        std::uint64_t limit = skyreef::WholeFileLimit;
    };
    const Case cases[] = {
        {"other source", otherSource, patch, "source CRC mismatch"},
        {"shorter source", Bytes(source.begin(), source.end() - 1), patch, "is for a file of"},
        {"damaged target CRC", source, badTargetCrc, "target CRC mismatch"},
        {"damaged patch CRC", source, badPatchCrc, "patch CRC mismatch"},
        {"damaged source CRC field", source, badSourceCrcField, "the patch file is damaged"},
        {"damaged source size", source, badSizeField, "the patch file is damaged"},
        {"damaged action byte", source, badActionByte, "the patch file is damaged"},
        {"damaged, for another source", otherSource, badActionByte, "the patch file is damaged"},
        {"copy past the end", source, badAction, "damaged BPS patch"},
        {"too few actions", source, shortActions, "damaged BPS patch"},
        {"1 GiB target", source, hugeTarget,
         "the patch declares a target of 1073741824 bytes, over the 64 MiB limit"},
        {"1 GiB source", source, hugeSource,
         "the patch declares a source of 1073741824 bytes, over the 64 MiB limit"},
        // The caller's limit, not one of the decoder's own.
        {"a sound patch over a caller's smaller limit", source, patch,
         "the patch declares a source of", 1000},
    };
    // Each case must throw IoError with code BadPatch and contain its message.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            ApplyBps(c.source, c.patch, c.limit);
            ADD_FAILURE() << "applied";
        } catch (const IoError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            EXPECT_EQ(e.Code(), skyreef::iocode::BadPatch);
        }
    }
}

// The claimed size has to be refused before any allocation. Under an address-space cap only 256
// MiB above current use, allocating 1 GiB would fail with bad_alloc instead of the 64 MiB error.
TEST(CliPatch, RefusesAHugeDeclaredTargetWithoutAllocatingIt) {
#if defined(_WIN32)
    GTEST_SKIP() << "POSIX only: the address-space limit is set in a forked child";
#elif defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory does not fit under an address limit";
#else
    // A patch of a few bytes claiming 1 GiB, applied where 256 MiB more
    // cannot be had: it must be refused for its claim, not by running out.
    const Bytes source(100, 0x11);
    const Bytes patch = BpsBuilder(source.size(), 1u << 30).SourceRead(100).Finish(source, source);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The first field of /proc/self/statm is the process's total size in pages. Multiplied by
        // the page size, it gives the base the cap is raised from.
        long pages = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1) {
                pages = 0;
            }
            std::fclose(statm);
        }
        rlim_t now = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
        rlimit limit{now + (256u << 20), now + (256u << 20)};
        // Exit code 3 when the current size could not be read or the cap could not be set, so a
        // missing limit is not mistaken for success.
        if (pages == 0 || setrlimit(RLIMIT_AS, &limit) != 0) {
            _exit(3);
        }
        try {
            ApplyBps(source, patch, skyreef::WholeFileLimit);
        } catch (const IoError& e) {
            // 0 only for the expected 64 MiB refusal; 4 for any other IoError message.
            _exit(std::string(e.what()).find("64 MiB") != std::string::npos ? 0 : 4);
        } catch (const std::bad_alloc&) {
            _exit(2);
        }
        _exit(5);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: it tried to allocate the target; 3: no limit set; "
                                         "4: another message; 5: applied";
#endif
}

// The table-driven CRC must match the bitwise definition for empty, tiny, odd-sized and larger
// inputs, and must give the same value when continued from a first part.
TEST(CliPatch, Crc32MatchesTheBitwiseDefinitionAndContinues) {
    std::mt19937 rng(17);
    const Bytes data = RandomBytes(rng, 70000);
    for (std::size_t size :
         {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{4099}, data.size()}) {
        SCOPED_TRACE(size);
        const Bytes part(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_EQ(skyreef::Crc32(part), BitwiseCrc32(part, part.size()));
        // In two pieces, the second continuing from the first.
        const std::size_t half = size / 3;
        EXPECT_EQ(
            skyreef::Crc32(part.data() + half, size - half, skyreef::Crc32(part.data(), half)),
            BitwiseCrc32(part, part.size()));
    }
    // The standard CRC-32 check value for the nine ASCII digits 1 to 9.
    EXPECT_EQ(skyreef::Crc32(Bytes{'1', '2', '3', '4', '5', '6', '7', '8', '9'}), 0xCBF43926u);
}

// The three-byte length after EOF may only cut the output. A length at or above the current size
// leaves it unchanged, even when records have already grown it past the input.
TEST(CliPatch, IpsTruncationOnlyShortens) {
    Bytes source(100);
    for (std::size_t i = 0; i < source.size(); ++i) {
        source[i] = static_cast<std::uint8_t>(i * 7 + 1);
    }
    const Bytes eof = {'E', 'O', 'F'};
    // One record at offset 140 with 10 data bytes, so the output grows to 150 bytes and bytes 100
    // to 139 are filled as zeros.
    const Bytes recordTo150 = {0, 0, 140, 0, 10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    struct Case {
        const char* name;
        Bytes records;
        std::size_t length;
        std::size_t want;
    };
    const Case cases[] = {
        {"largest length, no records", {}, 0xFFFFFF, 100},
        {"longer than the input", {}, 101, 100},
        {"the input's length", {}, 100, 100},
        {"shorter than the input", {}, 40, 40},
        {"to empty", {}, 0, 0},
        {"past a record beyond the input", recordTo150, 0xFFFFFF, 150},
        {"between the input and a record's end", recordTo150, 120, 120},
        {"inside the input, after a record", recordTo150, 60, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes patch = {'P', 'A', 'T', 'C', 'H'};
        // Room for the tag, the records, EOF and the three length bytes.
        patch.reserve(patch.size() + c.records.size() + eof.size() + 3);
        patch.insert(patch.end(), c.records.begin(), c.records.end());
        patch.insert(patch.end(), eof.begin(), eof.end());
        // The length is written big-endian in three bytes, so 0xFFFFFF is the largest value it can
        // hold.
        for (int k = 2; k >= 0; --k) {
            patch.push_back(static_cast<std::uint8_t>(c.length >> (8 * k)));
        }
        Bytes full = source;
        if (!c.records.empty()) {
            // The full result before truncation: the source zero-padded to 150 bytes, with the
            // record's 10 bytes at 140.
            full.resize(150);
            std::copy(c.records.begin() + 5, c.records.end(), full.begin() + 140);
        }
        const Bytes want(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(c.want));
        EXPECT_EQ(ApplyIps(source, patch), want);
        EXPECT_EQ(DecodeIps(source, patch), want);
    }
}

// Each malformed IPS, and a patch with an unrecognised tag, must make ApplyPatch throw.
TEST(CliPatch, RefusesDamagedIpsAndUnknownPatches) {
    const Bytes source(100, 0);
    // In order: a record declaring 4 bytes but holding one; a record with no EOF after it; a stray
    // byte after EOF; a run record whose run length is 0; and an unknown tag.
    const Bytes cases[] = {
        {'P', 'A', 'T', 'C', 'H', 0, 0, 1, 0, 4, 'x'},                    // data cut short
        {'P', 'A', 'T', 'C', 'H', 0, 0, 1, 0, 1, 'x'},                    // no EOF
        {'P', 'A', 'T', 'C', 'H', 'E', 'O', 'F', 0},                      // junk after EOF
        {'P', 'A', 'T', 'C', 'H', 0, 0, 1, 0, 0, 0, 0, 7, 'E', 'O', 'F'}, // empty run
        {'N', 'O', 'P', 'E'},
    };
    for (const Bytes& patch : cases) {
        EXPECT_THROW(ApplyPatch(source, patch, skyreef::WholeFileLimit), IoError);
    }
}

// Three hundred random pairs, each patch either cut short or given one damaged byte. No patch may
// fail with anything but BadPatch, and a damaged BPS must never apply.
TEST(CliPatch, DamagedPatchesAreRefusedCleanly) {
    // Any change to a BPS patch breaks one of its CRCs, however the actions
    // read; an IPS has no checks but must still fail only as a bad patch.
    std::mt19937 rng(2024);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Bytes source = RandomBytes(rng, 1 + rng() % 3000);
        Bytes target = source;
        for (unsigned n = 1 + rng() % 20; n > 0; --n) {
            target[rng() % target.size()] = static_cast<std::uint8_t>(rng());
        }
        target.resize(rng() % (target.size() + 200));
        for (Bytes patch : {CreateBps(source, target), CreateIps(source, target)}) {
            // The first byte tells the formats apart before the damage, and the damage never
            // touches it.
            bool bps = patch[0] == 'B';
            if (rng() % 4 == 0) {
                // Removes from 1 byte up to half the patch.
                patch.resize(patch.size() - 1 - rng() % (patch.size() / 2));
            } else {
                // Flips at least one bit of a byte from position 4 on. The XOR value is never 0,
                // so the byte always changes.
                patch[4 + rng() % (patch.size() - 4)] ^= static_cast<std::uint8_t>(1 + rng() % 255);
            }
            try {
                ApplyPatch(source, patch, skyreef::WholeFileLimit);
                // A damaged IPS may still apply, since the format has no checks.
                EXPECT_FALSE(bps) << "a damaged BPS patch was applied";
            } catch (const IoError& e) {
                EXPECT_EQ(e.Code(), skyreef::iocode::BadPatch) << e.what();
            }
        }
    }
}

namespace {

/// data with its blocks of blockSize put in a random order.
Bytes ShuffledBlocks(const Bytes& data, std::size_t blockSize, std::mt19937& rng) {
    // Integer division drops any partial block at the end. 40 KiB in 4096-byte blocks gives
    // exactly 10, and 4 MiB in 64 KiB blocks gives exactly 64.
    std::vector<std::size_t> order(data.size() / blockSize);
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::shuffle(order.begin(), order.end(), rng);
    Bytes out;
    for (std::size_t block : order) {
        auto from = data.begin() + static_cast<std::ptrdiff_t>(block * blockSize);
        out.insert(out.end(), from, from + static_cast<std::ptrdiff_t>(blockSize));
    }
    return out;
}

// Copies bytes from index from up to, but not including, index to.
Bytes Cut(const Bytes& data, std::size_t from, std::size_t to) {
    return Bytes(data.begin() + static_cast<std::ptrdiff_t>(from),
                 data.begin() + static_cast<std::ptrdiff_t>(to));
}

// Concatenates the parts in order.
Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// Bit flags for what a case must exercise. Each is checked against the decoder's counts of each
// action kind and of the two special copies.
enum Need : unsigned {
    kSourceRead = 1,
    kTargetRead = 2,
    kSourceCopy = 4,
    kTargetCopy = 8,
    kOverlap = 16, // a target copy reading what it writes
    kToEnd = 32,   // a source copy reaching the source's last byte
};

} // namespace

// Every delta patch must round-trip through both readers and use the action kinds its case calls
// for. The encoding CreateBps picks must be the smaller of the delta and linear ones.
TEST(CliPatch, DeltaBpsRoundTripsEveryKindOfChange) {
    std::mt19937 rng(7);
    // A ROM-sized image: random bytes with stretches of one value, as code
    // and data are.
    Bytes rom = RandomBytes(rng, 40 * 1024);
    for (std::size_t at = 0; at + 600 < rom.size(); at += 5000) {
        // A run of 0xFF, 300 to 599 bytes long, every 5000 bytes, so long equal stretches exist
        // for copies to exploit.
        std::fill_n(rom.begin() + static_cast<std::ptrdiff_t>(at), 300 + at % 300, 0xFF);
    }
    const Bytes block = RandomBytes(rng, 3000);

    Bytes levels = rom; // the editor's own edits: strips, palette, lives, rolls
    // Edits placed using the editor's layout constants: every third level's even slots, every
    // fifth palette entry, lives and rolls.
    for (int level = 1; level <= skyreef::LevelCount; level += 3) {
        for (int slot = 0; slot < skyreef::StripLength; slot += 2) {
            levels[static_cast<std::size_t>(skyreef::StripBase + level * 8 + slot)] ^= 0x21;
        }
    }
    for (int entry = 0; entry < skyreef::PaletteLength; entry += 5) {
        levels[static_cast<std::size_t>(skyreef::PaletteOffset + entry)] = 0x0F;
    }
    levels[skyreef::LivesOffset] = 9;
    levels[skyreef::RollsOffset] = 3;
    Bytes scattered = rom;
    for (int n = 0; n < 200; ++n) {
        scattered[rng() % scattered.size()] ^= static_cast<std::uint8_t>(1 + rng() % 255);
    }
    // The block sits at 1000 and again at 20000, so the second copy can come from the target.
    Bytes repeated = rom; // one block written twice: the second from the first
    std::copy(block.begin(), block.end(), repeated.begin() + 1000);
    std::copy(block.begin(), block.end(), repeated.begin() + 20000);
    Bytes editedMove = ShuffledBlocks(rom, 4096, rng);
    editedMove[5000] ^= 0x55; // an edit inside a moved block

    struct Case {
        const char* name;
        Bytes source;
        Bytes target;
        unsigned needs;
    };
    const std::size_t n = rom.size();
    const Case cases[] = {
        {"moved blocks", rom, ShuffledBlocks(rom, 4096, rng), kSourceCopy | kToEnd},
        {"moved blocks with an edit inside", rom, editedMove, kSourceCopy},
        {"last block moved to the front", rom, Join({Cut(rom, n - 5000, n), Cut(rom, 0, n - 5000)}),
         kSourceCopy | kToEnd},
        {"inserted range", rom, Join({Cut(rom, 0, 12345), block, Cut(rom, 12345, n)}),
         kSourceRead | kTargetRead | kSourceCopy},
        {"deleted range", rom, Join({Cut(rom, 0, 9000), Cut(rom, 17000, n)}),
         kSourceRead | kSourceCopy | kToEnd},
        {"zeros appended", rom, Join({rom, Bytes(1 << 20, 0)}), kSourceRead | kOverlap},
        {"pattern appended", rom, Join({rom, Bytes(2000, 'a'), Bytes(1, 'b'), Bytes(5000, 'a')}),
         kTargetCopy | kOverlap},
        {"block written twice", rom, repeated, kTargetCopy},
        {"grown around the source", Cut(rom, 10000, 20000), rom,
         kTargetRead | kSourceCopy | kToEnd},
        {"grown at the end", rom, Join({rom, block}), kSourceRead | kTargetRead},
        {"shrunk to the middle", rom, Cut(rom, 10000, 20000), kSourceCopy},
        {"from nothing", {}, rom, kTargetRead},
        {"to nothing", rom, {}, 0},
        {"scattered single bytes", rom, scattered, kSourceRead | kTargetRead},
        {"level and palette edits", rom, levels, kSourceRead | kTargetRead},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes delta = CreateBpsDelta(c.source, c.target);
        BpsStats stats;
        EXPECT_EQ(DecodeBps(c.source, delta, &stats), c.target);
        EXPECT_EQ(ApplyBps(c.source, delta, skyreef::WholeFileLimit), c.target);
        // actions is indexed by action kind, 0 to 3 in the BpsBuilder order.
        const std::pair<unsigned, bool> seen[] = {
            {kSourceRead, stats.actions[0] > 0},           {kTargetRead, stats.actions[1] > 0},
            {kSourceCopy, stats.actions[2] > 0},           {kTargetCopy, stats.actions[3] > 0},
            {kOverlap, stats.overlappingTargetCopies > 0}, {kToEnd, stats.sourceCopiesToEnd > 0},
        };
        for (auto [need, used] : seen) {
            if (c.needs & need) {
                EXPECT_TRUE(used) << "action kind " << need << " not used";
            }
        }
        // What the tool writes: never larger than the in-place encoding.
        const Bytes chosen = CreateBps(c.source, c.target);
        const Bytes linear = CreateBpsLinear(c.source, c.target);
        EXPECT_EQ(DecodeBps(c.source, chosen), c.target);
        // Equal to the smaller size, so CreateBps never returns something larger than either of
        // the two encoders' results.
        EXPECT_EQ(chosen.size(), std::min(delta.size(), linear.size()));
    }
}

// Upper bounds on patch size where a delta should pay off: shuffled blocks, an insertion, a
// deletion, and a long zero run.
TEST(CliPatch, DeltaBpsIsSmallForMovedBlocksAndRuns) {
    std::mt19937 rng(11);
    const Bytes image = RandomBytes(rng, 4 << 20);
    const std::size_t n = image.size();
    const Bytes inserted = RandomBytes(rng, 64 << 10);
    const Bytes rom = RandomBytes(rng, 40000);
    struct Case {
        const char* name;
        const Bytes& source;
        Bytes target;
        std::size_t bound;
    };
    const Case cases[] = {
        // 64 copies of a few bytes each, the sizes and the CRCs.
        {"4 MiB, 64 KiB blocks shuffled", image, ShuffledBlocks(image, 64 << 10, rng), 800},
        // The new bytes themselves, and a few actions around them.
        {"4 MiB, 64 KiB inserted", image,
         Join({Cut(image, 0, n / 3), inserted, Cut(image, n / 3, n)}), inserted.size() + 64},
        {"4 MiB, 64 KiB deleted", image,
         Join({Cut(image, 0, n / 3 + 1), Cut(image, n / 3 + 1 + (64 << 10), n)}), 64},
        {"40 KB and 1 MiB of zeros", rom, Join({rom, Bytes(1 << 20, 0)}), 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes patch = CreateBps(c.source, c.target);
        EXPECT_EQ(DecodeBps(c.source, patch), c.target);
        EXPECT_LT(patch.size(), c.bound);
    }
}

// Runs the tool's apply command in its own process and checks its peak memory for both formats.
// The peak must stay under twice the combined source and target size, about 16.2 MiB here.
TEST(CliPatch, ApplyHoldsLittleMoreThanTheSourceAndTheResult) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's own memory would be counted";
#else
    // The tool itself, in its own process, so its peak memory can be read.
    std::mt19937 rng(23);
    const Bytes source = RandomBytes(rng, 4 << 20);
    Bytes target = source;
    for (int n = 0; n < 500; ++n) {
        target[rng() % target.size()] ^= 0x5A;
    }
    target.resize(target.size() + 100000, 0x33);
    testutil::TempDir dir{"skyreef-apply-memory"};
    testutil::WriteFile(dir.File("source.bin"), source);
    const std::pair<const char*, Bytes> patches[] = {{"p.bps", CreateBps(source, target)},
                                                     {"p.ips", CreateIps(source, target)}};
#ifdef _WIN32
    // A Windows program's working set holds more of the system (under Wine
    // all of Wine's), so what counts there is the peak above the tool's own
    // at rest, read the same way.
    clitest::Process idle({clitest::ToolPath(), {"--help"}, "", ""});
    ASSERT_EQ(idle.Finish(), 0);
    const auto atRest = static_cast<std::int64_t>(idle.PeakMemory());
    if (atRest == 0) {
        GTEST_SKIP() << "this system did not tell a finished program's peak memory";
    }
#else
    // Elsewhere the full peak is counted, with nothing subtracted.
    const std::int64_t atRest = 0;
#endif
    for (const auto& [name, patch] : patches) {
        SCOPED_TRACE(name);
        testutil::WriteFile(dir.File(name), patch);
        const std::string out = dir.File(std::string(name) + ".out");
        const std::string err = dir.File("apply.err");
        clitest::Process tool(
            {clitest::ToolPath(), {"apply", dir.File("source.bin"), dir.File(name), out}, "", err});
        ASSERT_EQ(tool.Finish(), 0) << clitest::ReadText(err);
        EXPECT_EQ(testutil::ReadFile(out), target);
        const auto peak = static_cast<std::int64_t>(tool.PeakMemory());
#ifdef _WIN32
        if (peak == 0) {
            GTEST_SKIP() << "this system did not tell a finished program's peak memory";
        }
#endif
        // The bound is twice source plus target, 2 × (4 MiB + 4 MiB + 100000) bytes, measured
        // above the resting peak.
        EXPECT_LT(peak - atRest, 2 * static_cast<std::int64_t>(source.size() + target.size()))
            << "peak " << peak << " bytes, " << atRest << " at rest";
    }
#endif
}
