// The binary contract with hosts and simulator libraries: the slot order of the
// public header (slot k is vtable entry k + 1 under the Itanium ABI), the packed
// records of slot 100, and the 264 exports by family with the names that share
// one body.
#include "MachineFixture.h"

#include "sim/emulator/inproc/InProcessEmulator.h"

#include <cstdint>
#include <cstring>
#include <set>

namespace {

using namespace machinetest;

// The vtable entry a pointer to a virtual member names (Itanium ABI: 1 + byte offset).
template <class F> std::ptrdiff_t Entry(F f) {
    // Under the Itanium ABI a pointer to member function is two words, the function part and the
    // this adjustment. The assertion stops the build on any layout where that split does not hold,
    // because the arithmetic below reads only the first word.
    static_assert(sizeof(F) == 2 * sizeof(std::uintptr_t));
    std::uintptr_t rep[2];
    // Copying the bytes reads the representation without casting the member pointer itself, which
    // the language does not allow.
    std::memcpy(rep, &f, sizeof rep);
    // For a virtual member the first word is one plus the byte offset of its vtable entry, so
    // subtracting one and dividing by the pointer size gives the entry index. With 8-byte
    // pointers, entry 2 sits at byte offset 16, the word holds 17, and (17 - 1) / 8 = 2.
    return static_cast<std::ptrdiff_t>((rep[0] - 1) / sizeof(void*));
}

// One sampled check: the slot number the public header assigns, and the vtable entry actually
// found for the member named in that slot.
struct SlotCase {
    int slot;
    std::ptrdiff_t entry;
};

// Builds a SlotCase from class and member so each row reads as slot, class and name. The member
// must be virtual, because only then does Entry's arithmetic describe a vtable position.
#define SLOT(n, cls, name)                                                                                   \
    SlotCase {                                                                                               \
        n, Entry(&cls::name)                                                                                 \
    }

// Samples slots across the whole range, including reserved ones, rather than every slot. Slots
// from 121 on are named through CEmulatorSlots and COCDSEmulatorSlots, so these rows also confirm
// that the derived classes continue CMachine's numbering without a gap.
TEST(SlotOrder, EverySampledSlotSitsAtItsVtableEntry) {
    const SlotCase cases[] = {
        SLOT(1, CMachine, Connect),
        SLOT(2, CMachine, IsConnected),
        SLOT(3, CMachine, Reserved3),
        SLOT(7, CMachine, Read_id_ver),
        SLOT(14, CMachine, SW_RESET),
        SLOT(23, CMachine, READ_RAM),
        SLOT(30, CMachine, DOWN_LOAD),
        SLOT(34, CMachine, Read_connect_status),
        SLOT(39, CMachine, ReadStackLevels),
        SLOT(50, CMachine, Read_break_register),
        SLOT(56, CMachine, ReadTracePointerAndCount),
        SLOT(69, CMachine, Read_trace_exc),
        SLOT(70, CMachine, Read_trace_depth),
        SLOT(83, CMachine, JUMP),
        SLOT(88, CMachine, RegisterFrWrite),
        SLOT(93, CMachine, download_flash_rom),
        SLOT(96, CMachine, Reserved96),
        SLOT(100, CMachine, Reserved100),
        SLOT(102, CMachine, Reserved102),
        SLOT(103, CMachine, BreakPoint),
        SLOT(108, CMachine, GetBreakPoint),
        SLOT(109, CMachine, SetBreakPoint),
        SLOT(117, CMachine, SetTraceModeB),
        SLOT(120, CMachine, WriteResourceCount),
        SLOT(121, CEmulatorSlots, Reserved121),
        SLOT(122, COCDSEmulatorSlots, ReadAdapterWord),
        SLOT(126, COCDSEmulatorSlots, WriteRegister),
        SLOT(128, COCDSEmulatorSlots, ReadMemory),
        SLOT(133, COCDSEmulatorSlots, WriteDataFlash),
        SLOT(135, COCDSEmulatorSlots, EraseBlock),
    };
    // Slot k must be entry k + 1, so slot 1, Connect, is expected at entry 2. A member inserted or
    // reordered anywhere before a sampled slot shifts that slot's entry and fails its row.
    for (const auto& c : cases)
        EXPECT_EQ(c.entry, c.slot + 1) << "slot " << c.slot;
}

// The slot 100 records must be packed: address follows a pointer and one byte, count follows four
// bytes later, and wordFlag follows two bytes after count. With 8-byte pointers the offsets are
// therefore 9, 13 and 15, and any padding would move them.
TEST(SlotOrder, SlotHundredRecordsAreLaidOutAsDocumented) {
    EXPECT_EQ(offsetof(OcdMemoryRecord, address), sizeof(void*) + 1);
    EXPECT_EQ(offsetof(OcdMemoryRecord, count), sizeof(void*) + 5);
    EXPECT_EQ(offsetof(OcdMemoryRecord, wordFlag), sizeof(void*) + 7);
    // In both command records the field c follows exactly three leading bytes, with no padding.
    EXPECT_EQ(offsetof(OcdCommand11Record, c), 3u);
    EXPECT_EQ(offsetof(OcdCommand0BRecord, c), 3u);
}

// Every exported name the library must provide, grouped by family. The list holds no repeats,
// which the count check at the end of the test relies on.
constexpr const char* kExports[] = {
    "CloseCaddis",
    "GetExecMode",
    "GetMachine",
    "SetExecMode",
    "getport",
    "isconnect",
    "SetConnectionSpeed",
    "xconnect",
    "_hreadary",
    "_hwriteary",
    "Read_serial_data",
    "ReadUSBICECableVersion",
    "USBICECB_EEDInit",
    "USBICECB_EEDRead",
    "USBICECB_EEDWrite",
    "Write_serial_data",
    "DOWN_LOAD",
    "download_flash_rom",
    "download_sram_rom",
    "erase_flash_rom",
    "get_rom_type",
    "READ_CODE",
    "STAND_ALONE",
    "test_erase",
    "test_read",
    "test_read_id",
    "test_rom",
    "test_write",
    "UP_LOAD",
    "VxD_FLASH_Download",
    "VxD_Upload",
    "VxD_VROM_Download",
    "WRITE_CODE",
    "_config_before_test",
    "_mask_compare",
    "_mask_test",
    "_range_test",
    "_reset_io_option",
    "_test",
    "Test_code_space",
    "Test_data_space",
    "Test_large_code_space",
    "Test_system_space",
    "Test_trace_space",
    "Test_uc_resource_option",
    "GetCircuitNameFromFPGASection",
    "GetICEType",
    "DeInitLCD",
    "Initialize",
    "InitLCD",
    "LCDGetCOMNumber",
    "LCDInitialize",
    "LCDQZ41ChangingCOM",
    "LCDReadBlock",
    "ReadLCDRAMBank",
    "GetUSBICEVersion",
    "CloseFennick",
    "Fennick_ReadData",
    "Fennick_WriteData",
    "GetFennickVidPid",
    "LockFennick",
    "OpenFennick",
    "SetPollingDeviceID",
    "UnLockFennick",
    "OCDI_Connect",
    "OCDI_Exist",
    "OCDI_GetFWInfo",
    "OCDI_GetFWVer",
    "OCDI_GetHWID",
    "OCDI_GetVolt",
    "OCDI_IsConnected",
    "OCDI_ModeSelect",
    "OCDI_PartialLockICE",
    "OCDI_TReset",
    "OCDS_HasExternalVdd",
    "OCDS_WriteOption",
    "PowerOff",
    "PowerOn",
    "OCDI_UpdateFW",
    "BEGIN_CONFIG",
    "CLEAR_TRACE_COUNTER",
    "CLEAR_TRACE_RECORD_POINT",
    "EMU_START",
    "EMU_STOP",
    "END_CONFIG",
    "JUMP",
    "MODIFY_CORE",
    "MODIFY_RAM",
    "POWER_ON_RESET",
    "Read_brc",
    "Read_break_register",
    "Read_brs",
    "Read_carry_test",
    "Read_connect_status",
    "Read_control_port",
    "Read_cor_control",
    "READ_CORE",
    "Read_core_type",
    "Read_core_ver",
    "Read_cycle_count",
    "Read_cycle_count_status",
    "Read_data_space_resource",
    "Read_exec_inst",
    "Read_ext_data",
    "Read_id_ver",
    "Read_index_high",
    "Read_index_low",
    "Read_io_option",
    "Read_io_type",
    "Read_io_ver",
    "Read_pc",
    "Read_pc_high",
    "READ_RAM",
    "Read_rsc_option",
    "Read_stack",
    "Read_stack_pt",
    "Read_system_resource",
    "Read_trace_break_register",
    "READ_TRACE_BUF",
    "Read_trace_cnt",
    "Read_trace_control",
    "Read_trace_depth",
    "Read_trace_exc",
    "Read_trace_loop",
    "Read_trace_mode",
    "Read_trace_pt",
    "Read_trace_q_set_flag",
    "Read_trace_qualify",
    "Read_trace_qualify_register",
    "Read_trace_status",
    "Read_trace_trigger",
    "Read_trace_type",
    "Read_trace_ver",
    "Read_uc_status",
    "RegisterFrWrite",
    "STEP",
    "SW_RESET",
    "TRACE_START",
    "TRACE_STOP",
    "UnregisterFrWrite",
    "Write_brc",
    "Write_break_register",
    "Write_brs",
    "Write_carry_test",
    "Write_cor_control",
    "Write_cycle_count",
    "Write_data_space_resource",
    "Write_exec_inst",
    "Write_ext_data",
    "Write_io_option",
    "Write_pc",
    "Write_pc_high",
    "Write_prefetched_pc",
    "Write_rsc_option",
    "Write_stack",
    "Write_stack_pt",
    "Write_system_resource",
    "Write_trace_break_register",
    "WRITE_TRACE_BUF",
    "Write_trace_cnt",
    "Write_trace_control",
    "Write_trace_depth",
    "Write_trace_exc",
    "Write_trace_loop",
    "Write_trace_mode",
    "Write_trace_pt",
    "Write_trace_q_set_flag",
    "Write_trace_qualify",
    "Write_trace_qualify_register",
    "Write_trace_status",
    "Write_trace_trigger",
    "UIF_CloseUSBICE",
    "UIF_ClrStatusFlag",
    "UIF_ConnectToUSBICE",
    "UIF_ConnectToUSBICEI",
    "UIF_CoreStatus",
    "UIF_DisconnectUSBICE",
    "UIF_DownloadBreak",
    "UIF_DownloadCode",
    "UIF_DownloadMEVOption",
    "UIF_DownloadOption",
    "UIF_DownloadRAM",
    "UIF_DownloadTrace",
    "UIF_EMU_START",
    "UIF_EMU_STOP",
    "UIF_EmuStatus",
    "UIF_ForceDisconnectUSBICE",
    "UIF_GetSystemStatus",
    "UIF_GetSysVolt",
    "UIF_GetUSBICEHandle",
    "UIF_HaltStatus",
    "UIF_LvrResetStatus",
    "UIF_PowerOnReset",
    "UIF_ProgramOverflowStatus",
    "UIF_Read_BodyOption",
    "UIF_Read_connect_status",
    "UIF_Read_control_port",
    "UIF_Read_core_control",
    "UIF_Read_core_type",
    "UIF_Read_core_ver",
    "UIF_Read_CoreIDVer",
    "UIF_Read_CS_CP",
    "UIF_Read_cycle_count",
    "UIF_Read_cycle_count_status",
    "UIF_Read_exec_inst",
    "UIF_Read_id_ver",
    "UIF_Read_io_type",
    "UIF_Read_io_ver",
    "UIF_Read_PC",
    "UIF_Read_stack",
    "UIF_Read_stack_pt",
    "UIF_Read_Stacks",
    "UIF_Read_trace_count",
    "UIF_Read_trace_pt",
    "UIF_Read_trace_status",
    "UIF_Read_trace_type",
    "UIF_Read_trace_ver",
    "UIF_ReadAreaBlock",
    "UIF_ReadAreaBuffer",
    "UIF_ReadBreak",
    "UIF_ReadCode",
    "UIF_ReadInformationFromFlash",
    "UIF_ReadOption",
    "UIF_ReadRAM",
    "UIF_ReadRealChipIdVer",
    "UIF_ReadTrace",
    "UIF_ReadXSpace",
    "UIF_ReadXSpaceByte",
    "UIF_ReadXSpaceWord",
    "UIF_RealChipEVResetStatus",
    "UIF_Reset",
    "UIF_SetAreaxAddr",
    "UIF_SetAreaXOff",
    "UIF_SetAreaXOn",
    "UIF_SetPROMSize",
    "UIF_SetSysVolt",
    "UIF_SingleStep",
    "UIF_StackOverflowStatus",
    "UIF_SystemReset",
    "UIF_SystemResetStatus",
    "UIF_UploadBreak",
    "UIF_UploadCode",
    "UIF_UploadMEVOption",
    "UIF_UploadOption",
    "UIF_UploadRAM",
    "UIF_UploadTrace",
    "UIF_Write_BodyOption",
    "UIF_Write_core_control",
    "UIF_Write_cycle_count",
    "UIF_Write_exec_inst",
    "UIF_Write_PC",
    "UIF_Write_stack",
    "UIF_Write_stack_pt",
    "UIF_Write_Stacks",
    "UIF_WriteBreak",
    "UIF_WriteCode",
    "UIF_WriteInformationToFlash",
    "UIF_WriteOption",
    "UIF_WriteRAM",
    "UIF_WriteSystemTimeToFlash",
    "UIF_WriteTrace",
    "UIF_WriteXSpace",
    "UIF_WriteXSpaceByte",
    "UIF_WriteXSpaceWord",
};

// Each name must resolve to a non-null export, and the failure message names any that does not.
TEST_F(MachineTest, EveryExportOfTheFamiliesIsThere) {
    // Collecting the names into a set makes a duplicate in kExports lower the count. The test
    // therefore cannot pass by listing one name twice while dropping another.
    std::set<std::string> distinct;
    for (const char* name : kExports) {
        EXPECT_NE(Export(name), nullptr) << name;
        distinct.insert(name);
    }
    EXPECT_EQ(distinct.size(), 264u);
}

// Runs the library against an in-process emulator so that the bytes each call sends can be
// compared between names.
class SharedBodies : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        // The binding attaches the bus to the library through the CaddisTest_BindEmulator export,
        // and xconnect(2) connects before any test call.
        m_binding = std::make_unique<sim::InProcessEmulator>(m_bus, CADDIS(CaddisTest_BindEmulator));
        CADDIS(xconnect)(2);
    }
    // The base teardown runs while the binding still exists; the binding is released last.
    void TearDown() override {
        MachineTest::TearDown();
        m_binding.reset();
    }
    // Returns the outgoing bytes of every traced exchange and clears the trace, so each call
    // yields only the traffic since the previous call.
    std::vector<std::vector<BYTE>> Packets() {
        std::vector<std::vector<BYTE>> out;
        for (const auto& e : m_bus.Trace().Entries())
            out.push_back(e.out);
        m_bus.ClearTrace();
        return out;
    }
    sim::EmulatorBus m_bus;
    std::unique_ptr<sim::InProcessEmulator> m_binding;
};

