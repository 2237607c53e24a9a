/*
 * Tests an APF codec through its exported C calls (EncodeAPF, DecodeAPF, EncodeCode,
 * GetEncodeInfo) and through the orrisk helpers behind them. An encoded file is a 32-byte header
 * followed by a body as long as the input. The tests read the body length at bytes 12 to 15, the
 * mark 01 01 01 01 at 16 to 19 and a checksum word at 20 and 21, which Reseal recomputes after
 * hand edits. DecodeAPF takes the destination path first and the APF file second. Each FileTest
 * case writes under Path and checks both the status code and which files remain, counted by
 * EntryCount.
 */
#include "orrisk/ApfCodec.h"
#include "orrisk/Orrisk.h"
#include "tests/support/file_test.h"
#include "tests/support/memory_limit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using quillon_test::Bytes;
using quillon_test::RandomBytes;
using quillon_test::WithFileSizeLimit;

using OrriskTest = quillon_test::FileTest;

// Made by hand: key words 0x1203 and 5, seed 1, body length 2, the mark, the
// checksum 0xFF44, and "AB" scrambled with the running key sums 0x03 and 0x15.
const Bytes kFixtureAB = {
    0x03, 0x12, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01,
    0x01, 0x01, 0x01, 0x44, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x44, 0x57,
};

// Sets the checksum field so that the file is valid again after an edit.
void Reseal(Bytes& file) {
    // The check is 0x10000 minus the sum, cut to 16 bits, so sum plus check wraps to 0; a sum of
    // 0x00BC gives 0xFF44.
    const WORD check = static_cast<WORD>(0x10000 - orrisk::SumWithoutChecksum(file));
    // The check is stored low byte first at offsets 20 and 21.
    file[20] = static_cast<BYTE>(check);
    file[21] = static_cast<BYTE>(check >> 8);
}

TEST_F(OrriskTest, RoundTripsThroughTheExports) {
    // The sizes are an empty body, one byte and a larger input, each with its own random data
    // seeded by its size.
    for (std::size_t n : {0u, 1u, 65536u}) {
        SCOPED_TRACE(n);
        const Bytes plain = RandomBytes(n, static_cast<unsigned>(n));
        Write(Path("plain"), plain);
        ASSERT_EQ(EncodeAPF(Path("plain").c_str(), Path("x.apf").c_str()), APF_OK);
        const Bytes apf = Read(Path("x.apf"));
        ASSERT_EQ(apf.size(), n + 32);
        // The three low bytes of the length field, little-endian, are enough for sizes up to
        // 65536.
        EXPECT_EQ(apf[12] | apf[13] << 8 | apf[14] << 16, static_cast<int>(n));
        EXPECT_EQ(Bytes(apf.begin() + 16, apf.begin() + 20), (Bytes{1, 1, 1, 1}));
        // Bytes 2–3 and 6–7 are the high halves of the two 32-bit key fields; OR-ing them tests
        // all four for zero.
        EXPECT_EQ(apf[2] | apf[3] | apf[6] | apf[7], 0) << "key words hold 15-bit values";
        // The order is reversed from EncodeAPF: output path first, APF file second.
        ASSERT_EQ(DecodeAPF(Path("back").c_str(), Path("x.apf").c_str()), APF_OK);
        EXPECT_EQ(Read(Path("back")), plain);
    }
}

TEST_F(OrriskTest, HandMadeFixtureDecodes) {
    Write(Path("ab.apf"), kFixtureAB);
    ASSERT_EQ(DecodeAPF(Path("ab").c_str(), Path("ab.apf").c_str()), APF_OK);
    EXPECT_EQ(Read(Path("ab")), (Bytes{'A', 'B'}));
}

