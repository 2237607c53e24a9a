// GetICEType and GetCircuitNameFromFPGASection on configuration files encoded
// at test time with our own CFG encoder: matching of the emulator's id block,
// the first match, invalid lines, high types, the refused chip family, the
// number syntax, the circuit names, and no decoded file left behind.
#include "MachineFixture.h"

#include "cfgcodec/CfgCodec.h"
#include "sim/emulator/inproc/InProcessEmulator.h"

#include <fstream>

namespace {

using namespace machinetest;

// Gives the emulator board slot 0 the pair 0x41 and 2, which the [ICE_TYPE] cases match as 41H,2.
// It then selects Emulation mode, the mode in which the file decides GetICEType's result.
class IceConfigTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        sim::EmulatorConfig c;
        c.boards[0] = {0x41, 2};
        m_bus = std::make_unique<sim::EmulatorBus>(c);
        m_binding = std::make_unique<sim::InProcessEmulator>(*m_bus, CADDIS(CaddisTest_BindEmulator));
        CADDIS(xconnect)(2);
        CADDIS(SetExecMode)("Emulation");
    }
    void TearDown() override {
        // Checked before the base teardown: no file whose name begins with cfg may remain in the
        // temporary folder after any test, whatever the calls returned.
        EXPECT_EQ(DecodedLeft(), 0) << "a decoded configuration file was left behind";
        MachineTest::TearDown();
        m_binding.reset();
    }
    // A CFG-coded configuration file holding `text`.
    std::string Config(const std::string& text, bool coded = true) {
        // Both names take the same counter value, because the increment happens only in the second
        // name. The first call writes plain0 and ice0.cfg, and the next writes plain1 and
        // ice1.cfg.
        const fs::path folder = Lib().root / "home";
        const fs::path plain = folder / ("plain" + std::to_string(m_files));
        const fs::path cfg = folder / ("ice" + std::to_string(m_files++) + ".cfg");
        std::ofstream(plain, std::ios::binary) << text;
        // With coded false the plain text itself is handed over, for the cases that must refuse an
        // unencoded file.
        if (!coded)
            return plain.string();
        // Encoding must succeed; otherwise the case would test a missing file instead of its
        // contents.
        EXPECT_EQ(EncodeCfg(plain.c_str(), cfg.c_str()), 0);
        return cfg.string();
    }
    // Counts entries of the temporary folder whose name starts with cfg; rfind from position 0
    // acts as a starts-with test.
    int DecodedLeft() {
        int n = 0;
        for (const auto& e : fs::directory_iterator(platform::TempFolder()))
            n += e.path().filename().string().rfind("cfg", 0) == 0;
        return n;
    }
    std::unique_ptr<sim::EmulatorBus> m_bus;
    std::unique_ptr<sim::InProcessEmulator> m_binding;
    int m_files = 0;
};

// One GetICEType case: the lines placed inside [ICE_TYPE], the expected return value, and the
// message-box texts expected, in order.
struct IceCase {
    const char* name;
    std::string lines;
    int result;
    std::vector<std::string> boxes;
};

// The case as CTest lists it.
void PrintTo(const IceCase& c, std::ostream* out) {
    *out << c.name;
}

class IceType : public IceConfigTest, public ::testing::WithParamInterface<IceCase> {};

TEST_P(IceType, MatchesTheIdBlock) {
    const auto& c = GetParam();
    // The lines sit between two other sections, so lines outside [ICE_TYPE] are present in the
    // file and must be ignored.
    EXPECT_EQ(CADDIS(GetICEType)(
                  Config("[Other]\n1,255\n[ICE_TYPE]\n" + c.lines + "\n[Next]\n2,255,255,255\n").c_str()),
              c.result);
    std::vector<std::string> boxes;
    // Every box must carry the caption Caddis; only the texts are compared against the case.
    for (const auto& b : m_boxes) {
        EXPECT_EQ(b.caption, "Caddis");
        boxes.push_back(b.text);
    }
    EXPECT_EQ(boxes, c.boxes);
}

