/*
 * Tests the Intel HEX writer and reader in CHexRecord and ReadHexFile using temporary files.
 * HexTest's Export turns bytes into file text, and Read turns text back into a byte image, so most
 * tests compare exact record lines, or the image and the highest offset filled. Writing is checked
 * for splitting records at 64 KiB segment edges, refusing to go past the 32-bit address space, and
 * how output reaches a FILE stream. Reading is checked case by case for checksums, line shapes,
 * end records, base and image limits, and files longer than one read.
 */
#include "common/HexRecord.h"

#include "records_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>

namespace {

using records_test::Bytes;

class HexTest : public records_test::TempDirTest {
protected:
    // Writes `count` bytes at `start` (and an end record when asked) into a file; its text.
    std::string Export(DWORD start, const Bytes& data, bool end = true) {
        // A new FILE is opened with mode "w" on each call, so every export starts from an empty
        // out.hex and the returned text holds only this call's records.
        std::FILE* f = std::fopen(Path("out.hex").c_str(), "w");
        EXPECT_TRUE(CHexRecord::WriteDataRecord(f, start, data.data(), static_cast<DWORD>(data.size())));
        if (end) {
            EXPECT_TRUE(CHexRecord::WriteEndRecord(f));
        }
        std::fclose(f);
        return records_test::ReadText(Path("out.hex"));
    }

    // Writes the text to in.hex and reads it into the whole of `image`. The default highestStart
    // of 0xFFFFFFFF lets every record be read, since a record starting exactly at the limit is
    // still read (see ReadingTable).
    BOOL Read(const std::string& text, Bytes& image, DWORD& highest, DWORD base = 0,
              DWORD highestStart = 0xFFFFFFFF) {
        records_test::WriteFile(Path("in.hex"), text);
        return ReadHexFile(Path("in.hex").c_str(), image.data(), static_cast<DWORD>(image.size()), highest,
                           base, highestStart);
    }
};

// Splits an export on '\n', checks that each line ended in CRLF, and returns the lines without
// their endings.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        EXPECT_EQ(line.back(), '\r');
        line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// 300 bytes from 0x1FFF0: 16 fit below 0x20000 (:10 at FFF0 under linear base 0001). Then comes
// base 0002, 255 bytes at 0x0000 (:FF) and the remaining 29 at 0x00FF (:1D); 16 + 255 + 29 = 300.
TEST_F(HexTest, RecordsNeverCrossASegment) {
    Bytes data(300);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<BYTE>(i);
    const auto lines = Lines(Export(0x1FFF0, data));
    ASSERT_EQ(lines.size(), 6u);
    // An extended linear record's sum is the two's complement of its bytes: 02+00+00+04+00+01 = 7,
    // so F9 here, and 8 gives F8 for base 0002.
    EXPECT_EQ(lines[0], ":020000040001F9");
    EXPECT_EQ(lines[1].substr(0, 9), ":10FFF000");
    EXPECT_EQ(lines[2], ":020000040002F8");
    EXPECT_EQ(lines[3].substr(0, 9), ":FF000000");
    EXPECT_EQ(lines[4].substr(0, 9), ":1D00FF00");
    EXPECT_EQ(lines[5], ":00000001FF");
    // A record's text is 11 characters of mark, count, address, type and sum, plus two hex digits
    // per byte: 11 + 2*16 and 11 + 2*255.
    EXPECT_EQ(lines[1].size(), 11u + 32);
    EXPECT_EQ(lines[3].size(), 11u + 510);
}

TEST_F(HexTest, NoBytesGiveOnlyTheAddressRecord) {
    // With no data, the writer still emits the extended linear address record for the start (value
    // 0000, sum FA). The end record is added only when asked.
    EXPECT_EQ(Export(0, {}, false), ":020000040000FA\r\n");
    EXPECT_EQ(Export(0, {}, true), ":020000040000FA\r\n:00000001FF\r\n");
}

TEST_F(HexTest, WritingPastTheAddressSpaceIsRefused) {
    std::FILE* f = std::fopen(Path("x.hex").c_str(), "w");
    const Bytes data(32, 0);
    // 0xFFFFFFF0 + 32 runs past 0xFFFFFFFF and is refused. From 0xFFFFFFE0, the 32 bytes end
    // exactly at the last address and are accepted.
    EXPECT_FALSE(CHexRecord::WriteDataRecord(f, 0xFFFFFFF0u, data.data(), 32));
    EXPECT_TRUE(CHexRecord::WriteDataRecord(f, 0xFFFFFFE0u, data.data(), 32));
    std::fclose(f);
}

// A stream whose writes are recorded (and fail from a chosen one on), to see the
// pieces an export hands to the file.
struct RecordedWrites {
    // Length of each write the stream accepted, in order; `text` holds their bytes joined.
    std::vector<std::size_t> sizes;
    std::string text;
    // Index of the first write to refuse; size_t(-1) never refuses. With 2, two writes succeed and
    // every later one returns -1.
    std::size_t failFrom = static_cast<std::size_t>(-1);

    std::FILE* Open() {
        cookie_io_functions_t io{};
        io.write = [](void* cookie, const char* buf, std::size_t n) -> ssize_t {
            auto* self = static_cast<RecordedWrites*>(cookie);
            if (self->sizes.size() >= self->failFrom)
                return -1;
            self->sizes.push_back(n);
            self->text.append(buf, n);
            return static_cast<ssize_t>(n);
        };
        // fopencookie (a glibc extension) hands the stream's buffered output to the write callback
        // above, with this object as the cookie, so the object must outlive the FILE.
        return fopencookie(this, "w", io);
    }
};

TEST_F(HexTest, AnExportReachesTheFileInPiecesOfAMebibyte) {
    // 3u << 19 is 1,572,864 bytes, i.e. 1.5 MiB of data.
    const Bytes data = records_test::RandomBytes(3u << 19, 4); // about 3.4 MB of text
    // The reference text comes from an ordinary file export of the same data.
    const std::string expected = Export(0, data);
    struct Case {
        const char* name;
        std::size_t failFrom;
        bool written;
    };
    for (const Case& c : {Case{"all written", static_cast<std::size_t>(-1), true},
                          Case{"first piece fails", 0, false}, Case{"a later piece fails", 2, false}}) {
        RecordedWrites out;
        out.failFrom = c.failFrom;
        std::FILE* f = out.Open();
        ASSERT_NE(f, nullptr);
        // The data records' own answer tells of a failed piece, not only the stream's later calls.
        const bool records = CHexRecord::WriteDataRecord(f, 0, data.data(), static_cast<DWORD>(data.size()));
        // Short-circuits: after a refused data write, neither the end record nor the flush is
        // tried.
        const bool ok = records && CHexRecord::WriteEndRecord(f) && std::fflush(f) == 0;
        std::fclose(f);
        EXPECT_EQ(records, c.written) << c.name;
        EXPECT_EQ(ok, c.written) << c.name;
        if (!c.written)
            continue;
        EXPECT_EQ(out.text, expected) << c.name;
        // A MiB at a time, the stream adding at most one write of its own buffer's
        // tail per piece; line by line through that buffer it would take hundreds.
        EXPECT_LE(out.sizes.size(), 2 * (expected.size() >> 20) + 4) << c.name;
        // The largest write must be close to a whole MiB: at least 1,048,576 - 8,192 = 1,040,384
        // bytes.
        EXPECT_GE(*std::max_element(out.sizes.begin(), out.sizes.end()), (1u << 20) - 8192) << c.name;
    }
}

TEST_F(HexTest, RoundTripThroughReadHexFile) {
    const Bytes data = records_test::RandomBytes(70000, 9);
    const std::string text = Export(0x10000, data);
    // The image is filled with 0xFF so any byte left unwritten shows.
    Bytes image(0x20000, 0xFF);
    DWORD highest = 0;
    // Base 0x10000 maps file address 0x10000 to image index 0. The 70000 bytes run past 0x1FFFF,
    // so the read must follow the extended linear records.
    ASSERT_TRUE(Read(text, image, highest, 0x10000));
    // highest is one past the last filled index relative to the base, so 70000 here.
    EXPECT_EQ(highest, data.size());
    EXPECT_EQ(Bytes(image.begin(), image.begin() + 70000), data);
    EXPECT_EQ(image[70000], 0xFF);
}

// Each case is a whole file read into an 16-byte image at base 0x100.
TEST_F(HexTest, ReadingTable) {
    struct Case {
        const char* what;
        std::string text;
        BOOL result;
        DWORD highest;
    };
    // In "plain", :020100001122CA puts 0x11 and 0x22 at 0x100, which is image index 0 and 1, so
    // highest is 2. Its sum CA is the two's complement of 02+01+00+00+11+22 = 0x36; CB in other
    // rows is that record damaged.
    const Case cases[] = {
        {"plain", ":020100001122CA\r\n:00000001FF\r\n", 1, 2},
        {"LF line ends, lower case", ":0201000011aa42\n:00000001ff\n", 1, 2},
        {"end then a damaged line", ":020100001122CA\r\n:00000001FF\r\n:020100001122CB\r\n", 1, 2},
        {"no end record", ":020100001122CA\r\n", 0, 2},
        // An end record is a record like the others: one whose sum is wrong ends nothing.
        {"end record with a wrong sum", ":020100001122CA\r\n:00000001FE\r\n", 0, 2},
        {"end record with a wrong sum after a good one", ":020100001122CA\r\n:00000001FF\r\n:00000001FE\r\n",
         1, 2},
        {"type 03 after the end", ":00000001FF\r\n:0400000300000000F9\r\n", 0, 0},
        {"type 05 after the end", ":00000001FF\r\n:04000005000000CD2A\r\n", 0, 0},
        {"damaged line before the end", ":020100001122CB\r\n:00000001FF\r\n", 0, 0},
        {"line shorter than its count", ":0201000011\r\n:00000001FF\r\n", 0, 0},
        {"line longer than its count", ":020100001122CA00\r\n:00000001FF\r\n", 0, 0},
        {"not a hex digit", ":02010000112GCA\r\n:00000001FF\r\n", 0, 0},
        {"empty line", "\r\n:00000001FF\r\n", 0, 0},
        {"zero byte inside a line", std::string(":00000001FF\0\r\n", 14), 0, 0},
        {"last line without line end", ":020100001122CA\r\n:00000001FF", 1, 2},
        {"record past the image", ":02010F001122BB\r\n:00000001FF\r\n", 0, 0},
        {"record below the base", ":0200FF001122CC\r\n:00000001FF\r\n", 0, 0},
        {"linear record with one byte", ":0100000401FA\r\n:00000001FF\r\n", 0, 0},
        {"segment record with three bytes", ":03000002000000FB\r\n:00000001FF\r\n", 0, 0},
        {"segment base", ":020000020010EC\r\n:020000001122CB\r\n:00000001FF\r\n", 1, 2},
        {"zero-length data record", ":00010000FF\r\n:00000001FF\r\n", 1, 0},
        {"above the highest start is skipped", ":021100001122BA\r\n:00000001FF\r\n", 1, 0},
        // The highest start itself is still read: here its byte lies past the image.
        {"at the highest start is read", ":0110FF0011DF\r\n:00000001FF\r\n", 0, 0},
    };
    // highest starts at 0xDEAD, so each row shows the value the reader set (0 or 2), including on
    // failure. The image covers 0x100..0x10F, and records starting above 0x10FF are skipped.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes image(16, 0);
        DWORD highest = 0xDEAD;
        // "record past the image": 0x10F plus 2 bytes needs index 16 of a 16-byte image. "segment
        // base": the type 02 value 0x0010 times 16 gives 0x100, so data at 0x0000 lands at index
        // 0. "at the highest start": 0x10FF is index 0xFFF.
        EXPECT_EQ(Read(c.text, image, highest, 0x100, 0x10FF), c.result);
        EXPECT_EQ(highest, c.highest);
    }
}

