// Measures the editor's start-up, memory, window commands and core file
// operations in one run and prints them in a table beside their targets.
// Progress and Google Benchmark's own output go to the error stream; the
// table goes to standard output.
#include "commands.h"
#include "corebench.h"
#include "ioerror.h"
#include "startup.h"
#include "stats.h"
#include "table.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <fstream>
#include <set>
#include <thread>

namespace {

using namespace skyreef::bench;

// The targets are ratios of the editor to the bare window rather than absolute times. A ratio of
// 1.3 lets the editor take 30 % longer to its painted frame, or hold 30 % more peak memory, than a
// window of plain buttons.
constexpr double kStartupRatioTarget = 1.3;
constexpr double kMemoryRatioTarget = 1.3;
// This is the default painted-p95 budget for a window command. A CommandTimes with a positive
// targetP95Ms replaces it in MeasureWindowCommands.
constexpr double kCommandP95TargetMs = 4.0;

// The three path defaults come from build-time macros. trace stays empty unless --trace is given.
struct Options {
    int starts = 15;
    int runs = 300;
    int warmup = 10;
    // main tests each name with count(). --only replaces the whole set, so a name it does not list
    // is skipped, and a misspelt name runs nothing.
    std::set<std::string> sections{"startup", "commands", "core"};
    std::string pictures = SKYREEF_BENCH_PICTURES_DIR;
    std::string editorProbe = SKYREEF_BENCH_EDITOR_PROBE;
    std::string bareWindow = SKYREEF_BENCH_BARE_WINDOW;
    std::string trace;
};

const char* const kUsage =
    "usage: skyreef-bench [options] [--benchmark_* flags for the core operations]\n"
    "  --starts N        starts of each program, alternating (default 15)\n"
    "  --runs N          recorded runs of each window command (default 300)\n"
    "  --warmup N        unrecorded runs before those (default 10)\n"
    "  --only LIST       what to run, of startup,commands,core (default all)\n"
    "  --dir FOLDER      where the temporary ROM images go (default: TMPDIR or /tmp)\n"
    "  --pictures DIR    the generated pictures' folder\n"
    "  --editor-probe P  the editor's start-up probe program\n"
    "  --bare-window P   the bare window program\n"
    "  --trace FILE      write each recorded command run to FILE (tab-separated)\n"
    "The programs run offscreen unless DISPLAY or QT_QPA_PLATFORM is set.\n";

// This runs after benchmark::Initialize, which takes the --benchmark_* flags it knows out of argv.
// Any argument left that is not listed here exits with status 2 and the usage text.
Options ParseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Advancing i consumes the next argument, so the loop does not see it again. A flag given
        // last with no value exits with status 2.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n%s", arg.c_str(), kUsage);
                std::exit(2);
            }
            return argv[++i];
        };
        // atoi gives 0 for text that is not a number, so non-numbers are rejected here along with
        // zero and negatives.
        auto count = [&]() {
            const int n = std::atoi(value().c_str());
            if (n < 1) {
                std::fprintf(stderr, "%s must be at least 1\n", arg.c_str());
                std::exit(2);
            }
            return n;
        };
        if (arg == "--starts") {
            o.starts = count();
        } else if (arg == "--runs") {
            o.runs = count();
        } else if (arg == "--warmup") {
            // --warmup skips count(), so 0 is accepted and means no unrecorded runs.
            o.warmup = std::atoi(value().c_str());
        } else if (arg == "--only") {
            o.sections.clear();
            std::string list = value();
            // start may equal the size, so a trailing comma adds an empty name. For example,
            // "startup,core" finds a comma at 7, inserts "startup", resumes at 8, then inserts
            // "core" and stops at start 13.
            for (std::size_t start = 0; start <= list.size();) {
                std::size_t comma = list.find(',', start);
                if (comma == std::string::npos) {
                    comma = list.size();
                }
                o.sections.insert(list.substr(start, comma - start));
                start = comma + 1;
            }
        } else if (arg == "--dir") {
            // TMPDIR is set in this process before ProbeEnvironment copies the environment. So
            // both StartOnce's temp_directory_path and the probes' environment see the new folder.
            setenv("TMPDIR", value().c_str(), 1);
        } else if (arg == "--pictures") {
            o.pictures = value();
        } else if (arg == "--editor-probe") {
            o.editorProbe = value();
        } else if (arg == "--bare-window") {
            o.bareWindow = value();
        } else if (arg == "--trace") {
            o.trace = value();
        } else {
            std::fprintf(stderr, "unknown option %s\n%s", arg.c_str(), kUsage);
            std::exit(2);
        }
    }
    return o;
}

