#include "imagefiles.h"

#include "backup.h"
#include "bytefile.h"
#include "journal.h"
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

void RefuseInputAsOutput(const std::string& output, const std::string& image,
                         const std::vector<std::string>& otherInputs) {
    std::vector<std::string> inputs = otherInputs;
    inputs.push_back(image);
    for (const std::string& input : inputs) {
        if (output == input || SameFile(output, input)) {
            throw FileError("Refusing to write over an input file", output);
        }
    }
    // The image's own companions: what set and the window keep beside it.
    const std::pair<std::string, const char*> kept[] = {
        {BackupPath(image), "the image's backup"},
        {OriginalPath(image), "the image's clean original"},
        {JournalPath(image), "the image's roll-back journal"},
    };
    for (const auto& [path, what] : kept) {
        if (SameDestination(output, path)) {
            throw FileError(std::string("Refusing to write over ") + what, output);
        }
    }
}

} // namespace skyreef::cli
