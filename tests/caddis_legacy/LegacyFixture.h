// The legacy emulator tests load Caddis once per test program, from a private
// program folder beside private XDG folders (so no test touches the user's
// files or another test's shared section), and reach its exports by name. Each
// test binds a fresh emulator simulator into the process (both faces), runs on
// a fake clock, and records every message box.
#pragma once

#include "caddis/CaddisLegacy.h"
#include "caddis/legacy/LegacyTest.h"
#include "sim/emulator/inproc/InProcessEmulator.h"

#include <gtest/gtest.h>

#include "platform/clock.h"

#include <memory>
#include <string>
#include <vector>

namespace legacytest {

// The loaded Caddis (loaded at the first call); the address of an export.
void* Export(const char* name);
// The settings file Caddis uses.
std::string SettingsFile();
// The private root of this test program (its folders, its sockets).
std::string Root();

// Calls an export of the loaded Caddis with the declaration of CaddisLegacy.h.
#define CADDIS(name) (reinterpret_cast<decltype(&::name)>(::legacytest::Export(#name)))

std::string Hex(const std::vector<BYTE>& bytes);

struct Box {
    std::string text, caption;
};

class LegacyTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Rebinds a new emulator with this configuration and connects on `port`.
    void Restart(const sim::EmulatorConfig& config, int port, bool driver = true);
    sim::EmulatorBus& Bus() { return *m_bus; }
    sim::Emulator& Device() { return m_bus->Device(); }
    // FTDI packets (hex) seen since the last call; each exchange's reply code in `replies`.
    std::vector<std::string> TakePackets(std::vector<int>* replies = nullptr);
    // Driver controls seen since the last call: code and input.
    std::vector<std::pair<DWORD, std::vector<BYTE>>> TakeControls();
    std::vector<Box>& Boxes() { return m_boxes; }
    void Arm(sim::EmulatorFaultKind kind, int command = -1, DWORD control = 0, int at = 1, int count = 1);
    void SetDownload(int autoIncrement, int level);
    // Milliseconds of the fake clock every test runs on.
    std::uint64_t Now() const { return m_clock->Now(); }

    int m_port = 2;

private:
    std::unique_ptr<sim::EmulatorBus> m_bus;
    std::unique_ptr<sim::InProcessEmulator> m_binding;
    std::unique_ptr<platform::FakeClock> m_clock;
    std::vector<Box> m_boxes;
};

// The same exchanges over both transports.
class BothPorts : public LegacyTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        LegacyTest::SetUp();
        Restart({}, GetParam());
    }
};

// Progress callbacks recorded as (id, phase, index, value).
struct Call {
    int id, phase, index, value;
    bool operator==(const Call&) const = default;
};
std::vector<Call>& Calls();
void RecordCall(int id, int phase, int index, int value);

} // namespace legacytest
