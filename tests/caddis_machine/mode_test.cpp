// The execution mode and the machine: which machine each port type gets, body
// names served by a simulator library, the Corrow window's notification, the
// shared mode text and what CloseCaddis deletes.
#include "MachineFixture.h"

#include "../caddis/Processes.h"
#include "caddis/SharedSection.h"
#include "platform/profile.h"
#include "sim/emulator/inproc/InProcessEmulator.h"

#include <typeinfo>

namespace {

using namespace machinetest;

// The class of a machine as the host sees it.
std::string Kind(CMachine* m) {
    if (!m)
        return "none";
    const std::string name = typeid(*m).name();
    for (const char* kind : {"COCDSEmulator", "CUEmulator", "CEmulator"})
        if (name.find(kind) != std::string::npos)
            return kind;
    return name;
}

class ModeTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        m_binding = std::make_unique<sim::InProcessEmulator>(m_bus, CADDIS(CaddisTest_BindEmulator));
        CADDIS(xconnect)(2); // the port type is shared: an earlier test may have left another
    }
    void TearDown() override {
        MachineTest::TearDown();
        m_binding.reset();
    }
    std::string Body() { return GetPrivateProfileString("Sim", "Body", "<none>", SettingsFile()); }
    sim::EmulatorBus m_bus;
    std::unique_ptr<sim::InProcessEmulator> m_binding;
};

// First in the file: nothing has chosen a mode in this process yet.
TEST_F(ModeTest, NoMachineBeforeAnyMode) {
    EXPECT_EQ(CADDIS(GetMachine)(), nullptr);
}

struct PortCase {
    int port;
    const char* mode;
    const char* kind;
};

// The case as CTest lists it.
void PrintTo(const PortCase& c, std::ostream* out) {
    *out << c.port << " " << c.mode;
}

class MachineByPort : public ModeTest, public ::testing::WithParamInterface<PortCase> {};

TEST_P(MachineByPort, EmulationMakesTheMachineOfThePortType) {
    const auto& c = GetParam();
    CADDIS(xconnect)(c.port);
    CMachine* m = CADDIS(SetExecMode)(c.mode);
    EXPECT_EQ(Kind(m), c.kind);
    EXPECT_EQ(CADDIS(GetMachine)(), m);
    EXPECT_STREQ(CADDIS(GetExecMode)(), c.mode);
    EXPECT_EQ(Body(), "");
    // Another port type later keeps the machine until the mode is chosen again.
    CADDIS(xconnect)(c.port == 2 ? 0 : 2);
    EXPECT_EQ(CADDIS(GetMachine)(), m);
    EXPECT_EQ(Kind(CADDIS(GetMachine)()), c.kind);
}

INSTANTIATE_TEST_SUITE_P(
    Ports, MachineByPort,
    ::testing::Values(PortCase{0, "emulation", "CEmulator"}, PortCase{1, "EMULATION", "CEmulator"},
                      PortCase{2, "Emulation", "CEmulator"}, PortCase{3, "eMuLaTiOn", "CEmulator"},
                      PortCase{4, "Emulation", "CUEmulator"}, PortCase{5, "Emulation", "COCDSEmulator"}));

TEST_F(ModeTest, BodyNameWithoutSimulatorLibraryGivesNoMachineButKeepsTheName) {
    EXPECT_EQ(CADDIS(SetExecMode)("XYZ"), nullptr);
    EXPECT_EQ(CADDIS(GetMachine)(), nullptr);
    EXPECT_STREQ(CADDIS(GetExecMode)(), "XYZ");
    EXPECT_EQ(Body(), "XYZ");
}

TEST_F(ModeTest, LongModeTextIsCutTo255Characters) {
    const std::string mode(300, 'q');
    CADDIS(SetExecMode)(mode.c_str());
    EXPECT_EQ(std::string(CADDIS(GetExecMode)()), mode.substr(0, 255));
}