std::string LoadAverage() {
    // The first two fields of /proc/loadavg are the 1- and 5-minute averages. If the file cannot
    // be read, both stay empty.
    std::ifstream in("/proc/loadavg");
    std::string one, five;
    in >> one >> five;
    return one + " (1 min), " + five + " (5 min)";
}

std::string Ms(double ms) {
    return Format("%.2f ms", ms);
}
std::string Ratio(double r) {
    return Format("%.2f x", r);
}
std::string MiB(double kib) {
    return Format("%.1f MiB", kib / 1024.0);
}

void MeasureStartup(const Options& o, const std::vector<std::string>& environment, Table& table) {
    // Each probe is started 1 + starts times in all; the first start of each is dropped.
    const Probe editor{"skyreef-editor-startup-probe", o.editorProbe, o.pictures};
    const Probe bare{"skyreef-bare-window", o.bareWindow, o.pictures};
    // One unrecorded start each, so neither pays alone for a cold file cache.
    StartOnce(editor, environment);
    StartOnce(bare, environment);
    std::vector<StartRun> editorRuns, bareRuns;
    for (int i = 0; i < o.starts; ++i) {
        // Alternate which goes first, so drift in the machine's load falls on both.
        if (i % 2 == 0) {
            editorRuns.push_back(StartOnce(editor, environment));
            bareRuns.push_back(StartOnce(bare, environment));
        } else {
            bareRuns.push_back(StartOnce(bare, environment));
            editorRuns.push_back(StartOnce(editor, environment));
        }
        std::fprintf(stderr, "\rstart-up: %d/%d of each", i + 1, o.starts);
    }
    std::fprintf(stderr, "\n");

    // field is a pointer to member, so this one lambda reads both the double timings and the long
    // peakKib. It returns the whole Summary, not just the median.
    auto median = [](const std::vector<StartRun>& runs, auto field) {
        std::vector<double> values;
        for (const auto& r : runs) {
            values.push_back(static_cast<double>(r.*field));
        }
        return Summarize(values);
    };
    // These four summaries feed the fastest/slowest rows and the ratios. The per-program rows
    // below recompute their medians from the same runs.
    const Summary eFrame = median(editorRuns, &StartRun::toFrameMs);
    const Summary bFrame = median(bareRuns, &StartRun::toFrameMs);
    const Summary eMem = median(editorRuns, &StartRun::peakKib);
    const Summary bMem = median(bareRuns, &StartRun::peakKib);

    table.Section(Format("Start-up to the first painted frame, whole process, median of %d starts "
                         "each (alternating)",
                         o.starts),
                  {"program", "to main()", "to 1st paint", "to painted frame", "peak RSS"});
    for (const auto& [label, runs] : {std::pair{"editor (startup probe)", &editorRuns},
                                      std::pair{"bare window, 20 buttons", &bareRuns}}) {
        table.Row({label, Ms(median(*runs, &StartRun::toMainMs).median),
                   Ms(median(*runs, &StartRun::toPaintMs).median),
                   Ms(median(*runs, &StartRun::toFrameMs).median),
                   MiB(median(*runs, &StartRun::peakKib).median)});
    }
    // peakKib is in KiB, so dividing by 1024 gives MiB; for example, 51200 KiB prints as 50.0.
    table.Row({"  editor, fastest / slowest", "", "",
               Format("%.1f / %.1f ms", eFrame.min, eFrame.max),
               Format("%.1f / %.1f MiB", eMem.min / 1024, eMem.max / 1024)});
    table.Row({"  bare window, fastest / slowest", "", "",
               Format("%.1f / %.1f ms", bFrame.min, bFrame.max),
               Format("%.1f / %.1f MiB", bMem.min / 1024, bMem.max / 1024)});
    // These are ratios of medians. For example, 130 ms over 100 ms gives 1.30 x, which passes
    // because the check uses <=.
    const double startRatio = eFrame.median / bFrame.median;
    const double memRatio = eMem.median / bMem.median;
    table.Row({"editor / bare window", "", "", Ratio(startRatio), Ratio(memRatio)});
    table.Row({"target", "", "", Format("<= %.2f x", kStartupRatioTarget),
               Format("<= %.2f x", kMemoryRatioTarget)});
    table.Row({"verdict", "", "", Verdict(startRatio <= kStartupRatioTarget),
               Verdict(memRatio <= kMemoryRatioTarget)});
}