// FirstMatchWins returns the earlier of two matching lines. In InvalidLineStopsReading the bad
// line after a match still raises the box while the result stays 7, so reading goes on past a
// match. InvalidFirstLine stops before any match and returns 0. Type 16 is shown in hexadecimal as
// 10 and still returned. The 600-digit field raises no box, so its tail is not taken as a line of
// its own.
INSTANTIATE_TEST_SUITE_P(
    Lines, IceType,
    ::testing::Values(
        IceCase{"CoreAndSlotZero", "7,255,80H,255,41H,2", 7, {}},
        IceCase{"FirstMatchWins", "5,255,80H,255\n7,255,80H,255,41H,2", 5, {}},
        IceCase{"CommentsAndBlankLines", "; a comment\n\n  9,255,80H,1 ; core version 1", 9, {}},
        IceCase{"OtherVersionDoesNotMatch", "6,255,80H,255,41H,3\n4,255,128,255", 4, {}},
        IceCase{"SlotThreeBoard", "3,12H,80H,255\n2,255,80H,255", 2, {}},
        IceCase{"InvalidLineStopsReading",
                "7,255,80H,255\nbad\n5,255,80H,255",
                7,
                {"Internal Error: Invaild [ICE_TYPE]"}},
        IceCase{"InvalidFirstLine", "bad\n7,255,80H,255", 0, {"Internal Error: Invaild [ICE_TYPE]"}},
        IceCase{"HighTypeIsShownAndReturned", "16,255,80H,255", 16, {"Internal error: GetICEType=10"}},
        IceCase{"LongLineIsOneLine", "8,255,80H,255," + std::string(600, '7') + "\n1,255,80H,255", 8, {}},
        IceCase{"NoMatch", "7,255,81H,255", 0, {}}),
    [](const auto& p) { return std::string(p.param.name); });

