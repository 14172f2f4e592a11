#include "imagefiles.h"

#include "backup.h"
#include "bytefile.h"
#include "outputfiles.h"

namespace skyreef::cli {

std::unique_ptr<RomLock> LockImage(const std::string& path) {
    return ForPath(path, [&] { return std::make_unique<RomLock>(path); });
}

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
