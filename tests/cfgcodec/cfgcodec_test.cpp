#include "cfgcodec/CfgCodec.h"
#include "cfgcodec/CfgScramble.h"
#include "cfgcodec/DecodedIni.h"
#include "tests/support/child_process.h"
#include "tests/support/file_test.h"
#include "tests/support/memory_limit.h"

#include <gtest/gtest.h>

#include <cstdlib>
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

using CfgCodecTest = quillon_test::FileTest;

TEST(CfgScramble, EveryIndexInvertsEveryByte) {
    for (unsigned k = 0; k < 8; ++k) {
        bool seen[256] = {};
        for (unsigned p = 0; p < 256; ++p) {
            const auto e = cfgcodec::ScrambleByte(static_cast<std::uint8_t>(p), k);
            EXPECT_FALSE(seen[e]) << "index " << k << " maps two bytes to " << int(e);
            seen[e] = true;
            EXPECT_EQ(cfgcodec::UnscrambleByte(e, k), p);
        }
    }
}

TEST_F(CfgCodecTest, MissingSourceCreatesNoDestination) {
    EXPECT_EQ(DecodeCfg(Path("absent.cfg"), Path("out")), CFG_ERR_OPEN_SOURCE);
    EXPECT_FALSE(fs::exists(Path("out")));
    EXPECT_EQ(DecodeCfg(nullptr, Path("out").c_str()), CFG_ERR_OPEN_SOURCE);
    EXPECT_FALSE(fs::exists(Path("out")));
}

TEST_F(CfgCodecTest, UncreatableDestinationGives2) {
    Write(Path("in.cfg"), {'C', 'F', 'G', 0x30});
    EXPECT_EQ(DecodeCfg(Path("in.cfg"), Path("no/such/dir/out")), CFG_ERR_CREATE_DEST);
}

