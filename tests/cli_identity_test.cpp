// info tells what an image is, and warns of one not laid out as the game.
#include "clitestutil.h"

#include <gtest/gtest.h>

using clitest::Cli;
using testutil::WriteFile;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds an iNES image: the four signature bytes, then PRG and CHR bank counts and flags 6 in
// bytes 4 to 6, zeros up to the 16-byte header, then body bytes of 0xEA. For example,
// WithHeader(2, 1, 0, 40960) is 16 + 40960 = 40976 bytes long.
Bytes WithHeader(std::uint8_t prg, std::uint8_t chr, std::uint8_t flags6, std::size_t body) {
    Bytes bytes = {'N', 'E', 'S', 0x1A, prg, chr, flags6, 0};
    bytes.resize(16, 0);
    bytes.resize(16 + body, 0xEA);
    return bytes;
}

/// The last n lines of text.
std::string LastLines(const std::string& text, int n) {
    // Walks back n + 1 newlines, because the text is expected to end with one. For "a\nb\nc\n" and
    // n = 2, the searches land at 5, 3 and 1, so the result is "b\nc\n". With fewer lines, rfind
    // gives npos and the whole text comes back.
    std::size_t at = text.size();
    for (int i = 0; i <= n && at != std::string::npos && at > 0; ++i) {
        at = text.rfind('\n', at - 1);
    }
    return at == std::string::npos ? text : text.substr(at + 1);
}

// Each warning the cases expect ends with this tail, so only the reason before it differs from
// case to case.
const std::string kEnd = ": the bytes at the edited places may be something else.\n";

} // namespace

TEST(CliIdentity, InfoPrintsTheIdentityAndWarnsOfAnotherLayout) {
    testutil::TempDir dir("skyreef-cli-identity");
    const std::string rom = dir.File("Game.nes");
    // The JSON form escapes each backslash, so the expected path inside the warning string has to
    // be escaped the same way.
    std::string romInJson; // Windows' backslashes escaped
    for (char c : rom) {
        romInJson += c == '\\' ? std::string("\\\\") : std::string(1, c);
    }
    struct Case {
        const char* what;
        Bytes bytes;
        int code;
        std::string err;
        std::string lastLines; // of the text form
        std::string image;     // the JSON form's image object
    };
    // The first byte is 'N' but the next two are not "ES", so the whole signature has to be
    // checked. The CRC of these bytes is not worked out here, so this case leaves its last lines
    // and image empty, and those comparisons are skipped.
    Bytes random = testutil::PatternBytes(40976, 5);
    random[0] = 0x4E; // 'N', then no "ES"
    const Case cases[] = {
        {"the game's layout", WithHeader(2, 1, 0, 40960), 0, "",
         "Image: 40976 bytes, laid out as the game\n"
         "Header: iNES, PRG 2 x 16 KiB (32768 bytes), CHR 1 x 8 KiB (8192 bytes), mapper 0, "
         "no trainer\n"
         "CRC-32 without the header: A7797218\n",
         R"("image": {"size": 40976, "header": "iNES", "prg_banks": 2, "prg_size": 32768, )"
         R"("chr_banks": 1, "chr_size": 8192, "mapper": 0, "trainer": false, )"
         R"("crc32": "A7797218", "game_layout": true, "warning": null})"},
        {"headerless", Bytes(40960, 0xEA), 0,
         "skyreef-cli: " + rom + " has no iNES header" + kEnd,
         "Image: 40960 bytes, not laid out as the game\n"
         "Header: none (no iNES header)\n"
         "CRC-32 of the file: A7797218\n",
         R"("image": {"size": 40960, "header": null, "prg_banks": null, "prg_size": null, )"
         R"("chr_banks": null, "chr_size": null, "mapper": null, "trainer": null, )"
         R"("crc32": "A7797218", "game_layout": false, "warning": ")" +
             romInJson + " has no iNES header: the bytes at the edited places may be something else.\"}"},
        {"another mapper", WithHeader(2, 1, 0x40, 40960), 0,
         "skyreef-cli: " + rom + " has mapper 4 (not 0)" + kEnd,
         "Image: 40976 bytes, not laid out as the game\n"
         "Header: iNES, PRG 2 x 16 KiB (32768 bytes), CHR 1 x 8 KiB (8192 bytes), mapper 4, "
         "no trainer\n"
         "CRC-32 without the header: A7797218\n",
         R"("image": {"size": 40976, "header": "iNES", "prg_banks": 2, "prg_size": 32768, )"
         R"("chr_banks": 1, "chr_size": 8192, "mapper": 4, "trainer": false, )"
         R"("crc32": "A7797218", "game_layout": false, "warning": ")" +
             romInJson + " has mapper 4 (not 0): the bytes at the edited places may be something else.\"}"},
        {"random bytes", random, 0, "skyreef-cli: " + rom + " has no iNES header" + kEnd, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same file name is rewritten for each case, so the warning text can be built from rom
        // ahead of time.
        WriteFile(rom, c.bytes);
        const clitest::Result text = Cli({"info", rom});
        // An image that is not laid out as the game still exits with 0; the difference shows only
        // on the error stream.
        EXPECT_EQ(text.code, c.code) << text.err;
        EXPECT_EQ(text.err, c.err);
        // The lines before stay as they were: the palette's last row.
        EXPECT_NE(text.out.find("  49-64:"), std::string::npos);
        // An empty expectation means this case checks only the exit code, the warning and the
        // palette.
        if (!c.lastLines.empty()) {
            EXPECT_EQ(LastLines(text.out, 3), c.lastLines);
        }
        const clitest::Result json = Cli({"info", rom, "--json"});
        EXPECT_EQ(json.code, c.code);
        EXPECT_EQ(json.err, c.err);
        // The new object comes last, after the keys that were there.
        EXPECT_LT(json.out.find("\"palette\": ["), json.out.find("\"image\": {"));
        if (!c.image.empty()) {
            // The last two lines are the image object, indented two spaces, and the closing brace
            // of the top-level object. This also checks that "image" is the final key.
            EXPECT_EQ(LastLines(json.out, 2), "  " + c.image + "\n}\n");
        }
    }
    // A header cut short: warned of first, then the read fails as before.
    const Bytes header = WithHeader(2, 1, 0, 0);
    // Only 10 of the 16 header bytes are written, so the signature is there but the header is cut
    // short.
    WriteFile(rom, Bytes(header.begin(), header.begin() + 10));
    const clitest::Result cut = Cli({"info", rom});
    // The warning goes out first and the failed read follows it. Only this failure, and no warning
    // on its own, makes the exit code 1.
    EXPECT_EQ(cut.code, 1);
    EXPECT_EQ(cut.err, "skyreef-cli: " + rom + " has a short iNES header (10 of 16 bytes)" + kEnd +
                           "skyreef-cli: Read beyond end of file: " + rom + "\n");
}
