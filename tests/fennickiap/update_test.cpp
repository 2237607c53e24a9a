// UpdateFW and UpdateFW2 against the simulated adapters of the shipped models.
#include "IapFixture.h"

#include "cfgcodec/CfgCodec.h"
#include "platform/paths.h"
#include "tests/support/named_case.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace iaptest {
namespace {

using quillon_test::PrintTo; // cases show by name in test listings

class Update : public IapTest {
public:
    fs::path Image(const std::string& name) const { return PrivateFolders::Root() / "tmp" / name; }
    int Enums(WORD pid) const {
        const auto& trace = m_bus.Trace().Entries();
        return static_cast<int>(std::count_if(trace.begin(), trace.end(), [&](const auto& e) {
            return e.op == pindle::frame::Op::Enum && e.out.size() == 8 && quillon::Le16(&e.out[4]) == pid;
        }));
    }
    static bool NoDecodedFileLeft() {
        for (const auto& entry : fs::directory_iterator(platform::TempFolder()))
            if (entry.path().filename().string().rfind("fennickiap-", 0) == 0)
                return false;
        return true;
    }
};

TEST_F(Update, Type1ApplicationIsSentToItsBootLoaderAndRewritten) {
    auto& adapter = Add(Type1(false));
    const auto data = Pattern(0x800);
    const fs::path hex = Image("t1.hex");
    WriteHex(hex, 0x2800, data);

    ASSERT_EQ(api.updateFW(hex.c_str(), Window()), 0);

    std::vector<std::string> expected = {"application erase 119", "became bootloader"};
    for (int page = 10; page <= 119; ++page)
        expected.push_back("erase " + std::to_string(page));
    expected.insert(expected.end(),
                    {"download 2800 800 24", "upload 2800 800 24", "signature A55C", "became application"});
    EXPECT_EQ(adapter.BootLog(), expected);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), adapter.Flash().begin() + 0x2800));
    EXPECT_EQ(Error(), std::make_pair(0, 4));
    EXPECT_EQ(api.getErrorMsg(), IniText("IAP_OK"));
    std::vector<std::pair<int, std::string>> want = {
        {5, IniText("IAP_PRO_ERASE")}, {7, IniText("IAP_PRO_DOWNLOADING")}, {12, IniText("IAP_OK")}};
    EXPECT_EQ(statuses, want);
    // The erase progress runs 10..119 against 109 (the pair the caller's windows know).
    EXPECT_EQ(progress.front(), std::make_pair(DWORD(10), DWORD(109)));
    EXPECT_EQ(progress[109], std::make_pair(DWORD(119), DWORD(109)));
    ASSERT_EQ(boxes.size(), 1u); // the success report
    EXPECT_EQ(boxes[0], IniText("IAP_OK"));
    EXPECT_TRUE(adapter.Violations().empty()) << adapter.Violations().front();
}

TEST_F(Update, Type0BootLoaderTakesTheWholeBufferOfAShortImage) {
    api.showMsg(0);
    auto& adapter = Add(Type0(true));
    const auto data = Pattern(0x300);
    const fs::path hex = Image("short.hex");
    WriteHex(hex, 0x1200, data);
    ASSERT_EQ(api.updateFW(hex.c_str(), Window()), 0);
    const auto& log = adapter.BootLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "download 1200 E7FE 16"), log.end());
    EXPECT_EQ(log.front(), "erase 9");
    const auto& flash = adapter.Flash();
    EXPECT_TRUE(std::equal(data.begin(), data.end(), flash.begin() + 0x1200));
    EXPECT_TRUE(std::all_of(flash.begin() + 0x1500, flash.begin() + 0xF9FE, [](BYTE b) { return b == 0; }));
    EXPECT_EQ(progress.back(), std::make_pair(DWORD(0xE7FE), DWORD(0xE7FE)));
}

struct ResultCase {
    const char* name;
    std::function<void(Update&)> arrange; // adds the adapters and faults
    std::function<fs::path(Update&)> image;
    WORD second; // UpdateFW2 (second, 0x3A51) instead of UpdateFW when not 0
    int result;
    int status;       // the last status, 0 for none
    const char* text; // the key whose text GetErrorMsg gives, null to skip
};