TEST_F(HexTest, LongLineIsDamagedAndItsTailIsNotTheNextRecord) {
    // A line of 800 characters whose tail would itself parse as an end record.
    const std::string text = ":" + std::string(788, '0') + ":00000001FF\r\n";
    Bytes image(16, 0);
    DWORD highest = 0;
    // The whole read fails; the end record inside the long line's tail does not end the file.
    EXPECT_FALSE(Read(text, image, highest));
}

TEST_F(HexTest, LinesAcrossTheReadersBlocksReadAsWhenAlone) {
    // Files far larger than one read of the reader, with the damage placed after
    // many good lines, or spread over several reads.
    Bytes data(300000);
    // i*7 wraps within a BYTE, giving a pattern that differs between neighbouring bytes, so a
    // misplaced byte shows.
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<BYTE>(i * 7);
    // The body has no end record, so each case chooses what follows it.
    const std::string body = Export(0, data, /*end=*/false);
    const std::string end = ":00000001FF\r\n";
    struct Case {
        const char* what;
        std::string text;
        BOOL result;
    } const cases[] = {
        {"whole", body + end, 1},
        {"LF only",
         [&] {
             std::string t;
             for (char c : body + end)
                 if (c != '\r')
                     t += c;
             return t;
         }(),
         1},
        {"long line after many records", body + ":" + std::string(5000, '0') + end, 0},
        {"line longer than a read, its tail an end record", body + std::string(200000, '0') + end, 0},
        {"zero byte after many records", body + std::string(":00000001FF\0\r\n", 14), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The image is exactly the data's size at base 0, so a good read fills it completely and
        // highest equals 300000.
        Bytes image(data.size(), 0);
        DWORD highest = 0;
        EXPECT_EQ(Read(c.text, image, highest), c.result);
        if (c.result) {
            EXPECT_EQ(highest, data.size());
            EXPECT_EQ(image, data);
        }
    }
}

TEST_F(HexTest, FailedReadKeepsThePreviousRecord) {
    records_test::WriteFile(Path("two.hex"), ":020100001122CA\r\n:020100001122CB\r\n");
    std::FILE* f = std::fopen(Path("two.hex").c_str(), "r");
    CHexRecord rec;
    // Serialize reads one record per call: the first line is good, the second has sum CB instead
    // of CA, and the third call finds end of file.
    ASSERT_TRUE(rec.Serialize(f));
    EXPECT_FALSE(rec.Serialize(f));
    EXPECT_FALSE(rec.Serialize(f));
    std::fclose(f);
    // Both failed calls leave the first record's address and bytes in place.
    EXPECT_EQ(rec.m_dwAddr, 0x100u);
    EXPECT_EQ(rec.m_pbyDataBuf, (std::vector<BYTE>{0x11, 0x22}));
}

TEST(HexRecord, OutputDataChecksTheEndWithoutWrapping) {
    CHexRecord rec;
    BYTE dest[8] = {};
    // A default record has no data and outputs nothing.
    EXPECT_FALSE(rec.OutputData(0, dest, 8)); // no data
    rec.m_dwDataLen = 2;
    rec.m_pbyDataBuf = {0xAB, 0xCD};
    // Offset 6 with 2 bytes ends at index 7, the last byte of dest.
    EXPECT_TRUE(rec.OutputData(6, dest, 8));
    EXPECT_EQ(dest[7], 0xCD);
    // Offset 7 would need index 8.
    EXPECT_FALSE(rec.OutputData(7, dest, 8));
    // 0xFFFFFFFF + 2 wraps to 1 in 32-bit arithmetic, so the end check must not rely on that sum.
    EXPECT_FALSE(rec.OutputData(0xFFFFFFFFu, dest, 8));
}

TEST_F(HexTest, MissingFileFails) {
    Bytes image(4);
    DWORD highest = 1;
    // A missing path and a null path both fail.
    EXPECT_FALSE(ReadHexFile(Path("absent.hex").c_str(), image.data(), 4, highest, 0, 0xFFFFFFFF));
    EXPECT_FALSE(ReadHexFile(nullptr, image.data(), 4, highest, 0, 0xFFFFFFFF));
    // A FIFO (which would block the open for ever) or a folder is no file to read.
    ASSERT_EQ(::mkfifo(Path("fifo.hex").c_str(), 0600), 0);
    EXPECT_FALSE(ReadHexFile(Path("fifo.hex").c_str(), image.data(), 4, highest, 0, 0xFFFFFFFF));
    std::filesystem::create_directory(Path("folder.hex"));
    EXPECT_FALSE(ReadHexFile(Path("folder.hex").c_str(), image.data(), 4, highest, 0, 0xFFFFFFFF));
}

} // namespace
