// The editor's file commands over a fuzzed ROM image, with failing calls and a
// file cut short by someone else. Whatever happens, a command may change only
// the layout's bytes (Restore ROM: the whole file, to the backup's content),
// the backup changes only when it is made, and every failure is a known one.
//
// Input: two bytes choose the file's length, one the failing call, one the
// count of commands; then three bytes per command; the rest fills the strips,
// the palette, lives and rolls, in that order, over a patterned file.

#include "backup.h"
#include "ioerror.h"
#include "model_faults.h"
#include "romfiles.h"
#include "romlayout.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

using namespace skyreef;
using Bytes = std::vector<std::uint8_t>;

namespace {

const std::size_t kLengths[] = {0,     1,     1122,  1123,  1371,  10112, 10175,
                                10176, 14318, 14319, 22625, 22626, 40976};

void Require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "%s\n", what);
        std::abort();
    }
}

// Plain storage: the clean-up at exit runs after static strings are gone.
char g_folder[4096];

void RemoveFolder() {
    const std::string rom = std::string(g_folder) + "/rom.nes";
    unlink(rom.c_str());
    unlink(BackupPath(rom).c_str());
    rmdir(g_folder);
}

std::string Folder() {
    if (g_folder[0] == 0) {
        // tmpfs where there is one: the backup copy syncs every file it writes.
        const char* parent = std::getenv("SKYREEF_FUZZ_TMP");
        if (!parent || !*parent || std::strlen(parent) > 4000) {
            parent = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        }
        std::snprintf(g_folder, sizeof g_folder, "%s/skyreef-fuzz-XXXXXX", parent);
        Require(mkdtemp(g_folder) != nullptr, "no temp folder");
        std::atexit(&RemoveFolder);
    }
    return g_folder;
}

bool Exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

Bytes Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    Bytes bytes(in ? static_cast<std::size_t>(in.tellg()) : 0);
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