class Results : public Update, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(Results, EndAsTheTableSays) {
    const auto& c = GetParam();
    api.showMsg(0);
    c.arrange(*this);
    Bus();
    const fs::path image = c.image(*this);
    const int result = c.second ? api.updateFW2(c.second, 0x3A51, image.c_str(), Window())
                                : api.updateFW(image.c_str(), Window());
    EXPECT_EQ(result, c.result);
    if (c.status) {
        EXPECT_EQ(statuses.empty() ? 0 : statuses.back().first, c.status);
    }
    if (c.text) {
        EXPECT_EQ(api.getErrorMsg(), IniText(c.text));
    }
    EXPECT_TRUE(NoDecodedFileLeft());
}

fs::path Hex1(Update& t) {
    const fs::path hex = t.Image("t1.hex");
    WriteHex(hex, 0x2800, Pattern(0x900));
    return hex;
}

const ResultCase kResults[] = {
    {"IdsNotInTheTable", [](Update& t) { t.Add(Type1(false)); }, Hex1, 0x8099, 11, 13,
     "IAPERR_CANNOTFINDDEVICEININI"},
    {"ReadBackDiffers",
     [](Update& t) {
         t.Add(Type1(true));
         // 36 reports go down, then the 40th report call is the fourth read back.
         t.Arm(1, "kind=corrupt-read call=report at=40");
     },
     Hex1, 0, 8, 10, "IAP_ERR_VERIFY"},
    {"NoSuchFile", [](Update& t) { t.Add(Type1(false)); }, [](Update& t) { return t.Image("absent.hex"); }, 0,
     2, 1, "IAP_ERR_OPENFILE"},
    {"CfgCodedHex", [](Update& t) { t.Add(Type1(true)); },
     [](Update& t) {
         const fs::path plain = Hex1(t);
         const fs::path coded = t.Image("coded.hex");
         EXPECT_EQ(EncodeCfg(plain, coded), CFG_OK);
         return coded;
     },
     0, 0, 12, "IAP_OK"},
    {"RawBinUpperCase", [](Update& t) { t.Add(Type1(true)); },
     [](Update& t) {
         const fs::path raw = t.Image("FW.BIN");
         WriteText(raw, std::string(0x400, '\x5A'));
         return raw;
     },
     0, 0, 12, "IAP_OK"},
    {"UpdateFW2OnTheApplication", [](Update& t) { t.Add(Type1(false)); }, Hex1, 0x8030, 0, 12, "IAP_OK"},
};

INSTANTIATE_TEST_SUITE_P(Cases, Results, ::testing::ValuesIn(kResults),
                         [](const auto& p) { return std::string(p.param.name); });

// The firmware image rule through UpdateFW on a type-1 adapter whose application
// runs (window 0x2800-0x1DFFF): a file that cannot be programmed whole is refused
// before the application's signature page is erased, with its line and reason in
// the status and the report; a record that ends on the window's last byte is
// programmed.
const std::string kFirst = HexLine(0, 0x2800, Pattern(16, 1));
const std::string kHigh = HexLine(4, 0, {0x00, 0x01});                    // 0x10000 on
const std::string kLastByte = kHigh + HexLine(0, 0xDFF0, Pattern(16, 2)); // 0x1DFF0-0x1DFFF
constexpr const char* kRefused = "The firmware file cannot be programmed:\n";

std::string Refused(const std::string& reason) {
    return kRefused + reason;
}

struct FileCase {
    const char* name;
    std::string file; // the name decides between raw and HEX
    std::string text;
    const char* refusal; // the reason the user is shown, null when the file is programmed
};

class Files : public Update, public ::testing::WithParamInterface<FileCase> {};

TEST_P(Files, AreProgrammedWholeOrRefusedWithTheirReason) {
    const FileCase& c = GetParam();
    api.showMsg(0);
    auto& adapter = Add(Type1(false));
    const std::vector<BYTE> before = adapter.Flash();
    const fs::path image = Image(c.file);
    WriteText(image, c.text);

    const int result = api.updateFW(image.c_str(), Window());

    if (c.refusal == nullptr) {
        ASSERT_EQ(result, 0) << api.getErrorMsg();
        EXPECT_FALSE(adapter.InBootLoader());
        // The first record at the window's base, the last on its last byte.
        const auto& flash = adapter.Flash();
        const auto first = Pattern(16, 1);
        const auto last = Pattern(16, 2);
        EXPECT_TRUE(std::equal(first.begin(), first.end(), flash.begin() + 0x2800));
        EXPECT_TRUE(std::equal(last.begin(), last.end(), flash.begin() + 0x1DFF0));
        const auto& log = adapter.BootLog();
        EXPECT_NE(std::find(log.begin(), log.end(), "download 2800 1B800 24"), log.end());
        return;
    }
    EXPECT_EQ(result, 2);
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_EQ(statuses[0], std::make_pair(1, Refused(c.refusal)));
    EXPECT_EQ(Error(), std::make_pair(2, 4));
    EXPECT_EQ(api.getErrorMsg(), Refused(c.refusal));
    // Nothing reached the adapter: its application still runs, its flash as it was.
    EXPECT_FALSE(adapter.InBootLoader());
    EXPECT_TRUE(adapter.BootLog().empty());
    EXPECT_TRUE(adapter.Flash() == before);
    EXPECT_TRUE(NoDecodedFileLeft());
}