TEST_F(ModeTest, SimulatorLibraryServesBodyNamesAndCorrowHearsOfIt) {
    InstallSimulator(true);
    caddistest::Child corrow({QUILLON_CORROW_PEER});
    ASSERT_EQ(corrow.ReadLine().value_or(""), "ready");

    CMachine* body = CADDIS(SetExecMode)("QZ20B1");
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->Read_core_type(), 0x5A); // the fake's own answer, through the vtable
    EXPECT_EQ(body->READ_RAM(41), 42);
    EXPECT_EQ(CADDIS(GetMachine)(), body);
    EXPECT_EQ(Body(), "QZ20B1");
    const std::string path = SimulatorPath().string();
    EXPECT_EQ(corrow.ReadLine().value_or(""),
              "2000 " + std::to_string(path.size() + 1) + " " +
                  Hex(reinterpret_cast<const BYTE*>(path.c_str()), path.size() + 1));

    CMachine* emulation = CADDIS(SetExecMode)("Emulation");
    EXPECT_EQ(Kind(emulation), "CEmulator");
    EXPECT_EQ(Body(), "");
    EXPECT_EQ(corrow.ReadLine().value_or(""), "2000 0 ");
    EXPECT_EQ(corrow.Wait(), 0);
}

TEST_F(ModeTest, NoCorrowWindowIsNoFailure) {
    InstallSimulator(true);
    EXPECT_NE(CADDIS(SetExecMode)("QZ20B1"), nullptr);
    EXPECT_NE(CADDIS(SetExecMode)("Emulation"), nullptr);
}

TEST_F(ModeTest, CloseDeletesOnlyTheMachineCaddisMade) {
    CADDIS(SetExecMode)("Emulation");
    CADDIS(CloseCaddis)();
    EXPECT_EQ(DebugTexts(), std::vector<std::string>{"Caddis: delete CEmulator\n"});
    EXPECT_EQ(CADDIS(GetMachine)(), nullptr);

    InstallSimulator(true);
    DebugTexts().clear();
    ASSERT_NE(CADDIS(SetExecMode)("QZ20B1"), nullptr);
    void* fake = ::dlopen(SimulatorPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(fake, nullptr);
    auto deletions = reinterpret_cast<int (*)()>(::dlsym(fake, "FakeSimulator_Deletions"));
    CADDIS(CloseCaddis)();
    EXPECT_EQ(DebugTexts(), std::vector<std::string>{"Caddis: free simulator lib\n"});
    EXPECT_EQ(deletions(), 0);
    EXPECT_EQ(CADDIS(GetMachine)(), nullptr);
    ::dlclose(fake);
}

TEST_F(ModeTest, MachineIsDeletedEvenWhenAnotherProcessChangedTheSharedMode) {
    ASSERT_NE(CADDIS(SetExecMode)("Emulation"), nullptr);
    // Another process switches the shared text to a body name.
    std::string why;
    auto section = caddis::SharedSection::Open(why);
    ASSERT_TRUE(section) << why;
    section->SetExecMode("QZ99X9");
    EXPECT_STREQ(CADDIS(GetExecMode)(), "QZ99X9");
    CADDIS(CloseCaddis)();
    EXPECT_EQ(DebugTexts(), std::vector<std::string>{"Caddis: delete CEmulator\n"});
    EXPECT_EQ(CADDIS(GetMachine)(), nullptr);
}

// A host built against the public header calls slot 7 through the vtable.
TEST_F(ModeTest, HostReadsTheIdBlockThroughTheVtable) {
    CADDIS(xconnect)(2);
    CMachine* m = CADDIS(SetExecMode)("Emulation");
    ASSERT_NE(m, nullptr);
    BYTE id[12] = {};
    m->Read_id_ver(id);
    EXPECT_EQ(id[0], 0x80);
    BYTE direct[12] = {};
    CADDIS(Read_id_ver)(direct);
    EXPECT_EQ(Hex(id, 12), Hex(direct, 12));
}

} // namespace
