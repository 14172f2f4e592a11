#pragma once

#include "fileops.h"
#include "options.h"
#include "romvalues.h"
#include "romlock.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace skyreef::cli {

/// Where notices go while a command line runs (its error stream): set for
/// the length of Run.
class NoticeStream {
public:
    explicit NoticeStream(std::ostream& err);
    ~NoticeStream();
    NoticeStream(const NoticeStream&) = delete;
    NoticeStream& operator=(const NoticeStream&) = delete;

private:
    std::ostream* previous_;
};

/// Prints what the file layer has to tell ("skyreef-cli: " and the notice,
/// a line each) on the error stream.
void PrintNotices(const std::vector<std::string>& notices);

/// Takes the image's lock for the command's length, as every command that
/// opens an image does: it waits for another program's command on the same
/// file, removes what killed commands left in its folder and puts back an
/// interrupted write. Raises IoError about path.
std::unique_ptr<RomLock> LockImage(const std::string& path);

/// The values of an image read through one handle, opened for reading and
/// writing as the window opens it. Raises IoError about path.
RomValues ReadValuesOf(const std::string& path);

/// The values of a file's content that is only looked at (read-only files
/// work too). Raises IoError about path.
RomValues LookAtValues(const std::string& path, const std::vector<std::uint8_t>& bytes);

/// The base patch and diff start from: --base (or its older name --from),
/// the backup with --against-backup, else the original where there is one.
std::string BaseOf(const Options& options, const std::string& path);

} // namespace skyreef::cli