// Names that share one body must return the same value and send the same packets when given the
// same arguments.
TEST_F(SharedBodies, NamesOfOneBodyBehaveAlike) {
    // Clears the traffic from the connect in SetUp, so the first packet list holds only what JUMP
    // sent.
    m_bus.ClearTrace();
    const int jump = CADDIS(JUMP)(0x1234);
    const auto jumpPackets = Packets();
    EXPECT_EQ(CADDIS(Write_pc)(0x1234), jump);
    EXPECT_EQ(Packets(), jumpPackets);
    // Without this check, two calls that both sent nothing would compare equal and prove nothing
    // about the JUMP and Write_pc pair.
    EXPECT_FALSE(jumpPackets.empty());

    // Read_index_high and Read_index_low take no argument, so equal results and equal packets show
    // they share a body.
    const int high = CADDIS(Read_index_high)();
    const auto highPackets = Packets();
    EXPECT_EQ(CADDIS(Read_index_low)(), high);
    EXPECT_EQ(Packets(), highPackets);

    // These four UIF writes must each return 0 for the argument 7 and send nothing to the emulator
    // bus; the empty packet list after all four confirms the second part.
    for (auto fn : {CADDIS(UIF_Write_Stacks), CADDIS(UIF_Write_core_control), CADDIS(UIF_Write_cycle_count),
                    CADDIS(UIF_Write_stack)})
        EXPECT_EQ(fn(7), 0);
    EXPECT_TRUE(Packets().empty());
}

} // namespace