void Write(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

struct Input {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    std::uint8_t Next() { return at < size ? data[at++] : 0; }
};

/// What one command may write: a level's strip with lives and rolls, or the
/// palette block, or nothing.
struct Writes {
    int level = 0;
    bool palette = false;
    bool Allow(std::size_t offset) const {
        const auto at = static_cast<std::int64_t>(offset);
        if (level > 0) {
            return (at >= StripOffset(level) && at < StripOffset(level) + StripLength) ||
                   at == LivesOffset || at == RollsOffset;
        }
        return palette && at >= PaletteOffset && at < PaletteOffset + PaletteLength;
    }
};

/// The ROM may differ from before only where the command writes; bytes past
/// the old end that were not written are zero. Kept out of the coverage the
/// fuzzer steers by: it is the check, not the code under test, and the
/// slowest part of a run.
__attribute__((no_sanitize("coverage"))) void
RequireOnlyLayoutChanged(const Bytes& before, const Bytes& after, const Writes& writes) {
    for (std::size_t k = 0; k < std::max(before.size(), after.size()); ++k) {
        if (writes.Allow(k)) {
            continue;
        }
        Require(k < after.size(), "the ROM got shorter");
        Require(k < before.size() ? after[k] == before[k] : after[k] == 0,
                "a byte outside the layout changed");
    }
}

void RequireKnownFailure(const IoError& e) {
    const std::string message = e.what();
    static const char* const kKnown[] = {"File not found",          "Invalid filename",
                                         "Too many open files",     "File access denied",
                                         "Read beyond end of file", "Disk full",
                                         "Write beyond end of file"};
    for (const char* known : kKnown) {
        if (message == known) {
            return;
        }
    }
    Require(message.rfind("I/O error ", 0) == 0 && message.size() > 10 &&
                message.find_first_not_of("0123456789", 10) == std::string::npos,
            "a failure outside the message table");
}

faults::Plan PlanFrom(std::uint8_t choice) {
    static const int kErrors[] = {EIO, ENOSPC, 0, EMFILE, EACCES, ESTALE, EINTR};
    faults::Plan plan;
    if (choice == 0) {
        return plan;
    }
    const faults::Fault fault{choice / 8 % 16 + 1, kErrors[choice % 7]};
    switch (choice / 128) {
    case 0:
        plan.read = fault;
        break;
    default:
        plan.write = fault;
        break;
    }
    if (choice % 5 == 0) {
        plan.open = {1, EMFILE};
    }
    if (choice % 3 == 0) {
        plan.interruptPercent = 30;
    }
    return plan;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in{data, size};
    const std::uint8_t lengthKind = in.Next();
    const std::uint8_t lengthValue = in.Next();
    const std::size_t length = lengthKind & 0x80 ? kLengths[lengthValue % std::size(kLengths)]
                                                 : ((lengthKind << 8 | lengthValue) * 7) % 41001;
    const faults::Plan plan = PlanFrom(in.Next());
    const int commands = in.Next() % 12;
    const std::size_t commandStart = in.at;
    in.at = std::min(size, in.at + 3 * static_cast<std::size_t>(commands));

    Bytes rom(length);
    for (std::size_t k = 0; k < length; ++k) {
        rom[k] = static_cast<std::uint8_t>(k * 131 + (k >> 8));
    }
    std::vector<std::int64_t> fill;
    for (std::int64_t k = StripOffset(1); k < StripOffset(33); ++k) {
        fill.push_back(k);
    }
    for (int k = 0; k < PaletteLength; ++k) {
        fill.push_back(PaletteOffset + k);
    }
    fill.push_back(LivesOffset);
    fill.push_back(RollsOffset);
    for (std::int64_t offset : fill) {
        if (in.at >= size) {
            break;
        }
        const std::uint8_t value = in.Next();
        if (offset < static_cast<std::int64_t>(length)) {
            rom[offset] = value;
        }
    }

    const std::string path = Folder() + "/rom.nes";
    const std::string backup = BackupPath(path);
    Write(path, rom);
    unlink(backup.c_str());

    RomFiles state;
    state.BindRom(path);
    PaletteSquares squares{};
    faults::Injector injector(plan);
    Input ops{data + commandStart,
              std::min(size - commandStart, 3 * static_cast<std::size_t>(commands))};
    for (int c = 0; c < commands; ++c) {
        const std::uint8_t op = ops.Next(), a = ops.Next(), b = ops.Next();
        const int level = a % LevelCount + 1;
        const Bytes before = Read(path);
        const bool hadBackup = Exists(backup);
        const Bytes backupBefore = hadBackup ? Read(backup) : Bytes{};
        Writes writes;
        bool restoredRom = false;
        bool madeBackup = false;
        try {
            switch (op % 10) {
            case 0:
                state.LoadLevel(level, [](int, std::uint8_t) {});
                break;
            case 1: {
                Strip codes;
                for (int k = 0; k < StripLength; ++k) {
                    codes[k] = static_cast<std::uint8_t>(b + k * 3);
                }
                writes.level = level;
                state.SaveLevel(level, codes, b, a);
                break;
            }
            case 2:
                state.LoadPalette(
                    [&](int swatch, std::uint8_t byte) { squares[swatch - 1] = byte; });
                break;
            case 3:
                if (b % 3 == 0) {
                    squares[a % 64].reset();
                } else {
                    squares[a % 64] =
                        NextColour(static_cast<std::uint8_t>(squares[a % 64].value_or(0) + b));
                }
                writes.palette = true;
                state.SavePalette(squares);
                break;
            case 4:
                madeBackup = state.MakeBackup();
                break;
            case 5:
                restoredRom = state.RestoreRomFile();
                break;
            case 6:
                state.RestoreLevel(level, [](int, std::uint8_t) {});
                break;
            case 7:
                state.RestorePalette(
                    [&](int swatch, std::uint8_t byte) { squares[swatch - 1] = byte; });
                break;
            case 8: {
                // Someone else cuts the file short.
                Bytes cut = before;
                cut.resize(std::min(cut.size(), static_cast<std::size_t>(a) * 97 + b));
                Write(path, cut);
                continue;
            }
            default:
                state.BindRom(path);
                break;
            }
        } catch (const IoError& e) {
            RequireKnownFailure(e);
        }
        const Bytes after = Read(path);
        if (restoredRom) {
            Require(hadBackup && after == backupBefore,
                    "Restore ROM did not bring the backup back");
        } else {
            RequireOnlyLayoutChanged(before, after, writes);
        }
        if (madeBackup) {
            Require(Read(backup) == after, "the backup is not the ROM's copy");
        } else {
            Require(Exists(backup) == hadBackup && (!hadBackup || Read(backup) == backupBefore),
                    "the backup changed without being made");
        }
    }
    state.Shutdown();
    return 0;
}