const FileCase kFiles[] = {
    {"RecordEndingOnTheWindowsLastByte", "edge.hex", kFirst + kLastByte + kEof, nullptr},
    {"UnknownTypeMidFile", "t06.hex", kFirst + HexLine(6, 0, {}) + kLastByte + kEof,
     "Line 2: a firmware image holds no record of type 06."},
    // Start address records place no byte: compilers write them, first or last.
    {"StartSegmentRecordFirst", "t03.hex", HexLine(3, 0, {0, 0, 0x28, 0}) + kFirst + kLastByte + kEof,
     nullptr},
    {"StartLinearRecordMidFile", "t05.hex", kFirst + HexLine(5, 0, {0, 0, 0x28, 0}) + kLastByte + kEof,
     nullptr},
    {"StartLinearRecordLast", "t05last.hex", kFirst + kLastByte + HexLine(5, 0, {0, 0, 0x28, 0}) + kEof,
     nullptr},
    {"StartRecordOfTwoBytes", "t03short.hex", kFirst + HexLine(3, 0, {0x28, 0}) + kLastByte + kEof,
     "Line 2: a start address record must hold four bytes."},
    {"StartRecordAfterTheEnd", "t05after.hex", kFirst + kLastByte + kEof + HexLine(5, 0, {0, 0, 0x28, 0}),
     "Line 5 follows the end-of-file record."},
    {"RecordJustPastTheWindow", "past.hex", kFirst + kHigh + HexLine(0, 0xDFF8, Pattern(16)) + kEof,
     "Line 3: bytes 0001DFF8H-0001E007H lie outside the firmware area 00002800H-0001DFFFH."},
    {"RecordAt0x10000000", "high.hex",
     kFirst + HexLine(4, 0, {0x10, 0x00}) + HexLine(0, 0, Pattern(16)) + kEof,
     "Line 3: bytes 10000000H-1000000FH lie outside the firmware area 00002800H-0001DFFFH."},
    {"RecordBelowTheWindow", "low.hex", HexLine(0, 0x27F8, Pattern(16)) + kEof,
     "Line 1: bytes 000027F8H-00002807H lie outside the firmware area 00002800H-0001DFFFH."},
    {"BadChecksum", "sum.hex", kFirst + HexLine(0, 0x2810, Pattern(16), true) + kEof,
     "Line 2: the checksum does not match."},
    {"AddressRecordOfOneByte", "addr.hex", kFirst + HexLine(4, 0, {0x01}) + kEof,
     "Line 2: an address record must hold two bytes."},
    {"RecordAfterTheEnd", "after.hex", kFirst + kEof + kLastByte, "Line 3 follows the end-of-file record."},
    // Intel HEX gives the end-of-file record no data and the address 0000.
    {"EndRecordWithAByte", "eofdata.hex", kFirst + kLastByte + ":0100000101FD\r\n",
     "Line 4: an end-of-file record must hold no data."},
    {"EndRecordAtAddress0001", "eofaddr.hex", kFirst + kLastByte + HexLine(1, 1, {}),
     "Line 4: an end-of-file record must have the address 0000."},
    // Two records for the same bytes: which one was meant cannot be told.
    {"RecordOverAnEarlierOne", "overlap.hex", kFirst + HexLine(0, 0x2808, Pattern(4, 3)) + kLastByte + kEof,
     "Line 2: bytes 00002808H-0000280BH were already placed by line 1."},
    {"NoEndRecord", "open.hex", kFirst + kLastByte, "The file has no end-of-file record."},
    {"NoData", "empty.hex", kEof, "The file holds no byte for the firmware area."},
    {"NotIntelHex", "text.hex", "this is no firmware\n", "Line 1 is not an Intel HEX record."},
    // A line whose record mark is another character is no record, whatever follows it.
    {"DataRecordMarkedBySemicolon", "semi.hex", kFirst + ";" + kLastByte.substr(kHigh.size() + 1) + kEof,
     "Line 2 is not an Intel HEX record."},
    {"AddressRecordMarkedByX", "xmark.hex", kFirst + "X" + kLastByte.substr(1) + kEof,
     "Line 2 is not an Intel HEX record."},
    {"UnmarkedLineWithABadSum", "xsum.hex",
     kFirst + ";" + HexLine(0, 0x2810, Pattern(16), true).substr(1) + kEof,
     "Line 2 is not an Intel HEX record."},
    {"RawLongerThanTheBuffer", "long.bin", std::string(0x1B800 + 16, '\x5A'),
     "The file is longer than the firmware area."},
};

