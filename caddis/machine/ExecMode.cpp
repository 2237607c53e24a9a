// The execution mode and this process's machine: Caddis's own machine for the
// port type of the moment, or the machine of a simulator library that serves a
// simulated body. The Corrow tool window hears of every change.
#include "caddis/Library.h"
#include "caddis/Machine.h"
#include "caddis/legacy/Debug.h"
#include "caddis/machine/COCDSEmulator.h"
#include "caddis/machine/CUEmulator.h"
#include "platform/module.h"
#include "platform/nocase.h"
#include "platform/profile.h"
#include "platform/winmsg.h"

#include <cstring>
#include <memory>
#include <mutex>

namespace caddis::machine {

namespace {

constexpr const char* kSimulatorLibrary = "libsimulator.so";
constexpr const char* kCorrowClass = "CORROWCLASS";
constexpr ULONG_PTR kSimulatorChanged = 2000;

struct ModeState {
    std::mutex mutex; // the host calls from one thread; this only keeps the state whole
    CMachine* machine = nullptr;
    bool created = false; // made by Caddis (and so deleted by it), whatever the shared text says now
    HMODULE simulator = nullptr;
    char modeCopy[kExecModeSize] = {};
};

ModeState& Mode() {
    static ModeState state;
    return state;
}

bool IsEmulation(std::string_view mode) {
    return platform::EqualNoCase(mode, kExecModeEmulation);
}

void DropMachine(ModeState& m) {
    if (m.machine && m.created)
        delete m.machine;
    m.machine = nullptr;
    m.created = false;
}

void FreeSimulator(ModeState& m) {
    if (!m.simulator)
        return;
    if (m.machine && !m.created)
        m.machine = nullptr; // the library's machine goes with the library
    FreeLibrary(m.simulator);
    m.simulator = nullptr;
}

void TellCorrow(const std::string& libraryPath) {
    HWND corrow = FindWindow(kCorrowClass, nullptr);
    if (!corrow)
        return;
    std::string text = libraryPath;
    COPYDATASTRUCT cds{kSimulatorChanged, 0, nullptr};
    if (!text.empty()) {
        cds.cbData = static_cast<DWORD>(text.size() + 1);
        cds.lpData = text.data();
    }
    SendMessage(corrow, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
}

CMachine* MakeMachine(int portType) {
    switch (portType) {
    case kPortUsbEmulator:
        return new CUEmulator;
    case kPortAdapter:
        return new COCDSEmulator;
    default:
        return new CEmulator;
    }
}

} // namespace

} // namespace caddis::machine

using namespace caddis::machine;

QUILLON_EXPORT CMachine* SetExecMode(const char* mode) {
    caddis::ProcessState* s = caddis::Attached();
    if (!s || !mode)
        return nullptr;
    ModeState& m = Mode();
    std::lock_guard lock(m.mutex);
    FreeSimulator(m);
    DropMachine(m);
    // The shared text holds 255 characters and the zero; a longer text is cut.
    s->section->SetExecMode(std::string_view(mode, strnlen(mode, caddis::kExecModeSize - 1)));
    const std::string text = s->section->ExecMode();
    if (IsEmulation(text)) {
        m.machine = MakeMachine(s->section->PortType());
        m.created = true;
        WritePrivateProfileString("Sim", "Body", "", s->settingsFile);
        TellCorrow({});
        return m.machine;
    }
    WritePrivateProfileString("Sim", "Body", text, s->settingsFile);
    const std::string path = (s->moduleFolder / kSimulatorLibrary).string();
    m.simulator = LoadLibrary(path);
    if (!m.simulator) {
        caddis::legacy::DebugText("Caddis: no simulator library: " + platform::GetLastLoadError());
        return nullptr;
    }
    auto get = platform::GetProc<GetSimulatorMachineFn>(m.simulator, "GetMachine");
    if (!get)
        return nullptr;
    m.machine = get();
    m.created = false;
    TellCorrow(path);
    return m.machine;
}

QUILLON_EXPORT const char* GetExecMode() {
    caddis::ProcessState* s = caddis::Attached();
    ModeState& m = Mode();
    std::lock_guard lock(m.mutex);
    const std::string text = s ? s->section->ExecMode() : std::string();
    std::memset(m.modeCopy, 0, sizeof m.modeCopy);
    std::memcpy(m.modeCopy, text.data(), std::min(text.size(), sizeof m.modeCopy - 1));
    return m.modeCopy;
}

QUILLON_EXPORT CMachine* GetMachine() {
    ModeState& m = Mode();
    std::lock_guard lock(m.mutex);
    return m.machine;
}

QUILLON_EXPORT void CloseCaddis() {
    ModeState& m = Mode();
    std::lock_guard lock(m.mutex);
    if (m.machine && m.created) {
        caddis::legacy::DebugText("Caddis: delete CEmulator\n");
        DropMachine(m);
    }
    if (m.simulator) {
        caddis::legacy::DebugText("Caddis: free simulator lib\n");
        FreeSimulator(m);
    }
}