// With board slot 1 set to 'C', both paths naming qz12 give -1 without a message, even though
// neither file can be opened. An ordinary coded file still gives its type.
TEST_F(IceConfigTest, RefusedChipFamilyBeforeReadingTheFile) {
    m_bus->Device().Config().boards[1] = {'C', 0};
    EXPECT_EQ(CADDIS(GetICEType)((Lib().root / "home" / "qz12" / "missing.cfg").c_str()), -1);
    EXPECT_EQ(CADDIS(GetICEType)("[Tools]/Qz12Board.cfg"), -1);
    EXPECT_EQ(CADDIS(GetICEType)(Config("[ICE_TYPE]\n7,255,80H,255").c_str()), 7);
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(IceConfigTest, UsbEmulatorAndOtherModesNeedNoFile) {
    // Connection mode 4 gives type 8 without opening the file. Any exec mode other than Emulation
    // gives 0, even for a file that matches.
    CADDIS(xconnect)(4);
    EXPECT_EQ(CADDIS(GetICEType)("/nonexistent/config.cfg"), 8);
    CADDIS(xconnect)(2);
    CADDIS(SetExecMode)("XYZ");
    EXPECT_EQ(CADDIS(GetICEType)(Config("[ICE_TYPE]\n7,255,80H,255").c_str()), 0);
}

TEST_F(IceConfigTest, UnusableFilesGiveZero) {
    // A missing file, an unencoded file and a coded file without an [ICE_TYPE] section each give
    // 0.
    EXPECT_EQ(CADDIS(GetICEType)("/nonexistent/config.cfg"), 0);
    EXPECT_EQ(CADDIS(GetICEType)(Config("[ICE_TYPE]\n7,255,80H,255", false).c_str()), 0);
    EXPECT_EQ(CADDIS(GetICEType)(Config("[FPGA]\n7,255,80H,255").c_str()), 0);
}

struct NumberCase {
    const char* field;
    WORD value;
};

// Each field is the value column of an [FPGA] line. A trailing H means hexadecimal, B binary and o
// octal; otherwise the value is decimal. 1BH is 27 because the final H decides, and 12345678H
// keeps only its low 16 bits, 0x5678. Leading blanks and tabs are skipped, 12x9 stops at the x and
// gives 12, and 0x80, AB and the empty field give 0.
TEST_F(IceConfigTest, NumberSyntax) {
    const NumberCase cases[] = {{"80H", 128},   {"128", 128}, {"10000000B", 128}, {"0x80", 0},
                                {"AB", 0},      {"101B", 5},  {"1BH", 27},        {"12345678H", 0x5678},
                                {" \t17o", 15}, {"ffh", 255}, {"12x9", 12},       {"", 0}};
    for (const auto& c : cases) {
        char name[kCircuitNameSize] = {};
        // Starting from 0xEEEE shows that a result of 0 was actually written, not left in place.
        WORD value = 0xEEEE;
        const std::string path = Config(std::string("[FPGA]\n1,\"n\",") + c.field + "\n");
        EXPECT_EQ(CADDIS(GetCircuitNameFromFPGASection)(1, path.c_str(), name, &value), 1) << c.field;
        EXPECT_EQ(value, c.value) << c.field;
    }
}

struct CircuitCase {
    const char* name;
    int id;
    std::string text;
    bool coded;
    int result;
    std::string circuit;
    WORD value;
};

// The case as CTest lists it.
void PrintTo(const CircuitCase& c, std::ostream* out) {
    *out << c.name;
}

class Circuit : public IceConfigTest, public ::testing::WithParamInterface<CircuitCase> {};

TEST_P(Circuit, NameAndValueById) {
    const auto& c = GetParam();
    // The buffer is padded 64 bytes past kCircuitNameSize with '#', so a write beyond the
    // documented maximum changes the byte the last check inspects.
    std::vector<char> name(kCircuitNameSize + 64, '#');
    WORD value = 0xEEEE;
    EXPECT_EQ(
        CADDIS(GetCircuitNameFromFPGASection)(c.id, Config(c.text, c.coded).c_str(), name.data(), &value),
        c.result);
    // The name is compared when the call succeeds, and also when the case expects a partial name:
    // an unclosed quote yields a name together with -2.
    if (c.result == 1 || !c.circuit.empty()) {
        EXPECT_EQ(std::string(name.data()), c.circuit);
    }
    if (c.result == 1) {
        EXPECT_EQ(value, c.value);
    }
    EXPECT_EQ(name[kCircuitNameSize], '#'); // nothing beyond the documented maximum
}

// Id 3 has a quoted name, the value 12H (which is 18) and a trailing comment. Id 4 exists only
// under [Later], after [FPGA] has ended.
const std::string kFpga =
    "[ICE_TYPE]\n3,255\n[FPGA]\n1,\"Other\",5\n3,\"Circuit A\",12H ; note\n[Later]\n4,\"Late\",1\n";

INSTANTIATE_TEST_SUITE_P(
    Files, Circuit,
    ::testing::Values(CircuitCase{"Found", 3, kFpga, true, 1, "Circuit A", 18},
                      CircuitCase{"OnlyInALaterSection", 4, kFpga, true, -2, "", 0},
                      CircuitCase{"NoSection", 3, "[ICE_TYPE]\n3,\"x\",1\n", true, 0, "", 0},
                      CircuitCase{"NotCoded", 3, kFpga, false, -1, "", 0},
                      CircuitCase{"OpenQuoteRunsToTheEnd", 5, "[FPGA]\n5,\"Open name  ; c\n", true, -2,
                                  "Open name", 0},
                      CircuitCase{"LongNameIsCut", 6, "[FPGA]\n6,\"" + std::string(300, 'N') + "\",7\n", true,
                                  1, std::string(kCircuitNameSize - 1, 'N'), 7}),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace
