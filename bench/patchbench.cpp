// Patch figures for each kind of change: the sizes of our IPS and BPS
// patches (in-place and with copies), the time and peak memory of making a
// BPS patch with the tool, and the time of applying it beside a plain copy
// of the result. Prints a table; nothing here fails on a figure.
#include "patch.h"
#include "romlayout.h"
#include "table.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using skyreef::Bytes;
using skyreef::bench::Format;
using skyreef::bench::Table;

// Each case pairs a source with a target; every patch in the table turns that source into that
// target.
struct Case {
    std::string name;
    Bytes source;
    Bytes target;
};

// Each byte takes the low byte of one draw. Because the generator is seeded, every run builds the
// same cases.
Bytes Random(std::mt19937& rng, std::size_t size) {
    Bytes bytes(size);
    for (auto& b : bytes) {
        b = static_cast<std::uint8_t>(rng());
    }
    return bytes;
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// This copies the half-open range [from, to); callers keep to within the data's size.
Bytes Cut(const Bytes& data, std::size_t from, std::size_t to) {
    return Bytes(data.begin() + static_cast<std::ptrdiff_t>(from),
                 data.begin() + static_cast<std::ptrdiff_t>(to));
}

std::vector<Case> Cases() {
    // Every random piece below comes from this one generator in a fixed order. Reordering the
    // cases would change their bytes.
    std::mt19937 rng(1);
    const Bytes big = Random(rng, 4 << 20);
    const std::size_t n = big.size();
    std::vector<Case> cases;

    // 4 MiB divided by 64 KiB gives 64 blocks. order starts as the identity and is then shuffled
    // into a permutation.
    std::vector<std::size_t> order(n / (64 << 10));
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::shuffle(order.begin(), order.end(), rng);
    Bytes shuffled;
    for (std::size_t block : order) {
        // Each step joins the bytes gathered so far with the next block. The result has the same 4
        // MiB with the blocks reordered.
        shuffled = Join({shuffled, Cut(big, block * (64 << 10), (block + 1) * (64 << 10))});
    }
    cases.push_back({"4 MiB, 64 KiB blocks moved", big, shuffled});
    cases.push_back({"4 MiB, 64 KiB inserted", big,
                     Join({Cut(big, 0, n / 3), Random(rng, 64 << 10), Cut(big, n / 3, n)})});
    cases.push_back({"4 MiB, 64 KiB deleted", big,
                     Join({Cut(big, 0, n / 3), Cut(big, n / 3 + (64 << 10), n)})});
    cases.push_back({"4 MiB grown by 1 MiB", big, Join({big, Random(rng, 1 << 20)})});
    cases.push_back({"4 MiB shrunk by 1 MiB", big, Cut(big, 0, n - (1 << 20))});
    Bytes scattered = big;
    // Positions are drawn with repeats allowed, and XOR with 0x5A undoes itself. So a position
    // drawn twice is restored, and at most 2000 bytes differ.
    for (int k = 0; k < 2000; ++k) {
        scattered[rng() % n] ^= 0x5A;
    }
    cases.push_back({"4 MiB, 2000 single bytes", big, scattered});

    const Bytes rom = Random(rng, 40 << 10);
    cases.push_back({"40 KiB + 1 MiB of zeros", rom, Join({rom, Bytes(1 << 20, 0)})});
    Bytes levels = rom;
    // Every other level from 1 is edited: StripLength bytes at StripBase + level * 8 are flipped
    // by 0x11. Every third palette byte is then set to 0x0F, and the lives byte is set to 9.
    for (int level = 1; level <= skyreef::LevelCount; level += 2) {
        for (int slot = 0; slot < skyreef::StripLength; ++slot) {
            levels[static_cast<std::size_t>(skyreef::StripBase + level * 8 + slot)] ^= 0x11;
        }
    }
    for (int entry = 0; entry < skyreef::PaletteLength; entry += 3) {
        levels[static_cast<std::size_t>(skyreef::PaletteOffset + entry)] = 0x0F;
    }
    levels[skyreef::LivesOffset] = 9;
    cases.push_back({"40 KiB, level and palette edits", rom, levels});
    return cases;
}

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// seconds is -1 when a run's figures could not be read.
struct RunFigure {
    double seconds = 0;
    long peakKb = 0;
};

/// Runs a program to its end with its output discarded; prints its wall time
/// in seconds and peak memory in KiB. This runs in a small process of its
/// own: a child's peak counts the memory it was forked with, and the
/// benchmark holds its cases.
int Measure(char** argv) {
    // The clock starts before fork, so the time covers process creation and exec as well as the
    // program itself.
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        // Only standard output is discarded, because it would otherwise land in the pipe
        // RunProgram parses. The child's error stream passes through.
        int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, STDOUT_FILENO);
        }
        ::execv(argv[0], argv);
        // If execv fails, the child leaves with status 127 through _exit, which skips atexit
        // handlers and the flushing of stdio buffers copied from the parent.
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 returns the child's resource usage as well as its status. On Linux, ru_maxrss is in
    // kilobytes.
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "failed: %s\n", argv[0]);
        return 1;
    }
    // This writes the line "seconds peak-KiB" that RunProgram reads back with fscanf.
    std::printf("%.9f %ld\n", Seconds(std::chrono::steady_clock::now() - start), usage.ru_maxrss);
    return 0;
}

std::string g_self; // this program, for Measure

RunFigure RunProgram(const std::vector<std::string>& args) {
    // popen runs this through the shell, re-entering this program in its --measure mode. Each
    // argument is wrapped in single quotes.
    std::string command = "'" + g_self + "' --measure";
    for (const std::string& a : args) {
        command += " '" + a + "'";
    }
    RunFigure figure{-1, 0};
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        // If two numbers cannot be read, seconds stays -1. That includes a failed run, where
        // Measure writes nothing to standard output.
        if (std::fscanf(pipe, "%lf %ld", &figure.seconds, &figure.peakKb) != 2) {
            figure = {-1, 0};
        }
        ::pclose(pipe);
    }
    return figure;
}

/// The median of runs of a program, each after removing a file it writes.
RunFigure Median(int runs, const std::vector<std::string>& args, const std::string& removeFirst) {
    // The runs are sorted by seconds alone, and the peak memory comes from the same middle run.
    // With 9 runs, index 4 is taken; with 27 runs, index 13.
    std::vector<RunFigure> figures;
    for (int k = 0; k < runs; ++k) {
        // Removing the output first means each run creates a new file instead of overwriting the
        // one left by the previous run.
        if (!removeFirst.empty()) {
            ::unlink(removeFirst.c_str());
        }
        figures.push_back(RunProgram(args));
    }
    std::sort(figures.begin(), figures.end(),
              [](const RunFigure& a, const RunFigure& b) { return a.seconds < b.seconds; });
    return figures[figures.size() / 2];
}

void Write(const std::string& path, const Bytes& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() ||
        std::fclose(f) != 0) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

// Sizes under 10000 bytes print in bytes; larger ones print in KiB, so 20480 prints as 20.0 KiB.
std::string Size(std::size_t bytes) {
    return bytes < 10000 ? Format("%zu B", bytes) : Format("%.1f KiB", bytes / 1024.0);
}

} // namespace

