// The adapter machine over the simulated Fennick adapter and the chip on its
// board: downloads with verify, code words, uploads, break points, the jump
// instruction, the adapter functions of slot 100, the data flash and its
// failures, status and reset.
#include "MachineFixture.h"

#include "caddis/FennickProtocol.h"
#include "caddis/ocd/OcdProtocol.h"
#include "platform/clock.h"
#include "sim/fennick/inproc/InProcessFennick.h"

#include <functional>
#include <numeric>

namespace {

using namespace machinetest;
using Bytes = std::vector<BYTE>;
namespace proto = fennick::ocd;

// Each test builds its own in-process adapter bus with the board enabled, connects Caddis to it
// and keeps the machine that Caddis hands back. The bus trace records every command that reached
// the adapter.
class AdapterMachineTest : public MachineTest {
protected:
    // Keys configure the adapter before it joins the bus, and any bad key fails the test rather
    // than leaving a default board.
    void Start(const std::string& keys = "") {
        sim::AdapterConfig c;
        c.board.enabled = true;
        std::vector<std::string> errors;
        sim::ApplyAdapterKeys(c, sim::common::SplitKeys(keys), errors);
        ASSERT_TRUE(errors.empty()) << keys;
        m_bus.AddAdapter(c);
        m_sim = std::make_unique<sim::InProcessFennick>(m_bus);
        ASSERT_EQ(CADDIS(xconnect)(5), 1);
        // The machine is taken as COCDSEmulatorSlots so that tests reach slots beyond CMachine's,
        // such as WriteDataFlash and ReadAdapterWord.
        m_machine = static_cast<COCDSEmulatorSlots*>(CADDIS(SetExecMode)("Emulation"));
        ASSERT_NE(m_machine, nullptr);
        // Marking after the connect keeps the connection's own commands out of every later
        // Commands() result.
        Mark();
    }
    void SetUp() override { MachineTest::SetUp(); }
    // Caddis is closed before the simulator is destroyed. The all-zero partial lock call keeps a
    // range set by this test from being in force in the next one, because every test shares the
    // one loaded Caddis.
    void TearDown() override {
        MachineTest::TearDown();
        CADDIS(OCDI_PartialLockICE)(0, 0, 0, 0);
        if (m_sim) {
            CADDIS(CloseFennick)(INFINITE);
            m_sim.reset();
        }
    }
    void Mark() { m_mark = m_bus.Trace().Size(); }
    // The commands sent since the last Mark, optionally only those with this code.
    std::vector<Bytes> Commands(int code = -1) const {
        std::vector<Bytes> out;
        const auto& all = m_bus.Trace().Entries();
        // Only command frames with at least one byte are counted, and their first byte is the
        // command code compared with code.
        for (std::size_t i = m_mark; i < all.size(); ++i)
            if (all[i].op == pindle::frame::Op::Cmd && !all[i].out.empty() &&
                (code < 0 || all[i].out[0] == code))
                out.push_back(all[i].out);
        return out;
    }
    // A fault the keys can't parse fails the test. A parsed fault is armed on adapter 1, the only
    // adapter that Start adds.
    void Arm(const std::string& keys) {
        std::vector<std::string> errors;
        auto fault = sim::ParseAdapterFault(sim::common::SplitKeys(keys), errors);
        ASSERT_TRUE(fault) << keys;
        m_bus.Adapter(1)->Arm(*fault);
    }
    sim::FennickBoard& Board() { return m_bus.Adapter(1)->Board(); }
    sim::DebugChip& Chip() { return Board().Chip(); }
    // Program memory is kept by byte, so word addresses and counts double: word 32 is bytes 64 and
    // 65.
    Bytes Code(DWORD word, DWORD words) { return Board().Memory(proto::kSpaceProgram, 2 * word, 2 * words); }
    // Words are stored low byte first, so 0xBEEF becomes EF BE, the same order in which Code()
    // returns them.
    void SetCode(DWORD word, std::initializer_list<WORD> values) {
        Bytes b;
        for (WORD v : values) {
            b.push_back(static_cast<BYTE>(v));
            b.push_back(static_cast<BYTE>(v >> 8));
        }
        Board().SetMemory(proto::kSpaceProgram, 2 * word, b);
    }

