// Timer option files: the layout against records written out by hand, the files
// that are refused, atomic saving and the shipped sample.
#include "tests/support/file_test.h"

#include "tessaro/settings/OpnFile.h"
#include "tessaro/settings/PTimerOptionTable.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using ptimer::OpnStatus;
using quillon_test::Bytes;

// A record of `type` around `payload`, the length counting the checksum byte.
Bytes Record(BYTE type, const Bytes& payload) {
    // The length is two little-endian bytes and counts the payload plus the checksum byte, so an
    // 8-byte payload is stored as 0x09, 0x00.
    Bytes r{type, static_cast<BYTE>((payload.size() + 1) & 0xFF),
            static_cast<BYTE>((payload.size() + 1) >> 8)};
    r.insert(r.end(), payload.begin(), payload.end());
    // The checksum is the negated sum of all earlier bytes, so a whole record adds up to 0 modulo
    // 256: a running sum of 0x37 appends 0xC9.
    BYTE sum = 0;
    for (BYTE b : r)
        sum = static_cast<BYTE>(sum + b);
    r.push_back(static_cast<BYTE>(-sum));
    return r;
}

Bytes Text(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

Bytes Header() {
    // The leading 7 equals the length of the name that follows.
    Bytes p{7};
    const Bytes name = Text("Quillon");
    p.insert(p.end(), name.begin(), name.end());
    return Record(0x48, p);
}

Bytes IcName(std::string_view ic) {
    // The third byte counts the name's characters, which lets a case below claim nine while giving
    // only two.
    Bytes p{0, 1, static_cast<BYTE>(ic.size())};
    const Bytes name = Text(ic);
    p.insert(p.end(), name.begin(), name.end());
    return Record(0x88, p);
}

Bytes OptionRecord(const Bytes& options) {
    // The fifth byte is the number of option bytes, so the 15- and 17-byte cases below state a
    // count that matches their body.
    Bytes p{0, 0, 0, 0, static_cast<BYTE>(options.size()), 0};
    p.insert(p.end(), options.begin(), options.end());
    return Record(0x50, p);
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Internal RC oscillator and a TMR0 preload of 0xA5.
const Bytes kOptions = {0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0A, 0x05, 0, 0, 0, 0};

class OpnFileTest : public quillon_test::FileTest {
protected:
    // Writes one fixed file and reads it with a callback that records each IC name offered and
    // answers with acceptIc, so a test can flip acceptIc between reads.
    ptimer::OpnContents Open(const Bytes& bytes) {
        Write(Path("t.opn"), bytes);
        return ptimer::ReadOpnFile(Path("t.opn"), ptimer::kOptionDataLen, [this](std::string_view ic) {
            accepted.emplace_back(ic);
            return acceptIc;
        });
    }
    std::vector<std::string> accepted;
    bool acceptIc = true;
};

TEST_F(OpnFileTest, SavedFileIsTheThreeRecordsAndReadsBack) {
    ASSERT_TRUE(ptimer::SaveOpnFile(Path("a.opn"), "Quillon", kOptions));
    // SaveOpnFile is given only the header name and the options, yet the expected file carries the
    // IC name QZ38T6 between them.
    EXPECT_EQ(Read(Path("a.opn")), Join({Header(), IcName("QZ38T6"), OptionRecord(kOptions)}));
    const auto got = ptimer::ReadOpnFile(Path("a.opn"), ptimer::kOptionDataLen, nullptr);
    EXPECT_EQ(got.status, OpnStatus::Ok);
    EXPECT_EQ(got.options, kOptions);
    EXPECT_EQ(EntryCount(), 1u); // nothing left beside it
}

TEST_F(OpnFileTest, RefusedFiles) {
    Bytes damaged = Join({Header(), IcName("QZ38T6"), OptionRecord(kOptions)});
    // Flipping one bit changes the byte sum, so this record's checksum no longer nets to zero.
    damaged[damaged.size() - 3] ^= 0x40; // inside the option bytes
    const Bytes fifteen(kOptions.begin(), kOptions.end() - 1);
    const Bytes seventeen = Join({kOptions, Bytes{0}});
    struct Case {
        const char* label;
        Bytes file;
    };
    // Record recomputes every checksum, so apart from the damaged file each case is refused for
    // its content; cut short drops the last five bytes, the flipped one among them, leaving an
    // intact but truncated option record.
    const Case cases[] = {
        {"fifteen option bytes", Join({Header(), IcName("QZ38T6"), OptionRecord(fifteen)})},
        {"seventeen option bytes", Join({Header(), IcName("QZ38T6"), OptionRecord(seventeen)})},
        {"name in lower case", Join({Header(), IcName("qz38t6"), OptionRecord(kOptions)})},
        {"another IC", Join({Header(), IcName("QZ20M8"), OptionRecord(kOptions)})},
        {"no IC name", Join({Header(), OptionRecord(kOptions)})},
        {"damaged checksum", damaged},
        {"cut short", Bytes(damaged.begin(), damaged.end() - 5)},
        {"empty", {}},
        {"name count past its record",
         Join({Header(), Record(0x88, Bytes{0, 1, 9, 'Q', 'Z'}), OptionRecord(kOptions)})},
    };
    for (const auto& c : cases) {
        const auto got = Open(c.file);
        // A refused file yields no option bytes at all, not a partial set.
        EXPECT_EQ(got.status, OpnStatus::Invalid) << c.label;
        EXPECT_TRUE(got.options.empty()) << c.label;
    }
}

TEST_F(OpnFileTest, OtherRecordsAreSkippedAndTheIcIsOfferedToTheCaller) {
    // The first 0x88 record has 3 where IcName puts 1 and is not offered to the callback, and the
    // 0x65 record is passed over.
    const Bytes file = Join({Header(), Record(0x88, Bytes{0, 3, 'x'}), IcName("QZ38T6"),
                             Record(0x65, Bytes{0, 0, 0, 0, 1}), OptionRecord(kOptions)});
    auto got = Open(file);
    EXPECT_EQ(got.status, OpnStatus::Ok);
    EXPECT_EQ(got.options, kOptions);
    EXPECT_EQ(accepted, (std::vector<std::string>{"QZ38T6"}));

    acceptIc = false; // e.g. the chip's device data cannot be loaded
    got = Open(file);
    EXPECT_EQ(got.status, OpnStatus::IcRefused);
}

TEST_F(OpnFileTest, MissingFileIsUnreadable) {
    // A file that does not exist is Unreadable rather than Invalid.
    EXPECT_EQ(ptimer::ReadOpnFile(Path("none.opn"), 16, nullptr).status, OpnStatus::Unreadable);
}

// Paths that cannot take the file, whoever runs the test: nothing is left behind
// and what was there stays.
TEST_F(OpnFileTest, FailedSaveLeavesNothingBehind) {
    Write(Path("plain"), Text("old contents"));
    std::filesystem::create_directories(Path("folder/inside"));
    // One target lies under a regular file, one under a missing folder, and one is an existing
    // directory.
    const std::filesystem::path paths[] = {Path("plain/x.opn"), Path("no-folder/x.opn"), Path("folder")};
    for (const auto& p : paths)
        EXPECT_FALSE(ptimer::SaveOpnFile(p, "Quillon", kOptions)) << p;
    EXPECT_EQ(Read(Path("plain")), Text("old contents"));
    EXPECT_TRUE(std::filesystem::is_directory(Path("folder/inside")));
    EXPECT_EQ(EntryCount(), 2u);
}

// The shipped sample was written by this code: it reads back and saves identically.
TEST_F(OpnFileTest, SampleReadsBackAndSavesByteIdentical) {
    const auto sample = std::filesystem::path(QUILLON_SOURCE_DIR) / "data/samples/QZ38T6.opn";
    const auto got = ptimer::ReadOpnFile(sample, ptimer::kOptionDataLen, nullptr);
    ASSERT_EQ(got.status, OpnStatus::Ok);
    EXPECT_EQ(got.options, kOptions);
    // Saving the read options under the same header name must reproduce the sample exactly, so a
    // change to the record layout or the checksums shows here.
    ASSERT_TRUE(ptimer::SaveOpnFile(Path("s.opn"), "Quillon", got.options));
    EXPECT_EQ(Read(Path("s.opn")), Read(sample));
}

} // namespace
