// Preload files: the values each form gives, the files that are refused and why, and
// an export that reads back into the same values.
#include "tests/support/file_test.h"

#include "tessaro/settings/Preload.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using quillon_test::Bytes;

// Copies the characters into bytes unchanged, with no terminator added, so "\r\n" stays two bytes
// and the readers see exactly the file's contents.
Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Joins n copies of s, and gives an empty string for n of zero or less; the limit tests use it to
// build files of 16383 and 16384 lines.
std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// One table row: a label printed on failure, the file's text, and the list ReadTextForm must
// produce from it.
struct TextCase {
    const char* what;
    std::string text;
    std::vector<DWORD> values;
};

class PreloadText : public testing::TestWithParam<TextCase> {};

TEST_P(PreloadText, GivesTheValues) {
    const TextCase& c = GetParam();
    // The list starts as {7}, so a successful read is seen replacing the list rather than
    // appending to it.
    std::vector<DWORD> values{7};
    preload::PreloadMessage msg;
    ASSERT_EQ(preload::ReadTextForm(Text(c.text), values, msg), 1) << c.what << ": " << msg.text;
    EXPECT_EQ(values, c.values) << c.what;
}

// Worked rows: "0Ah" is hexadecimal by its h suffix and "1010b" is binary, both 10; "101B" shows
// the suffix in capitals (5); blank lines give no value and a last line without a break is still
// read; 32 binary ones make 0xFFFFFFFF; 16383 values is the largest file accepted.
INSTANTIATE_TEST_SUITE_P(
    Table, PreloadText,
    testing::Values(TextCase{"three bases and an empty line", "10\n0Ah\n1010b\n\n", {10, 10, 10}},
                    TextCase{
                        "CR LF, leading blanks, no last break", "  1Fh\r\n\t\t101B\r\n 42", {0x1F, 5, 42}},
                    TextCase{"widest values",
                             "FFFFFFFFh\n4294967295\n" + std::string(32, '1') + "b\n",
                             {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}},
                    TextCase{"only blank lines", "\n\n   \n", {}},
                    TextCase{"16383 values", Repeat("1\n", 16383), std::vector<DWORD>(16383, 1)}));

// Each refused text must return 0, leave its reason in msg.text, and leave the caller's list as it
// was.
TEST(PreloadTextRefused, NamesTheLineOrTheLimit) {
    // One value past the 16383 the text form accepts.
    const std::string many = Repeat("1\n", 16384);
    const struct {
        const char* what;
        std::string text;
        std::string message;
    } cases[] = {
        {"empty file", "", "Opened file is empty"},
        {"over 32 bits, hexadecimal", "1\n123456789h\n",
         "Line 2 of the preload file holds no value or a value over 32 bits"},
        {"over 32 bits, decimal", "4294967296",
         "Line 1 of the preload file holds no value or a value over 32 bits"},
        {"over 32 bits, binary", std::string(33, '1') + "b",
         "Line 1 of the preload file holds no value or a value over 32 bits"},
        {"C-style hexadecimal", "\n0x1F",
         "Line 2 of the preload file holds no value or a value over 32 bits"},
        {"no digits of its base", "abc", "Line 1 of the preload file holds no value or a value over 32 bits"},
        {"blanks after the tabs", "\t ", "Line 1 of the preload file holds no value or a value over 32 bits"},
        {"16384 values", many, "The preload file holds more than 16383 values"},
    };
    for (const auto& c : cases) {
        std::vector<DWORD> values{7};
        preload::PreloadMessage msg;
        EXPECT_EQ(preload::ReadTextForm(Text(c.text), values, msg), 0) << c.what;
        EXPECT_EQ(msg.text, c.message) << c.what;
        EXPECT_EQ(values, std::vector<DWORD>{7}) << c.what; // the entry keeps its list
    }
}

// Bytes are grouped four at a time, low byte first: 01 02 03 04 gives 0x04030201, and the two left
// over, 05 06, are padded with zeros to 0x0605.
TEST(PreloadBinary, PadsTheLastValueAndRefusesWhatDoesNotFit) {
    std::vector<DWORD> values;
    preload::PreloadMessage msg;
    ASSERT_EQ(preload::ReadBinaryForm(Bytes{1, 2, 3, 4, 5, 6}, values, msg), 1);
    EXPECT_EQ(values, (std::vector<DWORD>{0x04030201, 0x0605}));
    // 65532 bytes are 16383 values of four bytes, the same limit as the text form; one byte more
    // is refused.
    ASSERT_EQ(preload::ReadBinaryForm(Bytes(65532, 0xFF), values, msg), 1);
    EXPECT_EQ(values.size(), 16383u);
    // Reset so the refusals below can be seen leaving the list alone.
    values = {7};
    EXPECT_EQ(preload::ReadBinaryForm(Bytes(65533, 0xFF), values, msg), 0);
    EXPECT_EQ(msg.text, "The preload file is longer than 65532 bytes");
    EXPECT_EQ(preload::ReadBinaryForm(Bytes{}, values, msg), 0);
    // The empty file is told by its message id rather than its text.
    EXPECT_EQ(msg.id, 108);
    EXPECT_EQ(values, std::vector<DWORD>{7});
}

