// The legacy and USB machines over their simulators: each slot forwards to the
// export the slot table names. The table below holds, per slot, the machine's
// call and the exports it must amount to; both run on the same simulator and
// must give the same result and the same traffic.
#include "MachineFixture.h"

#include "caddis/usbice/UsbIceProtocol.h"
#include "sim/emulator/inproc/InProcessEmulator.h"
#include "sim/usbice/inproc/InProcessUsbIce.h"

#include <functional>

namespace {

using namespace machinetest;
using Bytes = std::vector<BYTE>;

// Binds the library to an in-process emulator, connects in mode 2 and takes the Emulation machine.
// The trace is cleared last, so the first row sees no setup traffic.
class LegacyMachineTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        m_binding = std::make_unique<sim::InProcessEmulator>(m_bus, CADDIS(CaddisTest_BindEmulator));
        CADDIS(xconnect)(2);
        m_machine = CADDIS(SetExecMode)("Emulation");
        ASSERT_NE(m_machine, nullptr);
        m_bus.ClearTrace();
    }
    void TearDown() override {
        MachineTest::TearDown();
        m_binding.reset();
    }
    // Returns the outgoing bytes of each traced exchange and clears the trace, which splits the
    // traffic between the slot half and the export half of a row.
    std::vector<Bytes> Packets() {
        std::vector<Bytes> out;
        for (const auto& e : m_bus.Trace().Entries())
            out.push_back(e.out);
        m_bus.ClearTrace();
        return out;
    }
    // Bytes of the system space from `address`, `unit` bytes (positions) an address.
    void SetSystem(int address, std::initializer_list<BYTE> bytes, int unit = 1) {
        // Byte i goes to address + i / unit at position i % unit. With unit 2, bytes 11 22 33 44
        // starting at 32 land at address 32 positions 0 and 1, then address 33 positions 0 and 1.
        int i = 0;
        for (BYTE b : bytes) {
            m_bus.Device().Write(emulator::kSystem, static_cast<WORD>(address + i / unit), i % unit, b);
            ++i;
        }
    }
    sim::EmulatorBus m_bus;
    std::unique_ptr<sim::InProcessEmulator> m_binding;
    CMachine* m_machine = nullptr;
};

// One row of the slot table: the slot through the machine, and the same work
// done with the exports directly.
struct Row {
    // The slot number is kept for failure messages; rows may repeat it to test several arguments.
    int slot;
    // Receives the machine and a zeroed 64-byte buffer for any output.
    std::function<int(CMachine&, BYTE*)> viaSlot;
    // Receives its own zeroed buffer so that the output bytes of the two halves can be compared.
    std::function<int(BYTE*)> viaExports;
};