TEST_F(OrriskTest, AnyFlippedByteIsRejectedWithoutOutput) {
    // The fixed seed makes the file the same on every run.
    Bytes file = orrisk::EncodeApfBytes(RandomBytes(40, 4), 123456);
    file.push_back(0x77); // a byte after the body counts too
    for (const Bytes& base : {kFixtureAB, file}) {
        // Flipping the lowest bit of each byte in turn covers the header, the checksum, the body
        // and the extra tail byte. Each flip must give APF_ERR_INVALID_APF and no output file.
        for (std::size_t i = 0; i < base.size(); ++i) {
            Bytes bad = base;
            bad[i] ^= 0x01;
            Write(Path("bad.apf"), bad);
            ASSERT_EQ(DecodeAPF(Path("out").c_str(), Path("bad.apf").c_str()), APF_ERR_INVALID_APF) << i;
            ASSERT_FALSE(fs::exists(Path("out")));
        }
    }
}

TEST_F(OrriskTest, InvalidFilesGive4) {
    Bytes wrongMark = kFixtureAB;
    // The mark is changed, then resealed, so only the mark is wrong while the checksum holds.
    wrongMark[19] = 0x02;
    Reseal(wrongMark);
    Bytes tooLong = kFixtureAB;
    tooLong[12] = 3; // body length beyond the file
    Reseal(tooLong);
    Bytes huge = kFixtureAB;
    // Byte 15 is the top byte of the length field, so the stated length far exceeds the file.
    huge[15] = 0xFF;
    Reseal(huge);
    // A file cut to 20 bytes stops short of the 32-byte header, and an empty file has nothing at
    // all.
    const Bytes cases[] = {wrongMark, tooLong, huge, Bytes(kFixtureAB.begin(), kFixtureAB.begin() + 20),
                           Bytes{}};
    for (const auto& c : cases) {
        Write(Path("bad.apf"), c);
        EXPECT_EQ(DecodeAPF(Path("out").c_str(), Path("bad.apf").c_str()), APF_ERR_INVALID_APF) << c.size();
        EXPECT_FALSE(fs::exists(Path("out")));
    }
}

TEST_F(OrriskTest, BytesAfterTheBodyAreCheckedButNotWritten) {
    Bytes file = kFixtureAB;
    file.insert(file.end(), {9, 9, 9});
    // The three extra bytes enter the checksum, so the file must be resealed to stay valid.
    Reseal(file);
    Write(Path("tail.apf"), file);
    ASSERT_EQ(DecodeAPF(Path("ab").c_str(), Path("tail.apf").c_str()), APF_OK);
    EXPECT_EQ(Read(Path("ab")), (Bytes{'A', 'B'}));
}

TEST_F(OrriskTest, PathFailures) {
    Write(Path("plain"), {1, 2, 3});
    // A null path on either side gives APF_ERR_MISSING before any file is touched.
    EXPECT_EQ(EncodeAPF(nullptr, Path("x").c_str()), APF_ERR_MISSING);
    EXPECT_EQ(EncodeAPF(Path("plain").c_str(), nullptr), APF_ERR_MISSING);
    EXPECT_EQ(DecodeAPF(nullptr, Path("x").c_str()), APF_ERR_MISSING);
    EXPECT_EQ(DecodeAPF(Path("x").c_str(), nullptr), APF_ERR_MISSING);
    EXPECT_EQ(EncodeAPF(Path("absent").c_str(), Path("x.apf").c_str()), APF_ERR_OPEN_SOURCE);
    EXPECT_EQ(DecodeAPF(Path("out").c_str(), Path("absent").c_str()), APF_ERR_OPEN_SOURCE);
    EXPECT_FALSE(fs::exists(Path("x.apf")));

    // Decode with the paths in encoding order: the APF file is taken as the output.
    ASSERT_EQ(EncodeAPF(Path("plain").c_str(), Path("x.apf").c_str()), APF_OK);
    // "absent" is taken as the source here, so the call fails on opening it and x.apf is left as
    // it was.
    EXPECT_EQ(DecodeAPF(Path("x.apf").c_str(), Path("absent").c_str()), APF_ERR_OPEN_SOURCE);
    // Only plain and x.apf exist.
    EXPECT_EQ(EntryCount(), 2u);
}

