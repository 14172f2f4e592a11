// IPS and BPS patches: every patch the tool writes is decoded here by a
// reader written from the formats alone, and the tool's own applier is fed
// patches it did not write.
#include "patch.h"
#include "patchdecoders.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using patchtest::BitwiseCrc32;
using patchtest::DecodeBps;
using patchtest::DecodeIps;
using patchtest::IpsStats;
using skyreef::ApplyBps;
using skyreef::ApplyIps;
using skyreef::ApplyPatch;
using skyreef::Bytes;
using skyreef::CreateBps;
using skyreef::CreateIps;
using skyreef::PatchError;

namespace {

constexpr std::size_t kEofOffset = 0x454F46;

// ---- hand-built BPS patches ----

class BpsBuilder {
public:
    BpsBuilder(std::size_t sourceSize, std::size_t targetSize) {
        bytes_ = {'B', 'P', 'S', '1'};
        Number(sourceSize);
        Number(targetSize);
        Number(0);
    }
    BpsBuilder& SourceRead(std::uint64_t length) { return Action(0, length); }
    BpsBuilder& TargetRead(const Bytes& data) {
        Action(1, data.size());
        bytes_.insert(bytes_.end(), data.begin(), data.end());
        return *this;
    }
    BpsBuilder& SourceCopy(std::uint64_t length, std::int64_t delta) {
        Action(2, length);
        return Offset(delta);
    }
    BpsBuilder& TargetCopy(std::uint64_t length, std::int64_t delta) {
        Action(3, length);
        return Offset(delta);
    }
    Bytes Finish(const Bytes& source, const Bytes& target) {
        Le32(BitwiseCrc32(source, source.size()));
        Le32(BitwiseCrc32(target, target.size()));
        Le32(BitwiseCrc32(bytes_, bytes_.size()));
        return bytes_;
    }

private:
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
        Number(((length - 1) << 2) | static_cast<std::uint64_t>(kind));
        return *this;
    }
    BpsBuilder& Offset(std::int64_t delta) {
        std::uint64_t magnitude = static_cast<std::uint64_t>(delta < 0 ? -delta : delta);
        Number(magnitude << 1 | (delta < 0 ? 1 : 0));
        return *this;
    }
    void Le32(std::uint32_t v) {
        for (int k = 0; k < 4; ++k) {
            bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
        }
    }
    Bytes bytes_;
};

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
    EXPECT_EQ(ApplyBps(source, bps), target);
}

} // namespace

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
            std::size_t len = std::min<std::size_t>(rng() % 300, target.size() - at);
            std::fill_n(target.begin() + static_cast<std::ptrdiff_t>(at), len,
                        static_cast<std::uint8_t>(rng()));
        }
        switch (rng() % 3) {
        case 0:
            target.resize(target.size() + rng() % 500, static_cast<std::uint8_t>(rng()));
            break;
        case 1:
            target.resize(target.size() - rng() % (target.size() + 1));
            break;
        default:
            break;
        }
        IpsStats stats;
        ExpectRoundTrips(source, target, &stats);
        EXPECT_EQ(stats.truncates, target.size() < source.size());
    }
}

TEST(CliPatch, EdgeCasesRoundTrip) {
    std::mt19937 rng(99);
    const Bytes big = RandomBytes(rng, kEofOffset + 0x20000);
    // big with [from, to) set to fill, or inverted when there is no fill.
    struct Change {
        std::size_t from;
        std::size_t to;
        std::optional<std::uint8_t> fill;
    };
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

TEST(CliPatch, IpsCoversSixteenMiBAndRefusesMore) {
    Bytes source(skyreef::IpsMaxFileSize, 0);
    Bytes target = source;
    target.back() = 1; // a record at offset 0xFFFFFF, the last one 3 bytes can hold
    EXPECT_EQ(DecodeIps(source, CreateIps(source, target)), target);

    target.push_back(2);
    try {
        CreateIps(source, target);
        FAIL() << "a 16 MiB + 1 byte target was accepted";
    } catch (const PatchError& e) {
        EXPECT_NE(std::string(e.what()).find("16 MiB"), std::string::npos) << e.what();
    }
    EXPECT_THROW(CreateIps(target, source), PatchError);
}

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
    EXPECT_EQ(ApplyBps(source, patch), target);
    EXPECT_EQ(ApplyPatch(source, patch), target);
}

