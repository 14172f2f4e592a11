// skyreef-cli: the editor's file operations from the command line.
#include "commands.h"
#include "fileops.h"
#include "ioerror.h"

#include <csignal>
#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

namespace {

/// Standard output written with the core's WriteAll, keeping the first
/// failure's reason: stdio drops it once its buffer has been thrown away.
class StandardOutput : public std::streambuf {
public:
    StandardOutput() { setp(buffer_, buffer_ + sizeof buffer_); }

    /// The reason of the first failed write ("Disk full", ...), or "".
    const std::string& Failure() const { return failure_; }

protected:
    int_type overflow(int_type ch) override {
        if (!Drain()) {
            return traits_type::eof();
        }
        if (!traits_type::eq_int_type(ch, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(ch);
            pbump(1);
        }
        return traits_type::not_eof(ch);
    }

    int sync() override { return Drain() ? 0 : -1; }

private:
    bool Drain() {
        if (failure_.empty() && pptr() > pbase()) {
            try {
                skyreef::WriteAll(skyreef::StandardOutputDescriptor, pbase(),
                                  static_cast<std::size_t>(pptr() - pbase()));
            } catch (const skyreef::IoError& e) {
                failure_ = e.what();
            }
        }
        setp(buffer_, buffer_ + sizeof buffer_);
        return failure_.empty();
    }

    char buffer_[65536];
    std::string failure_;
};

} // namespace

int main(int argc, char** argv) {
#ifdef SIGXFSZ
    // Over a file size limit, a write then fails with "File too large",
    // which the command reports, instead of killing the tool without a word.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
#ifdef SIGPIPE
    // A reader that went away (| head) fails the write instead of killing
    // the tool, so a command whose work is done says so and exits with 3.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    std::vector<std::string> args = skyreef::ProgramArguments(argc, argv);
    skyreef::NameSystemErrors(true);
    skyreef::UseUtf8Console();
    StandardOutput output;
    std::ostream out(&output);
    if (skyreef::IsTerminal(skyreef::StandardOutputDescriptor)) {
        out.setf(std::ios::unitbuf); // lines appear in order with the messages
    }
    std::string changed;
    int status = skyreef::cli::Run(args, out, std::cerr, &changed);
    out.flush();

    // Results that never reached their reader (a full disk, say) must not
    // pass for success: a script would go on with half a listing. When the
    // work itself was done, that is said, so it is not done twice.
    if (!output.Failure().empty()) {
        if (status == skyreef::cli::ExitOk && !changed.empty()) {
            std::cerr << "skyreef-cli: " << changed
                      << "; the report could not be written: " << output.Failure() << "\n";
            return skyreef::cli::ExitReportLost;
        }
        std::cerr << "skyreef-cli: cannot write standard output: " << output.Failure() << "\n";
        // diff's 0 and 1 are its answer: without its list it has none.
        const int failed = skyreef::cli::FailureStatus(args);
        if (failed != skyreef::cli::ExitFailure) {
            return failed;
        }
        return status != skyreef::cli::ExitOk ? status : skyreef::cli::ExitFailure;
    }
    return status;
}