// MeasureCommands needs the QApplication that main keeps alive around this call. It also fills
// romNote, which goes into the section heading.
void MeasureWindowCommands(const Options& o, Table& table) {
    CommandOptions options;
    options.picturesFolder = o.pictures;
    options.runs = o.runs;
    options.warmup = o.warmup;
    options.tracePath = o.trace;
    std::string romNote;
    std::fprintf(stderr, "window commands: %d runs each...\n", o.warmup + o.runs);
    const std::vector<CommandTimes> all = MeasureCommands(options, romNote);

    table.Section(Format("Window commands in process, %s, no error reported; %d runs each after "
                         "%d unrecorded\n  (handler: until the handler returns; painted: until "
                         "its repaint is done)",
                         romNote.c_str(), o.runs, o.warmup),
                  {"command", "handler p50", "handler p95", "painted p50", "painted p95",
                   "painted max", "CPU p95", "target", "verdict"});
    for (const CommandTimes& c : all) {
        const Summary handler = Summarize(c.handlerMs);
        const Summary painted = Summarize(c.paintedMs);
        const Summary cpu = Summarize(c.paintedCpuMs);
        // A command with no positive targetP95Ms of its own is judged against the shared 4 ms
        // budget.
        const double target = c.targetP95Ms > 0 ? c.targetP95Ms : kCommandP95TargetMs;
        // Only painted p95 decides the verdict, and it must be strictly below the target. Handler
        // and CPU figures are shown but not judged.
        table.Row({c.name, Ms(handler.median), Ms(handler.p95), Ms(painted.median), Ms(painted.p95),
                   Ms(painted.max), Ms(cpu.p95), Format("p95 < %.3g ms", target),
                   Verdict(painted.p95 < target)});
    }
}

void MeasureCore(Table& table) {
    std::fprintf(stderr, "core operations (Google Benchmark):\n");
    // Google Benchmark prints its own report to the error stream. Only the returned figures reach
    // the table.
    const std::vector<CoreFigure> figures = RunCoreBenchmarks();
    table.Section("Core operations alone (Google Benchmark, wall-clock mean per operation, no "
                  "target)",
                  {"operation", "per operation", "iterations"});
    for (const CoreFigure& f : figures) {
        table.Row(
            {f.name,
             f.realUsPerOp >= 1000 ? Ms(f.realUsPerOp / 1000) : Format("%.2f us", f.realUsPerOp),
             Format("%lld", f.iterations)});
    }
}

} // namespace

int main(int argc, char** argv) {
    // Google Benchmark would answer --help with its own flags only.
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") {
            std::printf("%s", kUsage);
            return 0;
        }
    }
    // Initialize must come before ParseOptions. Otherwise the --benchmark_* flags would still be
    // in argv and be rejected as unknown options.
    benchmark::Initialize(&argc, argv);
    const Options o = ParseOptions(argc, argv);

    std::string display;
    // This builds a copy of the environment with the offscreen platform added when needed. This
    // process's own environment is changed only later, by the commands section.
    const std::vector<std::string> environment = ProbeEnvironment(display);
    // The load is sampled before and after all sections and both values go into the header, so a
    // busy machine shows up beside its figures.
    const std::string loadBefore = LoadAverage();
    Table table;
    try {
        if (o.sections.count("startup")) {
            MeasureStartup(o, environment, table);
        }
        if (o.sections.count("commands")) {
            // The window in this process uses the display the probes used.
            if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY")) {
                setenv("QT_QPA_PLATFORM", "offscreen", 1);
            }
            // Qt is given only the program name, so no benchmark or skyreef flag reaches its
            // argument parsing. The QApplication is destroyed at the end of this block, before the
            // core section runs.
            int qtArgc = 1;
            char* qtArgv[] = {argv[0], nullptr};
            QApplication app(qtArgc, qtArgv);
            MeasureWindowCommands(o, table);
        }
        if (o.sections.count("core")) {
            MeasureCore(table);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "benchmark stopped: %s\n", skyreef::ErrorText(e).c_str());
        return 1;
    }
    benchmark::Shutdown();

    // The header is written only after all measuring is done, so the header and table go to
    // standard output together.
    const std::time_t now = std::time(nullptr);
    char when[32];
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", std::localtime(&now));
    std::printf("Skyreef Level Editor benchmark, %s\n", when);
    std::printf("  build %s, Qt %s, display %s, %u CPUs\n", SKYREEF_BENCH_BUILD_TYPE, qVersion(),
                display.c_str(), std::thread::hardware_concurrency());
    std::printf("  load average before %s, after %s\n", loadBefore.c_str(), LoadAverage().c_str());
    std::printf("%s", table.Render().c_str());
    if (o.sections.count("commands")) {
        std::printf(
            "\n  CPU p95 is the window thread's own processor time over the painted span. Where\n"
            "  painted p95 stands well above it, the rest was waiting: on the disk (the "
            "whole-file\n"
            "  copies sync the new file) or for a processor (other processes, Qt's drawing "
            "threads).\n");
    }
    std::printf(
        "  Figures move with the machine's load; the verdicts inform and never fail the run.\n");
    return 0;
}
