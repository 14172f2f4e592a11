/*
 * Lets commands reach the file layer with each failure tied to a path: every helper hands the path
 * and its work to ForPath, and notices from the lock are printed on whichever stream the innermost
 * live NoticeStream installed. NoticeStream objects nest, each saving the stream that was current
 * and restoring it when destroyed, so they must end in reverse order of creation.
 */
#include "imagefiles.h"

#include "backup.h"
#include "bytefile.h"
#include "outputfiles.h"
#include "romlock.h"
#include "valuesfile.h"

#include <ostream>

namespace skyreef::cli {

namespace {
// A function-local static, so the slot exists before any NoticeStream is built; null means no
// stream is installed.
std::ostream*& Notices() {
    static std::ostream* stream = nullptr;
    return stream;
}
} // namespace

NoticeStream::NoticeStream(std::ostream& err) : previous_(Notices()) {
    Notices() = &err;
}

NoticeStream::~NoticeStream() {
    Notices() = previous_;
}

// With no stream installed, each notice is dropped without a word.
void PrintNotices(const std::vector<std::string>& notices) {
    for (const std::string& notice : notices) {
        if (Notices()) {
            *Notices() << "skyreef-cli: " << notice << "\n";
        }
    }
}

std::unique_ptr<RomLock> LockImage(const std::string& path) {
    auto lock = ForPath(path, [&] { return std::make_unique<RomLock>(path); });
    PrintNotices(lock->Notices());
    return lock;
}

// The ByteFile is bound outside ForPath; only opening, reading and closing run inside it.
RomValues ReadValuesOf(const std::string& path) {
    ByteFile file;
    file.Bind(path);
    return ForPath(path, [&] {
        file.Open();
        RomValues values = ReadRomValues(file);
        file.Close();
        return values;
    });
}

RomValues LookAtValues(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    return ForPath(path, [&] { return RomValuesFromBytes(bytes); });
}

// Counts the three choices and refuses more than one, so "--base a --from b" counts 2 and throws;
// the choice below therefore only ever sees one of named and older.
std::string BaseOf(const Options& options, const std::string& path) {
    auto named = options.Value("--base");
    auto older = options.Value("--from");
    const bool backup = options.Has("--against-backup");
    if ((named ? 1 : 0) + (older ? 1 : 0) + (backup ? 1 : 0) > 1) {
        throw UsageError("give one of --base PATH and --against-backup");
    }
    if (named || older) {
        return named ? *named : *older;
    }
    return backup ? BackupPath(path) : DefaultPatchBase(path);
}

} // namespace skyreef::cli