TEST_F(OrriskTest, UnwritableDestinationLeavesNoPartialFile) {
    Write(Path("plain"), RandomBytes(1000, 2));
    Write(Path("ab.apf"), kFixtureAB);
    EXPECT_EQ(EncodeAPF(Path("plain").c_str(), Path("no/such/x.apf").c_str()), APF_ERR_CREATE_DEST);
    // A destination whose parent folder does not exist cannot be created.
    EXPECT_EQ(DecodeAPF(Path("no/such/out").c_str(), Path("ab.apf").c_str()), APF_ERR_CREATE_DEST);
    // A destination that is a folder cannot be replaced; the file written beside it goes.
    fs::create_directory(Path("dir"));
    EXPECT_EQ(EncodeAPF(Path("plain").c_str(), Path("dir").c_str()), APF_ERR_CREATE_DEST);
    EXPECT_EQ(DecodeAPF(Path("dir").c_str(), Path("ab.apf").c_str()), APF_ERR_CREATE_DEST);
    // The files left are plain, ab.apf and dir, so no failed call left a file behind.
    EXPECT_EQ(EntryCount(), 3u);

    // A failed decode leaves an existing destination as it was.
    Write(Path("keep"), {7, 7});
    // Ten zero bytes are shorter than the header.
    Write(Path("bad.apf"), Bytes(10, 0));
    EXPECT_EQ(DecodeAPF(Path("keep").c_str(), Path("bad.apf").c_str()), APF_ERR_INVALID_APF);
    EXPECT_EQ(Read(Path("keep")), (Bytes{7, 7}));
}

TEST_F(OrriskTest, WriteFailureAfterCreationGives3AndKeepsTheOldFile) {
    Write(Path("plain"), RandomBytes(200 * 1024, 3));
    ASSERT_EQ(EncodeAPF(Path("plain").c_str(), Path("x.apf").c_str()), APF_OK);
    Write(Path("keep"), {7, 7});
    // The input's 200 KiB and its encoding both exceed the 32 KiB file-size limit that
    // WithFileSizeLimit sets for each call, so writing fails after the destination has been
    // opened.
    constexpr rlim_t kLimit = 32 * 1024;

    EXPECT_EQ(
        WithFileSizeLimit(kLimit, [&] { return EncodeAPF(Path("plain").c_str(), Path("keep").c_str()); }),
        APF_ERR_CREATE_DEST);
    EXPECT_EQ(
        WithFileSizeLimit(kLimit, [&] { return DecodeAPF(Path("keep").c_str(), Path("x.apf").c_str()); }),
        APF_ERR_CREATE_DEST);
    EXPECT_EQ(
        WithFileSizeLimit(kLimit, [&] { return DecodeAPF(Path("out").c_str(), Path("x.apf").c_str()); }),
        APF_ERR_CREATE_DEST);
    // The existing file keeps its two bytes, so the destination is replaced only when a write
    // completes.
    EXPECT_EQ(Read(Path("keep")), (Bytes{7, 7}));
    EXPECT_FALSE(fs::exists(Path("out")));
    // The files left are plain, x.apf and keep.
    EXPECT_EQ(EntryCount(), 3u) << "no temporary file stays behind";
}

// The file steps work chunk by chunk; what they write is the whole-buffer encoding
// byte for byte, for bodies ending before, at and after a chunk's end.
TEST_F(OrriskTest, StreamedFilesEqualTheWholeBufferEncoding) {
    for (std::size_t n : {0u, 5u, 65535u, 65536u, 65537u, 200000u}) {
        SCOPED_TRACE(n);
        const Bytes plain = RandomBytes(n, static_cast<unsigned>(n + 1));
        Write(Path("plain"), plain);
        // A fixed seed lets the streamed file be compared with EncodeApfBytes at the same seed.
        ASSERT_EQ(orrisk::EncodeApfFile(Path("plain").c_str(), Path("x.apf").c_str(), 12345), APF_OK);
        const Bytes file = Read(Path("x.apf"));
        EXPECT_EQ(file, orrisk::EncodeApfBytes(plain, 12345));
        Bytes tail = file; // bytes after the body count for the checksum only
        tail.push_back(0x10);
        tail.push_back(0x20);
        // The two added bytes change the checksum sum, so the file is resealed before decoding.
        Reseal(tail);
        Write(Path("tail.apf"), tail);
        ASSERT_EQ(orrisk::DecodeApfFile(Path("back").c_str(), Path("tail.apf").c_str()), APF_OK);
        EXPECT_EQ(Read(Path("back")), plain);
    }
}

// FIFOs and folders are no programming files: refused at once, nothing written.
TEST_F(OrriskTest, NonRegularFilesAreRefused) {
    Write(Path("plain"), {1, 2, 3});
    ASSERT_EQ(EncodeAPF(Path("plain").c_str(), Path("x.apf").c_str()), APF_OK);
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
    fs::create_directory(Path("folder"));
    for (const char* name : {"fifo", "folder"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(EncodeAPF(Path(name).c_str(), Path("out").c_str()), APF_ERR_OPEN_SOURCE);
        EXPECT_EQ(DecodeAPF(Path("out").c_str(), Path(name).c_str()), APF_ERR_OPEN_SOURCE);
        // A FIFO or a folder as destination gives APF_ERR_CREATE_DEST in both directions.
        EXPECT_EQ(EncodeAPF(Path("plain").c_str(), Path(name).c_str()), APF_ERR_CREATE_DEST);
        EXPECT_EQ(DecodeAPF(Path(name).c_str(), Path("x.apf").c_str()), APF_ERR_CREATE_DEST);
    }
    // The FIFO is still a FIFO, so nothing replaced it.
    EXPECT_TRUE(fs::is_fifo(Path("fifo")));
    // The entries are plain, x.apf, fifo and folder.
    EXPECT_EQ(EntryCount(), 4u) << "nothing written, nothing left beside";
}

// Inputs larger than the memory the process may still take are encoded and decoded
// in chunks, where holding them whole would end in an allocation failure.
TEST_F(OrriskTest, ExportsStreamInputsLargerThanTheMemoryLimit) {
    if (!quillon_test::kMemoryLimitsWork)
        GTEST_SKIP() << "address-space limits do not work under the sanitizers";
    // A 48 MiB sparse input is run with 16 MiB of memory headroom. The result tells whether the
    // call ended normally and, if not, which signal ended it.
    constexpr std::size_t kSize = 48u << 20;
    ASSERT_TRUE(quillon_test::MakeSparseFile(Path("big").c_str(), kSize));
    const auto encoded = quillon_test::RunWithMemoryHeadroom(
        16u << 20, [&] { return EncodeAPF(Path("big").c_str(), Path("big.apf").c_str()); });
    ASSERT_TRUE(encoded.exited) << "ended by signal " << encoded.code;
    EXPECT_EQ(encoded.code, APF_OK);
    // The encoded size is the input size plus kHeaderSize.
    EXPECT_EQ(fs::file_size(Path("big.apf")), kSize + orrisk::kHeaderSize);
    fs::remove(Path("big"));
    const auto decoded = quillon_test::RunWithMemoryHeadroom(
        16u << 20, [&] { return DecodeAPF(Path("back").c_str(), Path("big.apf").c_str()); });
    ASSERT_TRUE(decoded.exited) << "ended by signal " << decoded.code;
    EXPECT_EQ(decoded.code, APF_OK);
    EXPECT_EQ(fs::file_size(Path("back")), kSize);
}

// The key comes from a generator of the call's own: the process-wide C generator,
// which other code may be using, goes on undisturbed.
TEST_F(OrriskTest, EncodingLeavesTheProcessGeneratorAlone) {
    Write(Path("plain"), {1, 2, 3});
    // Seeding with 77 and drawing twice records the sequence; reseeding and drawing once leaves
    // the generator just before the value second.
    std::srand(77);
    const int first = std::rand();
    const int second = std::rand();
    std::srand(77);
    ASSERT_EQ(std::rand(), first);
    ASSERT_EQ(EncodeAPF(Path("plain").c_str(), Path("x.apf").c_str()), APF_OK);
    // The next value is still second, so encoding drew nothing from std::rand.
    EXPECT_EQ(std::rand(), second);
}

TEST(ApfCodec, SameSecondSameFileOtherSecondOtherKey) {
    const Bytes plain = RandomBytes(500, 8);
    // The seed is given in seconds: the same second gives identical bytes, and one second later
    // changes the key words (bytes 0–7), the seed field (8–11) and the body (from 32).
    const Bytes a = orrisk::EncodeApfBytes(plain, 86400);
    EXPECT_EQ(orrisk::EncodeApfBytes(plain, 86400), a);
    const Bytes b = orrisk::EncodeApfBytes(plain, 86401);
    EXPECT_NE(Bytes(a.begin(), a.begin() + 8), Bytes(b.begin(), b.begin() + 8));
    EXPECT_NE(Bytes(a.begin() + 8, a.begin() + 12), Bytes(b.begin() + 8, b.begin() + 12));
    EXPECT_NE(Bytes(a.begin() + 32, a.end()), Bytes(b.begin() + 32, b.end()));
    EXPECT_EQ(orrisk::DecodeApfBytes(a), plain);
    EXPECT_EQ(orrisk::DecodeApfBytes(b), plain);
}

TEST(ApfCodec, GeneratorAndSeedClock) {
    // Two generators with the same seed must give the same values, each within 0 to 32767.
    orrisk::Rand15 a(1), b(1);
    for (int i = 0; i < 1000; ++i) {
        const int v = a.Next();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 32767);
        ASSERT_EQ(v, b.Next());
    }
    const std::time_t t = 1700000000;
    // SecondsSinceFixedDate keeps a five-second gap exactly.
    EXPECT_EQ(orrisk::SecondsSinceFixedDate(t + 5) - orrisk::SecondsSinceFixedDate(t), 5u);
}

TEST(EncodeCode, AddsTheLowByteAndChecksItsArguments) {
    EncodeInfo info{};
    EXPECT_EQ(GetEncodeInfo(nullptr), APF_ERR_MISSING);
    ASSERT_EQ(GetEncodeInfo(&info), APF_OK);
    // GetEncodeInfo fills in the tag 'X'; EncodeCode refuses any other tag.
    EXPECT_EQ(info.byTag, 'X');
    EXPECT_EQ(static_cast<int>(info.wReserved1), 0); // a copy: the packed field may be misaligned
    EXPECT_EQ(info.byReserved2, 0);

    BYTE buf[3] = {0x00, 0x10, 0xFF};
    // A zero length, a null buffer or null info is refused, and buf[0] stays 0x00.
    EXPECT_EQ(EncodeCode(0, buf, &info), APF_ERR_MISSING);
    EXPECT_EQ(EncodeCode(3, nullptr, &info), APF_ERR_MISSING);
    EXPECT_EQ(EncodeCode(3, buf, nullptr), APF_ERR_MISSING);
    EXPECT_EQ(buf[0], 0x00);
    info.dwAddValue = 0x1234502;
    // Only the low byte 0x02 of dwAddValue is added to the first two bytes: 0x00 becomes 0x02 and
    // 0x10 becomes 0x12. The third byte lies beyond the length and keeps 0xFF.
    EXPECT_EQ(EncodeCode(2, buf, &info), APF_OK);
    EXPECT_EQ(Bytes(buf, buf + 3), (Bytes{0x02, 0x12, 0xFF}));
    info.byTag = 'Y';
    EXPECT_EQ(EncodeCode(3, buf, &info), APF_ERR_BAD_TAG);
    // Under the wrong tag the buffer is left as it was.
    EXPECT_EQ(buf[0], 0x02);
}

TEST(OrriskLibrary, ExportsAreBoundByName) {
    const char* bin = std::getenv("QUILLON_BIN_DIR");
    ASSERT_NE(bin, nullptr);
    // RTLD_NOW resolves every symbol at load, so a library that loads here has no unresolved
    // references.
    void* lib = ::dlopen((fs::path(bin) / "liborrisk.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << ::dlerror();
    // Finding each plain C name with dlsym shows the calls are exported under those names.
    for (const char* name : {"EncodeAPF", "DecodeAPF", "EncodeCode", "GetEncodeInfo"})
        EXPECT_NE(::dlsym(lib, name), nullptr) << name;
    ::dlclose(lib);
}

} // namespace