TEST_F(CfgCodecTest, HeaderAndCheckByteTable) {
    struct Case {
        const char* what;
        Bytes file;
        int result;
    };
    const Case cases[] = {
        {"wrong header", {'C', 'F', 'X', 0x30, 1, 2, 3}, CFG_ERR_NOT_CFG},
        {"two bytes", {'C', 'F'}, CFG_ERR_NOT_CFG},
        {"empty file", {}, CFG_ERR_NOT_CFG},
        {"newline in header", {'C', '\n', 'F', 'G', 0x30}, CFG_ERR_NOT_CFG},
        {"no check byte", {'C', 'F', 'G'}, CFG_ERR_NOT_CFG},
        {"empty body", {'C', 'F', 'G', 0x30}, CFG_OK},
        {"empty body, wrong check", {'C', 'F', 'G', 0x31}, CFG_ERR_NOT_CFG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Write(Path("in.cfg"), c.file);
        Write(Path("out"), {'s', 't', 'a', 'l', 'e'});
        EXPECT_EQ(DecodeCfg(Path("in.cfg"), Path("out")), c.result);
        EXPECT_TRUE(Read(Path("out")).empty());
    }
}

// Shipped files are produced with these constants: a change of the table or the
// first index would make every existing CFG file unreadable.
TEST_F(CfgCodecTest, KnownEncodingIsStable) {
    Write(Path("plain"), {'A', 'B'});
    ASSERT_EQ(EncodeCfg(Path("plain"), Path("out.cfg")), CFG_OK);
    EXPECT_EQ(Read(Path("out.cfg")), (Bytes{'C', 'F', 'G', 0xBF, 0x50, 0x21}));
}

// The encoding in memory (what the installed-driver fuzz target installs) is the
// file encoder's, byte for byte, past the encoder's chunk as well.
TEST_F(CfgCodecTest, EncodingInMemoryIsTheFileEncoding) {
    const Bytes plains[] = {{}, {'A', 'B'}, RandomBytes(100 * 1024, 11)};
    for (const Bytes& plain : plains) {
        Write(Path("plain"), plain);
        ASSERT_EQ(EncodeCfg(Path("plain"), Path("out.cfg")), CFG_OK);
        EXPECT_EQ(EncodeCfgBytes(plain), Read(Path("out.cfg"))) << plain.size() << " bytes";
    }
    EXPECT_EQ(EncodeCfgBytes(Bytes{'A', 'B'}), (Bytes{'C', 'F', 'G', 0xBF, 0x50, 0x21}));
}

TEST_F(CfgCodecTest, RoundTripOfRandomBytesAndNoPerFileSeed) {
    const Bytes plain = RandomBytes(100 * 1024, 7);
    Write(Path("plain"), plain);
    ASSERT_EQ(EncodeCfg(Path("plain"), Path("a.cfg")), CFG_OK);
    ASSERT_EQ(EncodeCfg(Path("plain"), Path("b.cfg")), CFG_OK);
    EXPECT_EQ(Read(Path("a.cfg")), Read(Path("b.cfg")));
    EXPECT_EQ(Read(Path("a.cfg")).size(), plain.size() + 4);
    ASSERT_EQ(DecodeCfg(Path("a.cfg"), Path("back")), CFG_OK);
    EXPECT_EQ(Read(Path("back")), plain);
}

TEST_F(CfgCodecTest, AnyFlippedBodyByteFailsButDecodesWholeBody) {
    const Bytes plain = RandomBytes(64, 3);
    Write(Path("plain"), plain);
    ASSERT_EQ(EncodeCfg(Path("plain"), Path("good.cfg")), CFG_OK);
    const Bytes good = Read(Path("good.cfg"));
    for (std::size_t i = 3; i < good.size(); ++i) {
        SCOPED_TRACE(i);
        Bytes bad = good;
        bad[i] ^= 0x01;
        Write(Path("bad.cfg"), bad);
        EXPECT_EQ(DecodeCfg(Path("bad.cfg"), Path("out")), CFG_ERR_NOT_CFG);
        EXPECT_EQ(Read(Path("out")).size(), plain.size());
    }
}

TEST_F(CfgCodecTest, EncodeFailuresLeaveDestinationAlone) {
    Write(Path("dst.cfg"), {'k', 'e', 'e', 'p'});
    EXPECT_EQ(EncodeCfg(Path("absent"), Path("dst.cfg")), CFG_ERR_OPEN_SOURCE);
    EXPECT_EQ(Read(Path("dst.cfg")), (Bytes{'k', 'e', 'e', 'p'}));
    Write(Path("plain"), {1, 2, 3});
    EXPECT_EQ(EncodeCfg(Path("plain"), Path("no/dir/x.cfg")), CFG_ERR_CREATE_DEST);
    EXPECT_EQ(EncodeCfg(Path("plain").c_str(), nullptr), CFG_ERR_CREATE_DEST);
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), {}), 2) << "no temporary file stays behind";
}

TEST_F(CfgCodecTest, WriteFailuresAreReported) {
    const Bytes plain = RandomBytes(200 * 1024, 5);
    Write(Path("plain"), plain);
    ASSERT_EQ(EncodeCfg(Path("plain"), Path("good.cfg")), CFG_OK);
    Write(Path("dst.cfg"), {'k', 'e', 'e', 'p'});
    constexpr rlim_t kLimit = 32 * 1024;

    // Encoding: the file written beside the destination fails; the old one stays.
    EXPECT_EQ(WithFileSizeLimit(kLimit, [&] { return EncodeCfg(Path("plain"), Path("dst.cfg")); }),
              CFG_ERR_WRITE);
    EXPECT_EQ(Read(Path("dst.cfg")), (Bytes{'k', 'e', 'e', 'p'}));
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), {}), 3) << "no temporary file stays behind";

    // Decoding writes as it reads: the destination holds what fitted, for the caller to delete.
    EXPECT_EQ(WithFileSizeLimit(kLimit, [&] { return DecodeCfg(Path("good.cfg"), Path("out")); }),
              CFG_ERR_WRITE);
    EXPECT_LE(fs::file_size(Path("out")), kLimit);

    // A write that fails only when the buffered bytes are flushed at close (a file
    // that may not grow at all takes the bytes into the stream's buffer first).
    Write(Path("small.cfg"), {'C', 'F', 'G', 0x30 - 0x21, 0x21});
    EXPECT_EQ(WithFileSizeLimit(0, [&] { return DecodeCfg(Path("small.cfg"), Path("full")); }),
              CFG_ERR_CLOSE_DEST);
    EXPECT_EQ(WithFileSizeLimit(0, [&] { return DecodeCfg(Path("good.cfg"), Path("full")); }), CFG_ERR_WRITE);
}

// Only regular files are read or written: a FIFO would block the open for ever, a
// device or a folder is no data file. Each is refused at once with the usual result,
// and nothing is left beside an encoded destination.
TEST_F(CfgCodecTest, NonRegularFilesAreRefused) {
    Write(Path("plain"), {1, 2, 3});
    ASSERT_EQ(EncodeCfg(Path("plain"), Path("good.cfg")), CFG_OK);
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
    fs::create_directory(Path("folder"));
    for (const char* name : {"fifo", "folder"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(EncodeCfg(Path(name), Path("x.cfg")), CFG_ERR_OPEN_SOURCE);
        EXPECT_EQ(DecodeCfg(Path(name), Path("x")), CFG_ERR_OPEN_SOURCE);
        EXPECT_EQ(EncodeCfg(Path("plain"), Path(name)), CFG_ERR_CREATE_DEST);
        EXPECT_EQ(DecodeCfg(Path("good.cfg"), Path(name)), CFG_ERR_CREATE_DEST);
    }
    if (fs::exists("/dev/full")) {
        EXPECT_EQ(DecodeCfg(Path("good.cfg"), fs::path("/dev/full")), CFG_ERR_CREATE_DEST);
    }
    EXPECT_FALSE(fs::exists(Path("x.cfg")));
    EXPECT_TRUE(fs::is_fifo(Path("fifo")));
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), {}), 4) << "no temporary file stays behind";
}

TEST_F(CfgCodecTest, PlainFileIsRemovedOnEveryPath) {
    Write(Path("bad.cfg"), {'C', 'F', 'G', 0x31, 0x10});
    fs::path decoded;
    {
        cfgcodec::DecodedIni plain(Path("bad.cfg"));
        EXPECT_EQ(plain.Result(), CFG_ERR_NOT_CFG);
        decoded = plain.Path();
        EXPECT_TRUE(fs::exists(decoded));
    }
    EXPECT_FALSE(fs::exists(decoded));
}

// Every shipped scrambled file is the encoding of its readable source: it decodes
// to the source, and encoding the source again gives the same bytes.
TEST_F(CfgCodecTest, ShippedFilesAreReproducibleFromTheirSources) {
    const char* bin = std::getenv("QUILLON_BIN_DIR");
    ASSERT_NE(bin, nullptr);
    const fs::path sources = QUILLON_DATA_SRC_DIR;
    std::size_t count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(sources)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".txt")
            continue;
        const fs::path shipped = (fs::path(bin) / fs::relative(entry.path(), sources)).replace_extension();
        SCOPED_TRACE(shipped.string());
        ASSERT_TRUE(fs::exists(shipped));
        ASSERT_EQ(DecodeCfg(shipped, Path("plain")), CFG_OK);
        EXPECT_EQ(Read(Path("plain")), Read(entry.path()));
        ASSERT_EQ(EncodeCfg(entry.path(), Path("again.cfg")), CFG_OK);
        EXPECT_EQ(Read(Path("again.cfg")), Read(shipped));
        ++count;
    }
    EXPECT_GT(count, 0u);
}