INSTANTIATE_TEST_SUITE_P(Cases, Files, ::testing::ValuesIn(kFiles),
                         [](const auto& p) { return std::string(p.param.name); });

// A refusal is shown in the caller's language, reason and all.
TEST_F(Update, RefusalIsShownInTheCallersLanguage) {
    api.showMsg(0);
    Add(Type1(false));
    const fs::path bad = Image("sum.hex");
    WriteText(bad, kFirst + HexLine(0, 0x2810, Pattern(16), true) + kEof);
    api.setLang(936);
    EXPECT_EQ(api.updateFW(bad.c_str(), Window()), 2);
    api.setLang(1252);
    EXPECT_EQ(api.getErrorMsg(), "固件文件无法烧录：\n第 2 行：校验和不符。");
}

// A translation that reads other arguments than the English words is not used:
// the language file is data, and the reason must still reach the user whole.
TEST_F(Update, TranslationThatDropsTheReasonIsNotUsed) {
    api.showMsg(0);
    Add(Type1(false));
    const fs::path ini = PrivateFolders::Root() / "bin" / "fennick.ini";
    const fs::path kept = Image("fennick.ini.kept");
    fs::copy_file(ini, kept, fs::copy_options::overwrite_existing);
    WritePrivateProfileString("Simplified Chinese", "IAP_ERR_IMAGE", "cannot be programmed", ini);
    WritePrivateProfileString("Simplified Chinese", "HEX_ERR_CHECKSUM", "bad checksum", ini);
    const fs::path bad = Image("sum.hex");
    WriteText(bad, kFirst + HexLine(0, 0x2810, Pattern(16), true) + kEof);
    api.setLang(936);
    EXPECT_EQ(api.updateFW(bad.c_str(), Window()), 2);
    api.setLang(1252);
    fs::copy_file(kept, ini, fs::copy_options::overwrite_existing);
    platform::FlushProfileCache();
    EXPECT_EQ(api.getErrorMsg(), Refused("Line 2: the checksum does not match."));
}

// A boot loader that waits for firmware is refused a bad file the same way, and a
// CFG-coded file is refused for what its decoded content holds.
TEST_F(Update, BootLoaderAndCodedFilesAreRefusedWithTheirReason) {
    api.showMsg(0);
    auto& adapter = Add(Type1(true));
    const fs::path plain = Image("plain.hex");
    WriteText(plain, kFirst + HexLine(6, 0, {}) + kEof);
    const fs::path coded = Image("coded.hex");
    ASSERT_EQ(EncodeCfg(plain, coded), CFG_OK);
    for (const fs::path& file : {plain, coded}) {
        statuses.clear();
        EXPECT_EQ(api.updateFW(file.c_str(), Window()), 2) << file;
        EXPECT_EQ(api.getErrorMsg(), Refused("Line 2: a firmware image holds no record of type 06.")) << file;
        ASSERT_FALSE(statuses.empty());
        EXPECT_EQ(statuses.back().first, 1);
    }
    EXPECT_TRUE(adapter.InBootLoader());
    EXPECT_TRUE(adapter.BootLog().empty());
    EXPECT_TRUE(NoDecodedFileLeft());
}

// A bad file is refused before the running application's signature page is erased.
TEST_F(Update, BadImageLeavesTheApplicationRunning) {
    api.showMsg(0);
    auto& adapter = Add(Type1(false));
    const fs::path bad = Image("bad2.hex");
    WriteText(bad, ":0000000");
    EXPECT_EQ(api.updateFW(bad.c_str(), Window()), 2);
    EXPECT_FALSE(adapter.InBootLoader());
    EXPECT_TRUE(adapter.BootLog().empty());
    EXPECT_TRUE(NoDecodedFileLeft());
}