// For each row, the slot call and the export sequence must return the same value, send the same
// packets and fill the buffer identically. Rows run in order against one emulator, so later rows
// see the state earlier rows left.
TEST_F(LegacyMachineTest, SlotsAmountToTheirExports) {
    // Only the first 16 bytes are set and the rest stay zero, so any block up to 32 bytes is
    // defined.
    const BYTE data[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // Slot 18 is JUMP then STEP, with the comma operator giving STEP's result. READ_RAM at 13 and
    // 16 must first read the address below, while 14 reads alone. Slots 26 and 29 return 1
    // whatever the export returned. ReadTraceRecord is a one-record READ_TRACE_BUF, and
    // ReadStackLevels returns what Read_stack_pt returns. Reserved3 and Reserved100 send nothing
    // and return 1 and 0.
    const Row rows[] = {
        {1, [](CMachine& m, BYTE*) { return m.Connect(2); }, [](BYTE*) { return CADDIS(xconnect)(2); }},
        {7, [](CMachine& m, BYTE* b) { return m.Read_id_ver(b); },
         [](BYTE* b) { return CADDIS(Read_id_ver)(b); }},
        {8, [](CMachine& m, BYTE*) { return m.Read_core_type(); },
         [](BYTE*) { return CADDIS(Read_core_type)(); }},
        {12, [](CMachine& m, BYTE*) { return m.Read_io_type(1); },
         [](BYTE*) { return CADDIS(Read_io_type)(1); }},
        {14, [](CMachine& m, BYTE*) { return m.SW_RESET(); }, [](BYTE*) { return CADDIS(SW_RESET)(); }},
        {18, [](CMachine& m, BYTE*) { return m.JUMP(0x20), m.STEP(); },
         [](BYTE*) { return CADDIS(JUMP)(0x20), CADDIS(STEP)(); }},
        {23, [](CMachine& m, BYTE*) { return m.READ_RAM(13); },
         [](BYTE*) { return CADDIS(READ_RAM)(12), CADDIS(READ_RAM)(13); }},
        {23, [](CMachine& m, BYTE*) { return m.READ_RAM(16); },
         [](BYTE*) { return CADDIS(READ_RAM)(15), CADDIS(READ_RAM)(16); }},
        {23, [](CMachine& m, BYTE*) { return m.READ_RAM(14); }, [](BYTE*) { return CADDIS(READ_RAM)(14); }},
        {24, [](CMachine& m, BYTE*) { return m.MODIFY_RAM(0x20, 0x5A); },
         [](BYTE*) { return CADDIS(MODIFY_RAM)(0x20, 0x5A); }},
        {25, [](CMachine& m, BYTE* b) { return m.ReadDataBlock(0x40, 6, b); },
         [](BYTE* b) { return CADDIS(_hreadary)(1, 0x40, b, 6, 1); }},
        {26, [&](CMachine& m, BYTE*) { return m.WriteDataBlock(0x40, 6, data); },
         [&](BYTE*) { return CADDIS(_hwriteary)(1, 0x40, data, 6, 1), 1; }},
        {27, [](CMachine& m, BYTE*) { return m.READ_CODE(9); }, [](BYTE*) { return CADDIS(READ_CODE)(9); }},
        {28, [](CMachine& m, BYTE*) { return m.WRITE_CODE(9, 0x1234); },
         [](BYTE*) { return CADDIS(WRITE_CODE)(9, 0x1234); }},
        {29, [](CMachine& m, BYTE* b) { return m.UP_LOAD(8, b); },
         [](BYTE* b) { return CADDIS(UP_LOAD)(8, b), 1; }},
        {32, [](CMachine& m, BYTE* b) { return m.READ_TRACE_BUF(2, 3, b); },
         [](BYTE* b) { return CADDIS(READ_TRACE_BUF)(2, 3, b); }},
        {31, [](CMachine& m, BYTE* b) { return m.ReadTraceRecord(4, b); },
         [](BYTE* b) { return CADDIS(READ_TRACE_BUF)(4, 1, b); }},
        {34, [](CMachine& m, BYTE* b) { return m.Read_connect_status(b); },
         [](BYTE* b) { return CADDIS(Read_connect_status)(b); }},
        {39, [](CMachine& m, BYTE* b) { return m.ReadStackLevels(4, b); },
         [](BYTE* b) { return CADDIS(_hreadary)(3, 32, b, 4, 2), CADDIS(Read_stack_pt)(); }},
        {41, [&](CMachine& m, BYTE*) { return m.WriteStackLevels(3, data); },
         [&](BYTE*) { return CADDIS(_hwriteary)(3, 32, data, 3, 2); }},
        {47, [](CMachine& m, BYTE*) { return m.Read_cycle_count(); },
         [](BYTE*) { return CADDIS(Read_cycle_count)(); }},
        {53, [](CMachine& m, BYTE*) { return m.Write_brc(0x1B); },
         [](BYTE*) { return CADDIS(Write_brc)(0x1B); }},
        {60, [](CMachine& m, BYTE*) { return m.Write_trace_control(0x4321); },
         [](BYTE*) { return CADDIS(Write_trace_control)(0x4321); }},
        {78, [](CMachine& m, BYTE* b) { return m.Read_rsc_option(10, b); },
         [](BYTE* b) { return CADDIS(Read_rsc_option)(10, b); }},
        {82, [](CMachine& m, BYTE*) { return m.Read_pc(); }, [](BYTE*) { return CADDIS(Read_pc)(); }},
        {83, [](CMachine& m, BYTE*) { return m.JUMP(0x345); }, [](BYTE*) { return CADDIS(JUMP)(0x345); }},
        {87, [](CMachine& m, BYTE*) { return m.getport(); }, [](BYTE*) { return CADDIS(getport)(); }},
        {94, [&](CMachine& m, BYTE*) { return m.download_sram_rom(0x10, 4, data); },
         [&](BYTE*) { return CADDIS(download_sram_rom)(0x10, 4, data); }},
        {3, [](CMachine& m, BYTE*) { return m.Reserved3(); }, [](BYTE*) { return 1; }},
        {100, [](CMachine& m, BYTE*) { return m.Reserved100(2, nullptr); }, [](BYTE*) { return 0; }},
    };
    // The slot half runs first and its packets are taken before the export half, so each half
    // starts from an empty trace.
    for (const Row& row : rows) {
        // Both buffers are zeroed, so bytes a call leaves untouched must agree as well.
        BYTE viaSlot[64] = {}, viaExports[64] = {};
        const int slotResult = row.viaSlot(*m_machine, viaSlot);
        const auto slotPackets = Packets();
        const int exportResult = row.viaExports(viaExports);
        EXPECT_EQ(slotResult, exportResult) << "slot " << row.slot;
        EXPECT_EQ(slotPackets, Packets()) << "slot " << row.slot;
        EXPECT_EQ(Hex(viaSlot, 64), Hex(viaExports, 64)) << "slot " << row.slot;
    }
}

TEST_F(LegacyMachineTest, StackLevelsComeFromTheSystemSpace) {
    // Stack levels are two bytes each in the system space from address 32. Two levels therefore
    // read 11 22 33 44, and the slot returns the stack pointer as Read_stack_pt reports it.
    SetSystem(32, {0x11, 0x22, 0x33, 0x44}, 2);
    BYTE levels[4] = {};
    const int pointer = CADDIS(Read_stack_pt)();
    m_bus.ClearTrace();
    EXPECT_EQ(m_machine->ReadStackLevels(2, levels), pointer);
    EXPECT_EQ(Hex(levels, 4), "11223344");
}

TEST_F(LegacyMachineTest, TracePointerAndCountComeFromTenSystemBytes) {
    // The pointer is the little-endian word in the first two bytes (0x34, 0x12 give 0x1234), and
    // the count is the word in the last two (0x78, 0x05 give 0x0578). The six bytes between them
    // are ignored.
    SetSystem(2582, {0x34, 0x12, 9, 9, 9, 9, 9, 9, 0x78, 0x05});
    WORD count = 0, pointer = 0;
    m_machine->ReadTracePointerAndCount(&count, &pointer);
    EXPECT_EQ(pointer, 0x1234);
    EXPECT_EQ(count, 0x0578);
}

TEST_F(LegacyMachineTest, SetBreakPointOnTheCableIsOnePacket) {
    const BYTE block[10] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9};
    // The leading length word 0x0010 is little-endian and counts all 16 bytes: two of length, then
    // command, index, mode, enable and the ten-byte block.
    EXPECT_EQ(m_machine->SetBreakPoint(2, 1, 3, block), 1);
    const auto packets = Packets();
    ASSERT_EQ(packets.size(), 1u);
    // Length, command 0x30, index and mode, then enable and the ten bytes.
    EXPECT_EQ(Hex(packets[0].data(), packets[0].size()), "1000300203"
                                                         "01"
                                                         "A0A1A2A3A4A5A6A7A8A9");
    int enable = 0, mode = 0;
    BYTE back[10] = {};
    // GetBreakPoint must read back the enable, mode and block that SetBreakPoint stored.
    m_machine->GetBreakPoint(2, &enable, &mode, back);
    EXPECT_EQ(enable, 1);
    EXPECT_EQ(mode, 3);
    EXPECT_EQ(Hex(back, 10), Hex(block, 10));
    // The emulator keeps the mode and enable bits of the first four break points
    // only; above them the packet writes the block alone.
    CADDIS(Write_brc)(0xFF);
    CADDIS(Write_brs)(0x0A);
    m_machine->SetBreakPoint(3, 0, 0, block);
    // brc holds two mode bits per break point and brs one enable bit. Index 3 with mode 0 clears
    // brc bits 6 and 7 (0xFF to 0x3F) and brs bit 3 (0x0A to 0x02).
    EXPECT_EQ(CADDIS(Read_brc)(), 0x3F);
    EXPECT_EQ(CADDIS(Read_brs)(), 0x02);
    const BYTE other[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    m_machine->SetBreakPoint(4, 1, 1, other);
    // Index 4 leaves both registers unchanged, yet its block is still written, as the read-back
    // shows.
    EXPECT_EQ(CADDIS(Read_brc)(), 0x3F);
    EXPECT_EQ(CADDIS(Read_brs)(), 0x02);
    m_machine->GetBreakPoint(4, &enable, &mode, back);
    EXPECT_EQ(Hex(back, 10), Hex(other, 10));
}

TEST_F(LegacyMachineTest, SetBreakPointOnTheDriverChangesOnlyItsFields) {
    // xconnect(0) moves to the driver path, where the same registers are changed field by field.
    CADDIS(xconnect)(0);
    CADDIS(Write_brc)(0xFF);
    CADDIS(Write_brs)(0x0A);
    const BYTE block[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(m_machine->SetBreakPoint(1, 1, 2, block), 1);
    // Index 1 with mode 2 sets brc bits 2 and 3 to binary 10, so 0xFF becomes 0xFB. Its enable
    // bit, bit 1, was already set in 0x0A.
    EXPECT_EQ(CADDIS(Read_brc)(), 0xFB);
    EXPECT_EQ(CADDIS(Read_brs)(), 0x0A);
    m_machine->SetBreakPoint(3, 0, 0, block);
    // Index 3 with mode and enable 0 clears brc bits 6 and 7 (0xFB to 0x3B) and brs bit 3 (0x0A to
    // 0x02).
    EXPECT_EQ(CADDIS(Read_brc)(), 0x3B);
    EXPECT_EQ(CADDIS(Read_brs)(), 0x02);
    // Above index 3 only the block is written.
    m_machine->SetBreakPoint(4, 1, 1, block);
    EXPECT_EQ(CADDIS(Read_brc)(), 0x3B);
    EXPECT_EQ(CADDIS(Read_brs)(), 0x02);
    int enable = -1, mode = -1;
    BYTE back[10] = {};
    m_machine->GetBreakPoint(1, &enable, &mode, back);
    EXPECT_EQ(enable, 1);
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(Hex(back, 10), Hex(block, 10));
}

TEST_F(LegacyMachineTest, ResourceCountRoundTripsThroughTheEmulator) {
    EXPECT_EQ(m_machine->WriteResourceCount(5), 1);
    EXPECT_EQ(m_machine->ReadResourceCount(), 5);
    // A count of 0 is refused with result 0 and leaves the stored count at 5.
    EXPECT_EQ(m_machine->WriteResourceCount(0), 0);
    EXPECT_EQ(m_machine->ReadResourceCount(), 5);
}

class UsbMachineTest : public MachineTest {
protected:
    void SetUp() override {
        // Mode 4 must open the simulated device exactly once before Emulation mode yields the USB
        // machine.
        MachineTest::SetUp();
        m_sim = std::make_unique<sim::InProcessUsbIce>(m_bus);
        CADDIS(xconnect)(4);
        ASSERT_EQ(m_bus.Opens(), 1);
        m_machine = CADDIS(SetExecMode)("Emulation");
        ASSERT_NE(m_machine, nullptr);
    }
    void TearDown() override {
        MachineTest::TearDown();
        // Disconnects for as long as UIF_ConnectToUSBICEI returns nonzero, so no open handle
        // remains when the simulator is released next.
        while (CADDIS(UIF_ConnectToUSBICEI)())
            CADDIS(UIF_DisconnectUSBICE)();
        m_sim.reset();
    }
    const std::vector<Bytes>& Commands() const { return m_bus.Commands(); }
    // Break memory holds little-endian words; for example, index 0x13 reads bytes 0x26 and 0x27.
    WORD BreakWord(DWORD index) {
        const auto& space = m_bus.Space(usbice::kSpaceBreak);
        return static_cast<WORD>(space[2 * index] | space[2 * index + 1] << 8);
    }
    sim::UsbIceBus m_bus;
    std::unique_ptr<sim::InProcessUsbIce> m_sim;
    CMachine* m_machine = nullptr;
};

// POWER_ON_RESET also clears the status flags. Code uploads and downloads pass twice the given
// count (8 gives 16), and download_flash_rom doubles both address and count (0x10 and 4 give 0x20
// and 8). WriteTraceRecord is a one-record trace download. erase_flash_rom, Read_ext_data and
// GetBreakPoint return fixed values and send no command.
TEST_F(UsbMachineTest, SlotsAmountToTheirUifExports) {
    const BYTE data[32] = {9, 8, 7, 6, 5, 4, 3, 2, 1};
    const Row rows[] = {
        {7, [](CMachine& m, BYTE* b) { return m.Read_id_ver(b); },
         [](BYTE* b) { return CADDIS(UIF_Read_id_ver)(b); }},
        {8, [](CMachine& m, BYTE*) { return m.Read_core_type(); },
         [](BYTE*) {
             BYTE v = 0;
             CADDIS(UIF_Read_core_type)(&v);
             return static_cast<int>(v);
         }},
        {12, [](CMachine& m, BYTE*) { return m.Read_io_type(1); },
         [](BYTE*) {
             BYTE t = 0, v = 0;
             CADDIS(UIF_Read_io_type)(1, &t, &v);
             return static_cast<int>(t);
         }},
        {14, [](CMachine& m, BYTE*) { return m.SW_RESET(); }, [](BYTE*) { return CADDIS(UIF_Reset)(); }},
        {15, [](CMachine& m, BYTE*) { return m.POWER_ON_RESET(); },
         [](BYTE*) {
             const int r = CADDIS(UIF_PowerOnReset)();
             CADDIS(UIF_ClrStatusFlag)();
             return r;
         }},
        {16, [](CMachine& m, BYTE*) { return m.EMU_START(); }, [](BYTE*) { return CADDIS(UIF_EMU_START)(); }},
        {17, [](CMachine& m, BYTE*) { return m.EMU_STOP(); }, [](BYTE*) { return CADDIS(UIF_EMU_STOP)(); }},
        {23, [](CMachine& m, BYTE*) { return m.READ_RAM(0x33); },
         [](BYTE*) { return int{CADDIS(UIF_ReadRAM)(0x33)}; }},
        {24, [](CMachine& m, BYTE*) { return m.MODIFY_RAM(0x33, 0x77); },
         [](BYTE*) { return CADDIS(UIF_WriteRAM)(0x33, 0x77); }},
        {25, [](CMachine& m, BYTE* b) { return m.ReadDataBlock(0x30, 5, b); },
         [](BYTE* b) { return CADDIS(UIF_UploadRAM)(0x30, b, 5); }},
        {26, [&](CMachine& m, BYTE*) { return m.WriteDataBlock(0x30, 5, data); },
         [&](BYTE*) { return CADDIS(UIF_DownloadRAM)(0x30, data, 5); }},
        {27, [](CMachine& m, BYTE*) { return m.READ_CODE(6); },
         [](BYTE*) { return int{CADDIS(UIF_ReadCode)(6)}; }},
        {28, [](CMachine& m, BYTE*) { return m.WRITE_CODE(6, 0xABCD); },
         [](BYTE*) { return CADDIS(UIF_WriteCode)(6, 0xABCD); }},
        {29, [](CMachine& m, BYTE* b) { return m.UP_LOAD(8, b); },
         [](BYTE* b) { return CADDIS(UIF_UploadCode)(0, b, 16); }},
        {30, [&](CMachine& m, BYTE*) { return m.DOWN_LOAD(8, data); },
         [&](BYTE*) { return CADDIS(UIF_DownloadCode)(0, data, 16); }},
        {32, [](CMachine& m, BYTE* b) { return m.READ_TRACE_BUF(3, 4, b); },
         [](BYTE* b) { return CADDIS(UIF_UploadTrace)(3, b, 4); }},
        {33, [&](CMachine& m, BYTE*) { return m.WriteTraceRecord(3, data); },
         [&](BYTE*) { return CADDIS(UIF_DownloadTrace)(3, data, 1); }},
        {35, [](CMachine& m, BYTE*) { return m.Read_uc_status(); },
         [](BYTE*) { return CADDIS(UIF_CoreStatus)(); }},
        {39, [](CMachine& m, BYTE* b) { return m.ReadStackLevels(3, b); },
         [](BYTE* b) { return CADDIS(UIF_Read_Stacks)(b, 3), int{CADDIS(UIF_Read_stack_pt)()}; }},
        {47, [](CMachine& m, BYTE*) { return m.Read_cycle_count(); },
         [](BYTE*) { return static_cast<int>(CADDIS(UIF_Read_cycle_count)()); }},
        {56,
         [](CMachine& m, BYTE* b) {
             // The first WORD pointer, the count, lands in bytes 0 and 1, and the pointer lands in
             // bytes 2 and 3. The export half writes only bytes 2 and 3, so the count must stay 0.
             return m.ReadTracePointerAndCount(reinterpret_cast<WORD*>(b), reinterpret_cast<WORD*>(b + 2));
         },
         [](BYTE* b) {
             const WORD p = CADDIS(UIF_Read_trace_pt)();
             b[2] = static_cast<BYTE>(p);
             b[3] = static_cast<BYTE>(p >> 8);
             return 1;
         }},
        {78, [](CMachine& m, BYTE* b) { return m.Read_rsc_option(10, b); },
         [](BYTE* b) { return CADDIS(UIF_UploadMEVOption)(b, 10); }},
        {82, [](CMachine& m, BYTE*) { return m.Read_pc(); },
         [](BYTE*) { return int{CADDIS(UIF_Read_PC)()}; }},
        {83, [](CMachine& m, BYTE*) { return m.JUMP(0x120); },
         [](BYTE*) { return CADDIS(UIF_Write_PC)(0x120); }},
        {93, [&](CMachine& m, BYTE*) { return m.download_flash_rom(0x10, 4, const_cast<BYTE*>(data)); },
         [&](BYTE*) { return CADDIS(UIF_DownloadCode)(0x20, data, 8); }},
        {3, [](CMachine& m, BYTE*) { return m.Reserved3(); }, [](BYTE*) { return 1; }},
        {92, [](CMachine& m, BYTE*) { return m.erase_flash_rom(); }, [](BYTE*) { return 1; }},
        {36, [](CMachine& m, BYTE*) { return m.Read_ext_data(); }, [](BYTE*) { return 0; }},
        {108, [](CMachine& m, BYTE* b) { return m.GetBreakPoint(0, nullptr, nullptr, b); },
         [](BYTE*) { return 0; }},
    };
    for (const Row& row : rows) {
        BYTE viaSlot[64] = {}, viaExports[64] = {};
        // Cleared before each half because the USB bus keeps a list of commands that Commands only
        // reads; it does not clear it.
        m_bus.ClearTrace();
        const int slotResult = row.viaSlot(*m_machine, viaSlot);
        const auto slotCommands = Commands();
        m_bus.ClearTrace();
        const int exportResult = row.viaExports(viaExports);
        EXPECT_EQ(slotResult, exportResult) << "slot " << row.slot;
        EXPECT_EQ(slotCommands, Commands()) << "slot " << row.slot;
        EXPECT_EQ(Hex(viaSlot, 64), Hex(viaExports, 64)) << "slot " << row.slot;
    }
}

TEST_F(UsbMachineTest, ConnectedWheneverTheCoreTypeIs0x80) {
    // IsConnected depends on the core-type option byte alone: 0x80 gives 1 and 0x81 gives 0.
    m_bus.Space(usbice::kSpaceOption)[usbice::kOptCoreType] = 0x80;
    EXPECT_EQ(m_machine->IsConnected(), 1);
    m_bus.Space(usbice::kSpaceOption)[usbice::kOptCoreType] = 0x81;
    EXPECT_EQ(m_machine->IsConnected(), 0);
}

TEST_F(UsbMachineTest, BreakPointsAreBitsOfTheBreakMemory) {
    const BYTE record[10] = {0x35, 0xEE, 0x01};
    // The numbers fit a break address formed from record bytes 0 and 2: 0x0135 sets bit 0x135 & 15
    // = 5 of word 0x135 >> 4 = 0x13, and 0x0130 from the second record sets bit 0 of the same
    // word.
    EXPECT_EQ(m_machine->SetBreakPoint(7, 1, 3, record), 1);
    EXPECT_EQ(BreakWord(0x13), 1u << 5);
    const BYTE other[10] = {0x30, 0, 0x01};
    m_machine->SetBreakPoint(0, 1, 0, other);
    EXPECT_EQ(BreakWord(0x13), (1u << 5) | 1u);
    // Disabling index 0 with the first record clears that record's bit 5 rather than bit 0, so the
    // record, not the index, chooses the bit.
    m_machine->SetBreakPoint(0, 0, 0, record);
    EXPECT_EQ(BreakWord(0x13), 1u);
    // Write_brs(1) must leave all 4096 break words at zero.
    m_machine->Write_brs(1);
    for (DWORD i = 0; i < 4096; ++i)
        ASSERT_EQ(BreakWord(i), 0u) << i;
}

TEST_F(UsbMachineTest, ResourceSlotsUseOptionsSevenAndNine) {
    auto& options = m_bus.Space(usbice::kSpaceOption);
    // The options hold each value one above what the slots report: bytes 7 and 8 hold 0x1235 for a
    // word of 0x1234, byte 9 holds 6 for a count of 5, and writing a count of 9 stores 10.
    options[7] = 0x35;
    options[8] = 0x12;
    options[9] = 6;
    EXPECT_EQ(m_machine->ReadResourceWord(), 0x1234);
    EXPECT_EQ(m_machine->ReadResourceCount(), 5);
    EXPECT_EQ(m_machine->WriteResourceCount(9), 1);
    EXPECT_EQ(options[9], 10);
}

TEST_F(UsbMachineTest, DeletingTheMachineReleasesOneOpen) {
    CADDIS(UIF_ConnectToUSBICE)(); // a second open: reconnects, still one handle
    EXPECT_EQ(m_bus.Opens(), 1);
    CADDIS(SetExecMode)("XYZ"); // deletes the USB machine
    EXPECT_EQ(m_bus.Opens(), 0);
}

} // namespace