    platform::FakeClock m_clock{0};
    sim::FennickBus m_bus;
    std::unique_ptr<sim::InProcessFennick> m_sim;
    COCDSEmulatorSlots* m_machine = nullptr;
    std::size_t m_mark = 0;
};

// Commands are eight bytes long and any tail bytes not given stay 0, so Cmd({0x87, 0, 4}) is 87 00
// 04 00 00 00 00 00.
Bytes Cmd(std::initializer_list<int> bytes) {
    Bytes b(8, 0);
    std::size_t i = 0;
    for (int v : bytes)
        b[i++] = static_cast<BYTE>(v);
    return b;
}

// The emulators' slots that the adapter lacks: 0, and nothing reaches the adapter.
TEST_F(AdapterMachineTest, SlotsTheAdapterLacksDoNothing) {
    Start();
    BYTE b[64] = {};
    WORD w1 = 0, w2 = 0;
    int i1 = 0, i2 = 0;
    const std::function<int(CMachine&)> calls[] = {
        [](CMachine& m) { return m.Reserved3(); },
        [](CMachine& m) { return m.Reserved6(); },
        [](CMachine& m) { return m.Read_core_type(); },
        [](CMachine& m) { return m.Read_trace_type(); },
        [](CMachine& m) { return m.Read_io_type(0); },
        [](CMachine& m) { return m.Read_io_ver(1); },
        [](CMachine& m) { return m.TRACE_START(); },
        [](CMachine& m) { return m.CLEAR_TRACE_RECORD_POINT(); },
        [&](CMachine& m) { return m.READ_TRACE_BUF(0, 2, b); },
        [&](CMachine& m) { return m.WriteTraceRecord(0, b); },
        [](CMachine& m) { return m.Read_ext_data(); },
        [](CMachine& m) { return m.Write_ext_data(1); },
        [&](CMachine& m) { return m.WriteStackLevels(2, b); },
        [](CMachine& m) { return m.Write_stack_pt(3); },
        [](CMachine& m) { return m.Read_control_port(); },
        [](CMachine& m) { return m.Read_cor_control(); },
        [](CMachine& m) { return m.Read_cycle_count_status(); },
        [&](CMachine& m) { return m.Read_break_register(0, b); },
        [](CMachine& m) { return m.Read_brc(); },
        [](CMachine& m) { return m.Write_brc(3); },
        [&](CMachine& m) { return m.ReadTracePointerAndCount(&w1, &w2); },
        [](CMachine& m) { return m.Read_trace_mode(); },
        [](CMachine& m) { return m.Write_trace_control(1); },
        [](CMachine& m) { return m.Read_trace_cnt(); },
        [](CMachine& m) { return m.Write_trace_depth(1); },
        [&](CMachine& m) { return m.Write_trace_qualify_register(1, b); },
        [&](CMachine& m) { return m.Read_io_option(0, 4, b); },
        [](CMachine& m) { return m.Write_prefetched_pc(1); },
        [&](CMachine& m) { return m.STAND_ALONE(b); },
        [](CMachine& m) { return m.get_rom_type(); },
        [](CMachine& m) { return m.Reserved95(1); },
        [](CMachine& m) { return m.Reserved97(); },
        [](CMachine& m) { return m.Reserved101(1, 2, 3); },
        [&](CMachine& m) { return m.BreakPoint(0, &i1, &i2, b, 1); },
        [&](CMachine& m) { return m.TraceModeA(&i1, 1); },
        [&](CMachine& m) { return m.GetTraceQualify(0, &i1, &i2, b); },
        [](CMachine& m) { return m.SetTraceModeB(2); },
        [](CMachine& m) { return m.ReadResourceWord(); },
        [](CMachine& m) { return m.ReadResourceCount(); },
        [](CMachine& m) { return m.WriteResourceCount(3); },
        [](CMachine& m) { return static_cast<CEmulatorSlots&>(m).Reserved121(); },
        [](CMachine& m) { return static_cast<COCDSEmulatorSlots&>(m).Reserved124(); },
    };
    // Marking before each call leaves Commands() holding only what that one call sent, and the
    // index in the message names the call that failed.
    for (std::size_t i = 0; i < std::size(calls); ++i) {
        Mark();
        EXPECT_EQ(calls[i](*m_machine), 0) << "call " << i;
        EXPECT_TRUE(Commands().empty()) << "call " << i;
    }
}

TEST_F(AdapterMachineTest, DownloadOfZerosSendsNothing) {
    Start();
    // A 64-byte all-zero image downloads with result 1 and no write command, so zero blocks are
    // skipped.
    const Bytes zeros(64, 0);
    EXPECT_EQ(m_machine->DOWN_LOAD(32, zeros.data()), 1);
    EXPECT_TRUE(Commands(proto::kWriteMemory).empty());
}

TEST_F(AdapterMachineTest, DownloadWritesAndVerifiesOnlyTheNonZeroBlock) {
    Start();
    // 66 bytes are 33 words, and only word 32 is non-zero. The write and the read that verifies it
    // both carry address 32 in bytes 2 to 4 and a count of 1 in bytes 6 and 7.
    Bytes image(66, 0);
    image[64] = 0x34;
    image[65] = 0x12;
    EXPECT_EQ(m_machine->DOWN_LOAD(33, image.data()), 1);
    EXPECT_EQ(Commands(proto::kWriteMemory), std::vector<Bytes>{Cmd({0x08, 0, 32, 0, 0, 0, 1, 0})});
    EXPECT_EQ(Commands(proto::kReadMemory), std::vector<Bytes>{Cmd({0x87, 0, 32, 0, 0, 0, 1, 0})});
    EXPECT_EQ(Code(32, 1), (Bytes{0x34, 0x12}));
}

TEST_F(AdapterMachineTest, ABlockThatNeverVerifiesStopsTheDownload) {
    Start();
    Bytes image(3 * 64, 0);
    image[0] = 1;      // block at word 0
    image[2 * 64] = 2; // block at word 64, after an all-zero piece
    // Three corrupted reads make the block at word 0 fail its verify after each of three writes.
    // The download then returns 0 without ever reaching the block at word 64.
    Arm("kind=corrupt-read call=read count=3");
    EXPECT_EQ(m_machine->DOWN_LOAD(96, image.data()), 0);
    const auto writes = Commands(proto::kWriteMemory);
    EXPECT_EQ(writes.size(), 3u);
    for (const auto& w : writes)
        EXPECT_EQ(w[2], 0); // never the later block
    EXPECT_EQ(Code(64, 1), (Bytes{0, 0}));
}

TEST_F(AdapterMachineTest, LongRunsOfCodeGoInBlocksTheCountFieldHolds) {
    Start();
    // 0x10000 words overflow the 16-bit count in bytes 6 and 7, whose largest value is 0xFFFF. The
    // run therefore needs two writes, and their counts must add up to 0x10000.
    const Bytes image(2 * 0x10000, 0x11);
    EXPECT_EQ(m_machine->DOWN_LOAD(0x10000, image.data()), 1);
    DWORD words = 0;
    for (const auto& w : Commands(proto::kWriteMemory))
        words += static_cast<DWORD>(w[6] | w[7] << 8);
    EXPECT_EQ(words, 0x10000u);
    EXPECT_EQ(Commands(proto::kWriteMemory).size(), 2u);
    EXPECT_EQ(Code(0xFFFF, 1), (Bytes{0x11, 0x11}));
    // Negative counts give 0 for download, upload and ReadMemory alike. The upload gets a null
    // buffer, so it has to refuse before it reads into it.
    EXPECT_EQ(m_machine->DOWN_LOAD(-1, image.data()), 0);
    EXPECT_EQ(m_machine->UP_LOAD(-1, nullptr), 0);
    EXPECT_EQ(m_machine->ReadMemory(nullptr, 0, 0, -2, 1), 0);
}

TEST_F(AdapterMachineTest, PartialLockErasesItsRangeBeforeAnyWrite) {
    Start();
    // The range is erased before the download writes, so the chip records erases at 0, 0x100 and
    // 0x200 even though the image is only eight bytes at the start.
    ASSERT_EQ(CADDIS(OCDI_PartialLockICE)(1, 0, 0x200, 0x100), 1);
    const Bytes image(8, 0x11);
    EXPECT_EQ(m_machine->DOWN_LOAD(4, image.data()), 1);
    using E = sim::DebugChip::Erase;
    EXPECT_EQ(Chip().erases, (std::vector<E>{{0, 2, 0, -1}, {0, 2, 0x100, -1}, {0, 2, 0x200, -1}}));
    const auto all = Commands();
    const auto firstWrite = std::find_if(all.begin(), all.end(), [](const Bytes& b) { return b[0] == 0x08; });
    const auto lastErase =
        std::find_if(all.rbegin(), all.rend(), [](const Bytes& b) { return b[0] == 0x09; });
    ASSERT_NE(firstWrite, all.end());
    // lastErase.base() points one past the last erase command, so the check holds only when that
    // erase comes before the first write.
    EXPECT_LT(std::distance(all.begin(), lastErase.base()), std::distance(all.begin(), firstWrite) + 1);
}

TEST_F(AdapterMachineTest, ARefusedPartialLockLeavesNoRangeInForce) {
    Start();
    ASSERT_EQ(CADDIS(OCDI_PartialLockICE)(1, 0, 0x200, 0x100), 1);
    EXPECT_EQ(CADDIS(OCDI_PartialLockICE)(1, 0x1000, 0x1000, 0), 0);
    const Bytes image(8, 0x11);
    EXPECT_EQ(m_machine->DOWN_LOAD(4, image.data()), 1);
    EXPECT_TRUE(Chip().erases.empty()) << "the range before the refused call was dropped";
}

TEST_F(AdapterMachineTest, CodeWordsGoInGroupsOfFour) {
    Start();
    SetCode(4, {0x1111, 0x2222, 0x3333, 0x4444});
    // Word 7 is read as part of the aligned group of four starting at word 4, in one read with
    // count 4, and the fourth word of that group is returned.
    EXPECT_EQ(m_machine->READ_CODE(7), 0x4444);
    EXPECT_EQ(Commands(proto::kReadMemory), std::vector<Bytes>{Cmd({0x87, 0, 4, 0, 0, 0, 4, 0})});
    // Writing word 5 changes only its own two bytes, and words 4, 6 and 7 keep their values.
    EXPECT_EQ(m_machine->WRITE_CODE(5, 0xBEEF), 1);
    EXPECT_EQ(Code(4, 4), (Bytes{0x11, 0x11, 0xEF, 0xBE, 0x33, 0x33, 0x44, 0x44}));
}

struct UploadCase {
    int words;
    std::vector<std::pair<DWORD, DWORD>> reads; // word address, words
};

// Each upload is cut into the fewest reads of at most 0xFFFF words, split evenly with the
// remainder added to the last. So 0x10001 becomes 0x8000 then 0x8001, and 0x20000 becomes 0xAAAA,
// 0xAAAA and 0xAAAC.
TEST_F(AdapterMachineTest, UploadsAreCutIntoReadsOfAtMost0xFFFFWords) {
    Start();
    const UploadCase cases[] = {
        {0x100, {{0, 0x100}}},
        {0x10001, {{0, 0x8000}, {0x8000, 0x8001}}},
        {0x20000, {{0, 0xAAAA}, {0xAAAA, 0xAAAA}, {0x15554, 0xAAAC}}},
    };
    for (const auto& c : cases) {
        Mark();
        // The last word is set to 0xCAFE, so the buffer's final two bytes, FE then CA, show that
        // the last read landed at the end.
        SetCode(static_cast<DWORD>(c.words - 1), {0xCAFE});
        Bytes buffer(2 * static_cast<std::size_t>(c.words), 0);
        EXPECT_EQ(m_machine->UP_LOAD(c.words, buffer.data()), 1) << c.words;
        std::vector<std::pair<DWORD, DWORD>> reads;
        for (const auto& r : Commands(proto::kReadMemory))
            reads.emplace_back(r[2] | r[3] << 8 | r[4] << 16, r[6] | r[7] << 8);
        EXPECT_EQ(reads, c.reads) << c.words;
        EXPECT_EQ(buffer[buffer.size() - 2], 0xFE) << c.words;
        EXPECT_EQ(buffer[buffer.size() - 1], 0xCA) << c.words;
    }
}

TEST_F(AdapterMachineTest, BreakPointKindsBecomeConditions) {
    Start();
    const BYTE record[10] = {0x10, 0x11, 0x12, 0x13, 0, 0, 0x66, 0x77, 0x88, 0x99};
    // Points 0 to 7 are set enabled with mode equal to index, then point 3 is set again with
    // enable 0 and mode 2, so the chip records nine breaks in call order.
    for (int kind = 0; kind <= 7; ++kind)
        m_machine->SetBreakPoint(kind, 1, kind, record);
    m_machine->SetBreakPoint(3, 0, 2, record);
    std::vector<int> conditions;
    for (const auto& b : Chip().breaks)
        conditions.push_back(b.condition);
    // With index and mode both equal to k, k = 1 to 3 takes its condition from record bytes 2, 1
    // and 3, while k = 0 and 4 to 7 give 4, 2, 1, 3 and 0. The disabled point records 0.
    EXPECT_EQ(conditions, (std::vector<int>{4, 0x12, 0x11, 0x13, 2, 1, 3, 0, 0}));
    // The first four record bytes are kept, with bytes 1 and 2 swapped.
    EXPECT_EQ(Chip().breaks[0].bytes, (std::array<BYTE, 4>{0x10, 0x12, 0x11, 0x13}));
    // Point 5's register pair holds bytes 6 and 8 as one word and bytes 7 and 9 as the next, low
    // byte first, giving 0x8866 and 0x9977.
    EXPECT_EQ(Chip().registers[proto::kRegBreakBase + 5 * 2], 0x8866u);
    EXPECT_EQ(Chip().registers[proto::kRegBreakBase + 5 * 2 + 1], 0x9977u);
}

TEST_F(AdapterMachineTest, JumpWritesTheJumpInstruction) {
    Start();
    // Only the target's low byte reaches the instruction, so 0x1234 leaves 0x34 under the high
    // byte 0xAA.
    EXPECT_EQ(m_machine->JUMP(0x1234), 1);
    EXPECT_EQ(Chip().registers[proto::kRegInstruction], 0xAA34u);
}

TEST_F(AdapterMachineTest, AdapterFunctionsOfSlotHundred) {
    Start();
    Board().SetMemory(proto::kSpaceOption, 2 * 0x20, Bytes{0xCD, 0xAB});
    // The unused field must come back as 0xEE, as it was set. Only the word field is filled, from
    // option word 0x20, which sits at byte offset 0x40.
    OcdOptionWordRecord option{0xEE, 0, 0x20};
    EXPECT_EQ(m_machine->Reserved100(kOcdReadOptionWord, &option), 1);
    EXPECT_EQ(option.word, 0xABCD);
    EXPECT_EQ(option.unused, 0xEE);

    DWORD value = 6;
    EXPECT_EQ(m_machine->Reserved100(kOcdWriteStatus, &value), 1);
    EXPECT_EQ(Chip().registers[proto::kRegFunction], 7u);

    BYTE ram[3] = {1, 2, 3};
    // Three bytes written to the data space at 0x40 must read back byte for byte through the same
    // slot.
    OcdMemoryRecord write{ram, proto::kSpaceData, 0x40, 3, 0};
    EXPECT_EQ(m_machine->Reserved100(kOcdWriteMemory, &write), 1);
    BYTE back[3] = {};
    OcdMemoryRecord read{back, proto::kSpaceData, 0x40, 3, 0};
    EXPECT_EQ(m_machine->Reserved100(kOcdReadMemory, &read), 1);
    EXPECT_EQ(Hex(back, 3), "010203");
    // An unknown function code returns a non-zero result even with a null record.
    EXPECT_NE(m_machine->Reserved100(99, nullptr), 0);
}

// One data flash case gives the board keys for Start, an optional fault to arm, and the result
// that WriteDataFlash must return.
struct FlashCase {
    const char* name;
    std::string boardKeys;
    std::string fault;
    int result;
};

// The case as CTest lists it.
void PrintTo(const FlashCase& c, std::ostream* out) {
    *out << c.name;
}

class DataFlash : public AdapterMachineTest, public ::testing::WithParamInterface<FlashCase> {};

TEST_P(DataFlash, WriteReportsEachFailure) {
    Start(GetParam().boardKeys);
    if (!GetParam().fault.empty())
        Arm(GetParam().fault);
    Bytes data(100);
    std::iota(data.begin(), data.end(), BYTE{1});
    EXPECT_EQ(m_machine->WriteDataFlash(data.data(), static_cast<int>(data.size()), nullptr),
              GetParam().result);
    // Only a successful write is checked against board memory and read back, while a failure is
    // judged by its result alone.
    if (GetParam().result == kOcdFlashOk) {
        EXPECT_EQ(Board().Memory(proto::kSpaceDataFlash, 0, 100), data);
        Bytes back(100);
        EXPECT_EQ(m_machine->ReadDataFlash(back.data(), 100), kOcdFlashOk);
        EXPECT_EQ(back, data);
    }
}

// A corrupted read gives the verify failure and a failed USB read gives the read-back failure. A
// failed USB write gives the write failure, and so does a core that is never ready.
INSTANTIATE_TEST_SUITE_P(
    Faults, DataFlash,
    ::testing::Values(FlashCase{"ok", "", "", kOcdFlashOk},
                      FlashCase{"verify", "", "kind=corrupt-read call=read", kOcdFlashVerify},
                      FlashCase{"readback", "", "kind=usb-fail call=read", kOcdFlashReadBack},
                      FlashCase{"write", "", "kind=usb-fail call=write", kOcdFlashWrite},
                      FlashCase{"erase", "core-ready-after=-1", "", kOcdFlashWrite}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(AdapterMachineTest, SramDownloadCountsWords) {
    Start();
    Bytes data(16);
    std::iota(data.begin(), data.end(), BYTE{0x40});
    // Eight words at word 0x100 send one write with address bytes 00 01 00 and count 8, and they
    // fill sixteen bytes of program memory.
    EXPECT_EQ(m_machine->download_sram_rom(0x100, 8, data.data()), 1);
    EXPECT_EQ(Commands(proto::kWriteMemory), std::vector<Bytes>{Cmd({0x08, 0, 0, 1, 0, 0, 8, 0})});
    EXPECT_EQ(Code(0x100, 8), data);
}

TEST_F(AdapterMachineTest, ConnectStatusMapsTheStatusAndCoreRegisters) {
    Start("core-ready-after=-1");
    Chip().registers[proto::kRegStatus] = 0x02 | 0x20 | 0x400 | 0x08;
    // Byte 2 starts at 0x01 and must still hold it afterwards, because the mapped bits are ORed
    // into the byte rather than replacing it.
    BYTE status[7] = {0, 0, 0x01, 0, 0, 0, 0};
    EXPECT_EQ(m_machine->Read_connect_status(status), 1);
    EXPECT_EQ(status[5], 2 | 4);
    EXPECT_EQ(status[2], 0x01 | 0x40 | 0x08 | 0x20);
}

TEST_F(AdapterMachineTest, PowerOnResetWaitsForTheCore) {
    Start("core-ready-after=3");
    // With this board setting, the reset sends its reset command and then kReady, and it takes
    // four register reads before it returns 1.
    EXPECT_EQ(m_machine->POWER_ON_RESET(), 1);
    const auto all = Commands();
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(Bytes(all[0].begin(), all[0].begin() + 3), (Bytes{0x02, 0x01, 0x00}));
    EXPECT_EQ(all[1][0], proto::kReady);
    EXPECT_EQ(Commands(proto::kReadRegister).size(), 4u);
}

TEST_F(AdapterMachineTest, PowerOnResetGivesUpAfterTenReadings) {
    Start("core-ready-after=-1");
    // A core that is never ready makes the reset give up with 0 after exactly ten register reads.
    EXPECT_EQ(m_machine->POWER_ON_RESET(), 0);
    EXPECT_EQ(Commands(proto::kReadRegister).size(), 10u);
}

TEST_F(AdapterMachineTest, StepAndMemoriesThroughTheVtable) {
    Start();
    Chip().registers[proto::kRegPc] = 0x41;
    // STEP returns the program counter after the step, so 0x41 becomes 0x42.
    EXPECT_EQ(m_machine->STEP(), 0x42);
    EXPECT_EQ(m_machine->MODIFY_RAM(0x30, 0x9C), 1);
    EXPECT_EQ(m_machine->READ_RAM(0x30), 0x9C);
    EXPECT_EQ(m_machine->Write_stack(2, 0x1234), 1);
    EXPECT_EQ(m_machine->Read_stack(2), 0x1234);
    EXPECT_EQ(m_machine->Reserved3(), 0);
    EXPECT_EQ(m_machine->WriteAdapterWord(0x5AA5), 1);
    EXPECT_EQ(m_machine->ReadAdapterWord(), 0x5AA5);
}

} // namespace