// Runs cfgtool; its exit code, and what it said on standard error into `err`.
int RunTool(const std::vector<std::string>& args, std::string* err = nullptr) {
    std::vector<std::string> argv{CFGTOOL};
    argv.insert(argv.end(), args.begin(), args.end());
    const quillon_test::ChildRun run =
        quillon_test::ChildProcess::Capture(argv, {}, std::chrono::seconds(60), STDERR_FILENO);
    if (err)
        *err = run.out;
    return run.finished ? run.end.Code() : -1;
}

TEST_F(CfgCodecTest, ToolRoundTripAndNoOutputOnFailure) {
    const Bytes plain = RandomBytes(5000, 11);
    Write(Path("plain.ini"), plain);
    ASSERT_EQ(RunTool({"encode", Path("plain.ini").string(), Path("x.cfg").string()}), 0);
    ASSERT_EQ(RunTool({"decode", Path("x.cfg").string(), Path("back.ini").string()}), 0);
    EXPECT_EQ(Read(Path("back.ini")), plain);
    EXPECT_EQ(fs::status(Path("back.ini")).permissions() & fs::perms::owner_read, fs::perms::owner_read);

    Bytes bad = Read(Path("x.cfg"));
    bad[10] ^= 0xFF;
    Write(Path("bad.cfg"), bad);
    EXPECT_EQ(RunTool({"decode", Path("bad.cfg").string(), Path("nothing.ini").string()}), 1);
    EXPECT_FALSE(fs::exists(Path("nothing.ini")));
    EXPECT_EQ(RunTool({"scramble", "a", "b"}), 2);
    EXPECT_EQ(RunTool({"encode", "a"}), 2);
}

// The tool says what is wrong with the source when it is no file to convert.
TEST_F(CfgCodecTest, ToolNamesASourceThatIsNoRegularFile) {
    fs::create_directory(Path("folder"));
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
    const struct {
        const char* verb;
        const char* source;
        const char* says;
    } cases[] = {
        {"decode", "folder", "the source is a directory"},
        {"encode", "folder", "the source is a directory"},
        {"decode", "fifo", "the source is not a regular file"},
        {"encode", "fifo", "the source is not a regular file"},
        {"decode", "absent", "cannot open the source"},
    };
    for (const auto& c : cases) {
        std::string err;
        EXPECT_EQ(RunTool({c.verb, Path(c.source).string(), Path("out").string()}, &err), 1);
        EXPECT_NE(err.find(c.says), std::string::npos) << c.verb << " " << c.source << ": " << err;
        EXPECT_FALSE(fs::exists(Path("out")));
    }
}

// An input far larger than the memory the process may still take is encoded in
// chunks: it succeeds, where holding it whole would end in an allocation failure.
TEST_F(CfgCodecTest, EncodingStreamsAnInputLargerThanTheMemoryLimit) {
    if (!quillon_test::kMemoryLimitsWork)
        GTEST_SKIP() << "address-space limits do not work under the sanitizers";
    constexpr std::size_t kSize = 48u << 20;
    ASSERT_TRUE(quillon_test::MakeSparseFile(Path("big").c_str(), kSize));
    Write(Path("dst.cfg"), {'k', 'e', 'e', 'p'});
    const auto outcome = quillon_test::RunWithMemoryHeadroom(
        16u << 20, [&] { return EncodeCfg(Path("big"), Path("dst.cfg")); });
    ASSERT_TRUE(outcome.exited) << "ended by signal " << outcome.code;
    EXPECT_EQ(outcome.code, CFG_OK);
    EXPECT_EQ(fs::file_size(Path("dst.cfg")), kSize + 4);
    EXPECT_EQ(DecodeCfg(Path("dst.cfg"), Path("back")), CFG_OK);
    EXPECT_EQ(fs::file_size(Path("back")), kSize);
}

} // namespace
