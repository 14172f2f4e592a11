// The editor's own command line: answered before the toolkit starts, so
// it needs no display (these tests run without one where none is set).
#include "clitestprocess.h"
#include "clitestutil.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Starts the editor as a program of its own for each case. Standard output and error go to the
// same two files every time, and each launch makes or empties them, so every case reads only what
// its own run wrote.
TEST(EditorOptions, HelpAndVersionAnswerWithoutAWindowAndUnknownOptionsAreRefused) {
    testutil::TempDir dir;
    const std::string out = dir.File("out.txt");
    const std::string err = dir.File("err.txt");
    const std::string usage = "usage: skyreef-editor [--help | --version] [--] [ROM.nes]\n";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out; // its start
        std::string err;
    };
    const Case cases[] = {
        {{"--version"}, 0, "Skyreef Level Editor 1.0.0\n", ""},
        {{"--help"}, 0, usage + "Edits the levels", ""},
        {{"game.nes", "--help"}, 0, usage, ""},
        {{"--bogus"}, 2, "", "skyreef-editor: unknown option '--bogus'\n" + usage},
        {{"-platform", "offscreen"}, 2, "", "skyreef-editor: unknown option '-platform'\n" + usage},
        {{"a.nes", "b.nes"}, 2, "", "skyreef-editor: give at most one ROM image to open\n" + usage},
    };
    // Standard output is compared only up to the length the case gives, so the help text after its
    // first words may change freely. Standard error must match whole, with ReadText turning
    // Windows' "\r\n" into "\n".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        EXPECT_EQ(clitest::Run({clitest::NativePath(SKYREEF_EDITOR_EXE), c.args, out, err}),
                  c.status);
        EXPECT_EQ(clitest::ReadText(out).substr(0, c.out.size()), c.out);
        EXPECT_EQ(clitest::ReadText(err), c.err);
    }
}

} // namespace