int main(int argc, char** argv) {
    // argv + 2 is the program followed by its arguments, ending in the null pointer that execv
    // needs.
    if (argc > 2 && std::string(argv[1]) == "--measure") {
        return Measure(argv + 2);
    }
    g_self = "/proc/self/exe";
    {
        char path[4096];
        // readlink does not add a terminator, so only n bytes are taken. If readlink fails, the
        // /proc/self/exe link itself is used.
        ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
        if (n > 0) {
            g_self.assign(path, static_cast<std::size_t>(n));
        }
    }
    std::string cli = SKYREEF_BENCH_CLI;
    int runs = 9;
    // Arguments are read in pairs. Unknown pairs are ignored, and runs is at least 1.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--cli") {
            cli = argv[i + 1];
        } else if (std::string(argv[i]) == "--runs") {
            runs = std::max(1, std::atoi(argv[i + 1]));
        }
    }
    // mkdtemp replaces the XXXXXX in place, so afterwards folder holds the real name used for
    // every file below.
    char folder[] = "/tmp/skyreef-patchbench-XXXXXX";
    if (!::mkdtemp(folder)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string dir = folder;
    const std::string source = dir + "/source.bin", target = dir + "/target.bin",
                      patch = dir + "/patch.bps", out = dir + "/out.bin", copy = dir + "/copy.bin";

    Table table;
    table.Section("Patches (BPS made by the tool, median of " + std::to_string(runs) +
                      " runs; apply beside cp of the result)",
                  {"change", "IPS", "BPS linear", "BPS delta", "written", "make (core)",
                   "make (tool)", "make peak", "apply", "cp", "apply/cp", "apply peak"});
    for (const Case& c : Cases()) {
        std::fprintf(stderr, "%s...\n", c.name.c_str());
        std::string ips = "-";
        try {
            // When IPS cannot represent the change, the catch leaves "-" in the column.
            ips = Size(skyreef::CreateIps(c.source, c.target).size());
        } catch (const skyreef::IoError&) { // over IPS's 16 MiB
        }
        const std::size_t linear = skyreef::CreateBpsLinear(c.source, c.target).size();
        const std::size_t delta = skyreef::CreateBpsDelta(c.source, c.target).size();
        std::vector<double> makes;
        Bytes written;
        // The core library's make time is measured in process, and its median is taken after
        // sorting. written keeps the result of the last run.
        for (int k = 0; k < runs; ++k) {
            const auto start = std::chrono::steady_clock::now();
            written = skyreef::CreateBps(c.source, c.target);
            makes.push_back(Seconds(std::chrono::steady_clock::now() - start));
        }
        std::sort(makes.begin(), makes.end());
        Write(source, c.source);
        Write(target, c.target);
        const RunFigure make =
            Median(runs, {cli, "patch", target, "--from", source, "--bps", patch}, patch);
        // This overwrites the tool's patch with the core's, so apply is timed on the core's patch.
        Write(patch, written);
        const RunFigure apply = Median(runs, {cli, "apply", source, patch, out}, out);
        // Both apply and cp produce the target's bytes. So apply/cp shows the patch's cost over
        // simply writing the result.
        const RunFigure plain = Median(runs, {"/bin/cp", target, copy}, copy);
        table.Row({c.name, ips, Size(linear), Size(delta), Size(written.size()),
                   Format("%.1f ms", makes[makes.size() / 2] * 1e3),
                   Format("%.1f ms", make.seconds * 1e3), Format("%.1f MB", make.peakKb / 1024.0),
                   Format("%.1f ms", apply.seconds * 1e3), Format("%.1f ms", plain.seconds * 1e3),
                   Format("%.1fx", apply.seconds / plain.seconds),
                   Format("%.1f MB", apply.peakKb / 1024.0)});
    }
    // Removing the five files first empties the folder, which rmdir needs.
    for (const std::string& f : {source, target, patch, out, copy}) {
        ::unlink(f.c_str());
    }
    ::rmdir(folder);

    // The start-up runs are short, so each gets three times the runs. No file needs removing
    // between them.
    const RunFigure help = Median(runs * 3, {cli, "--help"}, "");
    const RunFigure nothing = Median(runs * 3, {"/bin/true"}, "");
    table.Section("Tool start-up (median)", {"program", "time", "peak"});
    table.Row({"skyreef-cli --help", Format("%.2f ms", help.seconds * 1e3),
               Format("%.1f MB", help.peakKb / 1024.0)});
    table.Row({"/bin/true", Format("%.2f ms", nothing.seconds * 1e3),
               Format("%.1f MB", nothing.peakKb / 1024.0)});
    std::fputs(table.Render().c_str(), stdout);
    return 0;
}
