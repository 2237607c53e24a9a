// The pure helpers of programming files: file types from names, the package in a
// name, the export and save names, the driver field, comment lengths, byte sums.
#include "common/ByteSum.h"
#include "tessaro/core/FileIo.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <ctime>
#include <string>
#include <vector>

namespace {

using namespace fileio;

// Readable, stable test names from a path: its letters and digits.
template <class Info> std::string PathName(const Info& info) {
    // Builds a gtest-safe name by replacing every character that is not a letter or digit with
    // '_', then appending the row's index. The index keeps names distinct when two paths clean to
    // the same text or a path is empty: the empty path at index 12 becomes "_12", and "a/b.MTP" at
    // index 2 becomes "a_b_MTP_2".
    std::string name;
    for (const char c : std::string(info.param.path)) {
        // The cast to unsigned char keeps std::isalnum defined for bytes above 0x7F, which would
        // otherwise reach it as negative values.
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name + "_" + std::to_string(info.index);
}

// One row of the table: a path and the type code FileTypeFromName must return for it.
struct TypeCase {
    const char* path;
    int type;
};

class FileTypeFromNameTest : public ::testing::TestWithParam<TypeCase> {};

TEST_P(FileTypeFromNameTest, LooksAtTheSuffixOfTheFileNameOnly) {
    // Streaming the path into the failure message names the row that failed.
    EXPECT_EQ(FileTypeFromName(GetParam().path), GetParam().type) << GetParam().path;
}

// The rows pin down the rules. The suffix matches in any case ("MTP", "Btp"). A dot in a folder
// name is ignored, so "X.DATA/x.otp" is still OTP while "X.OTP/x" is unknown. No suffix, an empty
// path or an unlisted suffix such as ".apf" all give FILE_TYPE_UNKNOWN.
INSTANTIATE_TEST_SUITE_P(
    Names, FileTypeFromNameTest,
    ::testing::Values(TypeCase{"x.otp", FILE_TYPE_OTP}, TypeCase{"X.DATA/x.otp", FILE_TYPE_OTP},
                      TypeCase{"a/b.MTP", FILE_TYPE_MTP}, TypeCase{"c.Btp", FILE_TYPE_BTP},
                      TypeCase{"v.voc", FILE_TYPE_VOC}, TypeCase{"v.dat", FILE_TYPE_DAT},
                      TypeCase{"v.v61", FILE_TYPE_V61}, TypeCase{"p.pnd", FILE_TYPE_PND},
                      TypeCase{"x.abc", FILE_TYPE_UNKNOWN}, TypeCase{"x", FILE_TYPE_UNKNOWN},
                      TypeCase{"X.OTP/x", FILE_TYPE_UNKNOWN}, TypeCase{"x.apf", FILE_TYPE_UNKNOWN},
                      TypeCase{"", FILE_TYPE_UNKNOWN}),
    [](const auto& p) { return PathName(p); });

TEST(FileExtTest, TypesAndBodyTypesMapBackToTheirSuffixes) {
    // Codes 5 and 255 both map to the empty string, so a type code with no entry and one far out
    // of range behave alike.
    const std::array<std::pair<int, const char*>, 8> types{
        {{0, ".OTP"}, {1, ".MTP"}, {2, ".BTP"}, {3, ".VOC"}, {4, ".DAT"}, {5, ""}, {7, ".PND"}, {255, ""}}};
    for (const auto& [code, ext] : types) {
        EXPECT_EQ(FileExtFromFileType(code), ext) << code;
    }
    // One row: a body type, the pnd flag passed with it, and the suffix expected.
    struct Row {
        DWORD body;
        int pnd;
        const char* ext;
    };
    // The pnd flag changes the suffix only for some body types: 1 and 3 with pnd 1 give ".PND",
    // but 5 with pnd 1 still gives ".MEM". Body types 0 and 8 give "" whatever the flag.
    for (const Row& r : std::array<Row, 10>{{{1, 0, ".OTP"},
                                             {1, 1, ".PND"},
                                             {2, 0, ".MTP"},
                                             {3, 1, ".PND"},
                                             {4, 0, ".MEM"},
                                             {5, 1, ".MEM"},
                                             {6, 0, ".ROP"},
                                             {7, 0, ".OPN"},
                                             {0, 0, ""},
                                             {8, 1, ""}}}) {
        EXPECT_EQ(FileExtFromBodyType(r.body, r.pnd), r.ext) << r.body << "/" << r.pnd;
    }
}

// One row: a path and the package text PackageFromName must return for it.
struct PackageCase {
    const char* path;
    const char* package;
};

class PackageFromNameTest : public ::testing::TestWithParam<PackageCase> {};

TEST_P(PackageFromNameTest, TakesThePackageFromTheFileNameOnly) {
    EXPECT_EQ(PackageFromName(GetParam().path), GetParam().package) << GetParam().path;
}

// The word PACKAGE is found in any case and the package is returned upper-cased, so "8dip" becomes
// "8DIP". A PACKAGE that appears only in a folder name, and a name without an extension, both give
// "".
INSTANTIATE_TEST_SUITE_P(Names, PackageFromNameTest,
                         ::testing::Values(PackageCase{"X PACKAGE 24SSOP.OTP", "24SSOP"},
                                           PackageCase{"/home/u/X package 8dip.otp", "8DIP"},
                                           PackageCase{"X.OTP", ""}, PackageCase{"packages/x.otp", ""},
                                           PackageCase{"/w/PACKAGE 20SOP/x.otp", ""},
                                           PackageCase{"X PACKAGE 24SSOP", ""}),
                         [](const auto& p) { return PathName(p); });

TEST(SaveNamesTest, ExportReplacesTheExtensionOfTheFileNamePartOnly) {
    // Only the file-name part's dot counts as an extension: "a.b/x" gets ".HEX" appended, and
    // "x.y.MTP" loses only its last suffix.
    const std::array<std::pair<const char*, const char*>, 5> cases{{{"a.b/x", "a.b/x.HEX"},
                                                                    {"a.b/x.otp", "a.b/x.HEX"},
                                                                    {"x.y.MTP", "x.y.HEX"},
                                                                    {"x", "x.HEX"},
                                                                    {"", ".HEX"}}};
    for (const auto& [path, hex] : cases) {
        EXPECT_EQ(ReplaceExtension(path, ".HEX"), hex) << path;
    }
    // ProposedSaveName drops the last four characters and appends "-read": "/d/X.OTP" keeps
    // "/d/X", giving "/d/X-read".
    EXPECT_EQ(ProposedSaveName("/d/X.OTP"), "/d/X-read");
    EXPECT_EQ(ProposedSaveName("X.O"), "-read"); // too short to lose four characters
}

// A typed name gets the kind's extension only when its file-name part has none, as
// a desktop chooser's default suffix works: a folder's "." does not count, and a
// name with another extension stays the user's.
TEST(SaveNamesTest, ATypedNameWithoutExtensionGetsTheKindsOwn) {
    // A trailing dot counts as an extension, so "/d/mine." stays as typed. A path ending in '/'
    // and the empty string are also left unchanged.
    const std::array<std::pair<const char*, const char*>, 6> cases{{{"/d/mine", "/d/mine.MTP"},
                                                                    {"/a.b/mine", "/a.b/mine.MTP"},
                                                                    {"/d/mine.otp", "/d/mine.otp"},
                                                                    {"/d/mine.", "/d/mine."},
                                                                    {"/d/", "/d/"},
                                                                    {"", ""}}};
    for (const auto& [typed, saved] : cases) {
        EXPECT_EQ(WithDefaultExtension(typed, ".MTP"), saved) << typed;
    }
    // An empty default extension leaves the typed name as it is.
    EXPECT_EQ(WithDefaultExtension("/d/mine", ""), "/d/mine");
}

TEST(DriverFieldTest, TrimsAsCharacterSetsAndGuardsShortNames) {
    // The two long names lose the "DriverMCU_" prefix, their underscore, the dot and the suffix,
    // leaving only digits. The third row keeps "DRV" but loses its dot. The fourth, with a shorter
    // field, keeps ".DRV" whole. An empty field or an empty path gives "".
    const std::array<std::pair<const char*, const char*>, 6> cases{{
        {"/prog/DriverMCU_20241212_1200.DRV", "202412121200"},
        {"DriverMCU_20241212_1200.drv", "202412121200"},
        {"DriverMCU_12345678.DRV", "12345678DRV"},
        {"DriverMCU_1234.DRV", "1234.DRV"},
        {"DriverMCU_.drv", ""},
        {"", ""},
    }};
    for (const auto& [path, field] : cases) {
        EXPECT_EQ(DriverField(path), field) << path;
    }
}

// Most classes need a fixed number of bytes. COMMENT_IDENTIFY depends on its data: a leading byte
// of 3 needs 4, and no bytes at all needs 1.
TEST(CommentLengthTest, EachClassNeedsItsFixedFields) {
    const BYTE three[] = {3};
    EXPECT_EQ(CommentMinLength(COMMENT_CFG_VER, nullptr, 0), 2u);
    EXPECT_EQ(CommentMinLength(COMMENT_PARTIAL, nullptr, 0), 9u);
    EXPECT_EQ(CommentMinLength(COMMENT_IDENTIFY, three, 1), 4u);
    EXPECT_EQ(CommentMinLength(COMMENT_IDENTIFY, nullptr, 0), 1u);
    EXPECT_EQ(CommentMinLength(COMMENT_BTP, nullptr, 0), 5u);
    EXPECT_EQ(CommentMinLength(COMMENT_ISP, nullptr, 0), 3u);
    EXPECT_EQ(CommentMinLength(COMMENT_IDE_VER, nullptr, 0), 0u);
}

TEST(TimeStampTest, CountsWholeMinutesFromLocalMidnightOfTheFirstDayOf2007) {
    // A tm with only year, day and DST set is midnight on the first of January. tm_year counts
    // years since 1900.
    std::tm start{};
    start.tm_year = 107;
    start.tm_mday = 1;
    // tm_isdst -1 lets mktime decide daylight saving, so the origin is true local midnight.
    start.tm_isdst = -1;
    const std::time_t origin = std::mktime(&start);
    EXPECT_EQ(TimeStampAt(origin), 0u);
    // A partial minute is truncated, not rounded.
    EXPECT_EQ(TimeStampAt(origin + 59), 0u);
    // 3600 + 61 seconds is 3661 seconds, which is 61 whole minutes.
    EXPECT_EQ(TimeStampAt(origin + 3600 + 61), 61u);
    // A time before the origin gives 0 rather than wrapping round.
    EXPECT_EQ(TimeStampAt(origin - 60), 0u);
}

// The byte sum of {1, 2} is 3. CheckSum(false, ...) gives its 32-bit two's complement, 0xFFFFFFFD.
TEST(ByteSumTest, TheComplementMakesTheSumZero) {
    const std::vector<std::uint8_t> bytes{0x01, 0x02};
    EXPECT_EQ(bytesum::Sum(bytes), 3u);
    EXPECT_EQ(bytesum::CheckSum(false, bytes), 0xFFFFFFFDu);
    // Truncated to 16 bits, the sum plus its complement is zero.
    EXPECT_EQ(static_cast<std::uint16_t>(bytesum::Sum(bytes) + bytesum::Complement(bytes)), 0);
    // Empty input gives a checksum of 0.
    EXPECT_EQ(bytesum::CheckSum(false, {}), 0u);
}

} // namespace