TEST(CliPatch, RefusesBpsThatDoesNotFit) {
    std::mt19937 rng(5);
    const Bytes source = RandomBytes(rng, 2000);
    Bytes target = source;
    target[10] ^= 0xFF;
    target.resize(2100, 0x42);
    const Bytes patch = CreateBps(source, target);

    Bytes otherSource = source;
    otherSource[1500] ^= 1;
    Bytes badTargetCrc = patch;
    badTargetCrc[patch.size() - 8] ^= 1;
    Bytes badPatchCrc = patch;
    badPatchCrc.back() ^= 1;
    Bytes badAction = BpsBuilder(source.size(), target.size())
                          .SourceRead(2000)
                          .TargetCopy(100, 5000)
                          .Finish(source, target);
    Bytes shortActions =
        BpsBuilder(source.size(), target.size()).SourceRead(2000).Finish(source, target);
    Bytes hugeTarget = BpsBuilder(source.size(), 1u << 30).SourceRead(2000).Finish(source, target);
    Bytes hugeSource = BpsBuilder(1u << 30, target.size()).SourceRead(2000).Finish(source, target);
    struct Case {
        const char* name;
        Bytes source;
        Bytes patch;
        const char* message;
    };
    const Case cases[] = {
        {"other source", otherSource, patch, "source CRC mismatch"},
        {"shorter source", Bytes(source.begin(), source.end() - 1), patch, "is for a file of"},
        {"damaged target CRC", source, badTargetCrc, "target CRC mismatch"},
        {"damaged patch CRC", source, badPatchCrc, "patch CRC mismatch"},
        {"copy past the end", source, badAction, "damaged BPS patch"},
        {"too few actions", source, shortActions, "damaged BPS patch"},
        {"1 GiB target", source, hugeTarget,
         "the patch declares a target of 1073741824 bytes, over the 64 MiB limit"},
        {"1 GiB source", source, hugeSource,
         "the patch declares a source of 1073741824 bytes, over the 64 MiB limit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            ApplyBps(c.source, c.patch);
            ADD_FAILURE() << "applied";
        } catch (const PatchError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(CliPatch, RefusesAHugeDeclaredTargetWithoutAllocatingIt) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory does not fit under an address limit";
#else
    // A patch of a few bytes claiming 1 GiB, applied where 256 MiB more
    // cannot be had: it must be refused for its claim, not by running out.
    const Bytes source(100, 0x11);
    const Bytes patch = BpsBuilder(source.size(), 1u << 30).SourceRead(100).Finish(source, source);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        long pages = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1) {
                pages = 0;
            }
            std::fclose(statm);
        }
        rlim_t now = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
        rlimit limit{now + (256u << 20), now + (256u << 20)};
        if (pages == 0 || setrlimit(RLIMIT_AS, &limit) != 0) {
            _exit(3);
        }
        try {
            ApplyBps(source, patch);
        } catch (const PatchError& e) {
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

TEST(CliPatch, RefusesDamagedIpsAndUnknownPatches) {
    const Bytes source(100, 0);
    const Bytes cases[] = {
        {'P', 'A', 'T', 'C', 'H', 0, 0, 1, 0, 4, 'x'},                    // data cut short
        {'P', 'A', 'T', 'C', 'H', 0, 0, 1, 0, 1, 'x'},                    // no EOF
        {'P', 'A', 'T', 'C', 'H', 'E', 'O', 'F', 0},                      // junk after EOF
        {'P', 'A', 'T', 'C', 'H', 0, 0, 1, 0, 0, 0, 0, 7, 'E', 'O', 'F'}, // empty run
        {'N', 'O', 'P', 'E'},
    };
    for (const Bytes& patch : cases) {
        EXPECT_THROW(ApplyPatch(source, patch), PatchError);
    }
}

TEST(CliPatch, DamagedPatchesAreRefusedCleanly) {
    // Any change to a BPS patch breaks one of its CRCs, however the actions
    // read; an IPS has no checks but must still fail only with PatchError.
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
            bool bps = patch[0] == 'B';
            if (rng() % 4 == 0) {
                patch.resize(patch.size() - 1 - rng() % (patch.size() / 2));
            } else {
                patch[4 + rng() % (patch.size() - 4)] ^= static_cast<std::uint8_t>(1 + rng() % 255);
            }
            try {
                ApplyPatch(source, patch);
                EXPECT_FALSE(bps) << "a damaged BPS patch was applied";
            } catch (const PatchError&) {
            }
        }
    }
}