class PreloadFiles : public quillon_test::FileTest {};

// The extension is matched whatever its case; the same bytes "12\n" read as binary become one
// padded value, 0x31 0x32 0x0A giving 0x0A3231.
TEST_F(PreloadFiles, ExtensionChoosesTheFormAndAMissingFileIsSaid) {
    Write(Path("v.TXT"), Text("12\n"));
    Write(Path("v.bin"), Text("12\n"));
    std::vector<DWORD> values;
    preload::PreloadMessage msg;
    ASSERT_EQ(preload::ReadPreloadFile(Path("v.TXT").string(), values, msg), 1);
    EXPECT_EQ(values, std::vector<DWORD>{12});
    ASSERT_EQ(preload::ReadPreloadFile(Path("v.bin").string(), values, msg), 1);
    EXPECT_EQ(values, std::vector<DWORD>{0x0A3231});
    EXPECT_EQ(preload::ReadPreloadFile(Path("none.txt").string(), values, msg), 0);
    EXPECT_TRUE(msg.missing);
}

// Entries of 1 to 4 bytes per value export one 32-bit value each, in both files.
TEST_F(PreloadFiles, ExportReadsBackAsTheSameValues) {
    // 8 to 32 bits give widths of 1 to 4 bytes, each with three values.
    for (BYTE bits : {8, 16, 24, 32}) {
        _SPECIAL_DATA sp;
        sp.byTypeCnt = 2;
        // Record 0 must produce no file, which job_0.BIN being absent checks.
        sp.spRecord[0].byRecType = 2; // a counter: no file
        sp.spRecord[1].byRecType = 1;
        sp.spRecord[1].byDataSize = bits;
        const std::size_t width = bits / 8;
        for (std::size_t i = 0; i < 3 * width; ++i)
            sp.pbyDataBuf[1].push_back(static_cast<BYTE>(0x10 + i));
        sp.wDataLens[1] = static_cast<WORD>(3 * width);
        // Each value is its width bytes taken low byte first and zero-extended; at 16 bits the
        // bytes 0x10..0x15 give 0x1110, 0x1312 and 0x1514.
        std::vector<DWORD> expected(3, 0);
        for (std::size_t i = 0; i < 3; ++i)
            for (std::size_t b = 0; b < width; ++b)
                expected[i] |= DWORD{static_cast<BYTE>(0x10 + i * width + b)} << (8 * b);

        // "job.spc" becomes the base "job_", to which the record's index and the extension are
        // added.
        const std::string base = preload::ExportBase(Path("job.spc").string());
        std::vector<std::string> saved;
        std::string error;
        ASSERT_EQ(preload::SavePreloadAsFiles(sp, base, saved, error), 1) << error;
        EXPECT_EQ(saved, (std::vector<std::string>{Path("job_1.BIN").string(), Path("job_1.TXT").string()}));
        EXPECT_FALSE(std::filesystem::exists(Path("job_0.BIN")));
        // After the export the record's preload name holds the text file's path.
        EXPECT_STREQ(sp.szPreload[1].data(), Path("job_1.TXT").c_str());
        for (const auto& name : saved) {
            std::vector<DWORD> back;
            preload::PreloadMessage msg;
            ASSERT_EQ(preload::ReadPreloadFile(name, back, msg), 1) << name << msg.text;
            EXPECT_EQ(back, expected) << name << " bits " << int(bits);
        }
    }
    // The file left is that of the last pass (32 bits): its first value, bytes 0x10 to 0x13, is
    // written in capital hexadecimal with an h suffix and CR LF.
    const Bytes txt = Read(Path("job_1.TXT"));
    EXPECT_EQ(std::string(txt.begin(), txt.begin() + 11), "13121110h\r\n");
}

// A failed export returns 0 with a reason and leaves the record's preload name empty.
TEST_F(PreloadFiles, ExportIntoAMissingFolderFails) {
    _SPECIAL_DATA sp;
    sp.byTypeCnt = 1;
    sp.spRecord[0].byRecType = 1;
    sp.spRecord[0].byDataSize = 32;
    sp.pbyDataBuf[0] = {1, 2, 3, 4};
    sp.wDataLens[0] = 4;
    std::vector<std::string> saved;
    std::string error;
    EXPECT_EQ(preload::SavePreloadAsFiles(sp, Path("no/job_").string(), saved, error), 0);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(sp.szPreload[0][0], '\0');
}

// Only the last path component's extension counts: a dot in a folder name is kept by ExportBase
// and ignored by IsTextPath, which also needs the extension to be exactly "txt" in any case.
TEST(PreloadNames, ExportBaseCutsTheExtensionOfTheFileOnly) {
    EXPECT_EQ(preload::ExportBase("/a/job.spc"), "/a/job_");
    EXPECT_EQ(preload::ExportBase("/a.d/job"), "/a.d/job_");
    EXPECT_TRUE(preload::IsTextPath("/x/A.TxT"));
    EXPECT_FALSE(preload::IsTextPath("/x.txt/a"));
    EXPECT_FALSE(preload::IsTextPath("/x/a.txt2"));
}

} // namespace