TEST_F(Update, ApplicationThatIgnoresTheEraseEndsAfterItsWaits) {
    api.showMsg(0);
    struct Case {
        bool second;
        int waits;
    };
    for (const auto& c : {Case{false, 100}, Case{true, 50}}) {
        sim::AdapterConfig config = Type1(false);
        config.ignoreSignatureErase = true;
        sim::FennickBus bus;
        bus.AddAdapter(config);
        m_sim.reset();
        m_sim = std::make_unique<sim::InProcessFennick>(bus);
        const fs::path hex = Hex1(*this);
        const auto start = clock.Now();
        statuses.clear();
        const int result = c.second ? api.updateFW2(0x8030, 0x3A51, hex.c_str(), Window())
                                    : api.updateFW(hex.c_str(), Window());
        EXPECT_EQ(result, 10);
        EXPECT_EQ(statuses.back().first, 2);
        EXPECT_EQ(Error(), std::make_pair(10, 4));
        const auto& trace = bus.Trace().Entries();
        const auto looks = std::count_if(trace.begin(), trace.end(), [](const auto& e) {
            return e.op == pindle::frame::Op::Enum && e.out.size() == 8 && quillon::Le16(&e.out[4]) == 0x8031;
        });
        // UpdateFW also looks once before it finds the application.
        EXPECT_EQ(looks, c.waits + (c.second ? 0 : 1));
        EXPECT_GE(clock.Now() - start, static_cast<std::uint64_t>(c.waits) * 200);
        m_sim.reset();
    }
}

// The transfers serve the caller's messages; a handler that starts another update
// or a query meanwhile is refused instead of talking over the running update.
TEST_F(Update, HandlerCannotStartAnotherUpdate) {
    api.showMsg(0);
    Add(Type0(true));
    const fs::path hex = Image("nested.hex");
    WriteHex(hex, 0x1200, Pattern(0x100));
    int nestedUpdate = -1, nestedQuery = -1;
    std::string why;
    HWND wnd = CreateWindowHandle([&](HWND, UINT msg, WPARAM, LPARAM l) -> LRESULT {
        if (msg == boot::kWmIapStatus && l == 7) {
            nestedUpdate = api.updateFW(hex.c_str(), nullptr);
            why = api.getErrorMsg();
            WORD kind = 0;
            nestedQuery = api.getFennickType(&kind);
        }
        return 0;
    });
    EXPECT_EQ(api.updateFW(hex.c_str(), wnd), 0);
    EXPECT_EQ(nestedUpdate, 1);
    EXPECT_EQ(why, IniText("IAP_ERR_BUSY"));
    EXPECT_EQ(nestedQuery, 0);
    // The running update's own outcome is reported in the end.
    EXPECT_EQ(api.getErrorMsg(), IniText("IAP_OK"));
    DestroyWindow(wnd);
}

// A second update asked by another thread while one runs: the box that says why
// holds that call until it is answered, and is not left to the running update.
TEST_F(Update, SecondUpdateFromAnotherThreadIsHeldByItsOwnBox) {
    api.showMsg(1);
    Add(Type0(true));
    const fs::path hex = Image("threads.hex");
    WriteHex(hex, 0x1200, Pattern(0x100));
    int second = -1;
    std::size_t boxesWhenReturned = 0;
    std::thread other;
    HWND wnd = CreateWindowHandle([&](HWND, UINT msg, WPARAM, LPARAM l) -> LRESULT {
        if (msg == boot::kWmIapStatus && l == 7 && !other.joinable()) {
            std::atomic<bool> done{false};
            other = std::thread([&] {
                second = api.updateFW(hex.c_str(), nullptr);
                boxesWhenReturned = boxes.size();
                done = true;
            });
            // This thread answers the boxes.
            while (!done)
                WaitAndPumpMessages(10);
        }
        return 0;
    });
    std::atomic<bool> finished{false};
    int first = -1;
    std::thread running([&] {
        first = api.updateFW(hex.c_str(), wnd);
        finished = true;
    });
    while (!finished)
        WaitAndPumpMessages(10);
    running.join();
    ASSERT_TRUE(other.joinable());
    other.join();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(boxesWhenReturned, 1u);
    const std::vector<std::string> expected = {IniText("IAP_ERR_BUSY"), IniText("IAP_OK")};
    EXPECT_EQ(boxes, expected);
    DestroyWindow(wnd);
}

} // namespace
} // namespace iaptest
