/*
 * Loads the test build of Caddis once per process and gives every legacy test the same private
 * environment. The first call to Lib() builds a temporary root with its own home, XDG and runtime
 * folders, points the environment at them, copies the hooks build of Caddis into the root's bin
 * folder beside links to its neighbours, and dlopens it. Export resolves names from that handle.
 * LegacyTest then gives each test a fake clock, a message-box recorder and a cleared Download
 * section. Restart binds a fresh simulated emulator through a Caddis export, and TakePackets and
 * TakeControls split the bus trace into cable and driver traffic.
 */
#include "LegacyFixture.h"

#include "caddis/Settings.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/profile.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <dlfcn.h>

namespace legacytest {

namespace fs = std::filesystem;

namespace {

// Owns the private root and the dlopen handle for the whole test program; the destructor deletes
// the root but never closes the handle.
struct Loaded {
    fs::path root;
    void* handle = nullptr;

    Loaded() {
        std::string templ = (fs::temp_directory_path() / "caddis-legacy-XXXXXX").string();
        // mkdtemp rewrites the XXXXXX in place, so after success templ names the folder it
        // created; without a root no test can run, so failure aborts.
        if (!::mkdtemp(templ.data()))
            std::abort();
        root = templ;
        for (const char* sub : {"home", "config", "data", "cache", "tmp", "run", "bin"})
            fs::create_directories(root / sub);
        // owner_all with replace clears every other bit, leaving the runtime folder at mode 0700.
        fs::permissions(root / "run", fs::perms::owner_all, fs::perm_options::replace);
        ::setenv("HOME", (root / "home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
        ::setenv("TMPDIR", (root / "tmp").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
        // Cleared so the caller's shell cannot pick simulators, program folders, language or
        // Rondure skips for a test.
        for (const char* name :
             {"EMULATOR_SIM", "PINDLE_SIM", "QZBIN", "LANG", "LC_ALL", "LC_MESSAGES", "RONDURE_FAKE_SKIP"})
            ::unsetenv(name);
        // Falls back to the current directory when QUILLON_BIN_DIR is unset.
        const fs::path bin = std::getenv("QUILLON_BIN_DIR") ? std::getenv("QUILLON_BIN_DIR") : ".";
        // Caddis finds its neighbours from its real location, so it is copied, not
        // linked: the tests' build of it, which lets an in-process simulator in.
        std::error_code ec;
        // copy_file reports failure through ec instead of throwing; the root is fresh, so an
        // existing target cannot be the cause.
        if (!fs::copy_file(QUILLON_CADDIS_HOOKS, root / "bin" / "libcaddis.so", ec)) {
            std::fprintf(stderr, "no %s\n", QUILLON_CADDIS_HOOKS);
            std::abort();
        }
        for (const char* lib : {"libqzcommon.so", "libplatform.so", "libpindle.so"})
            fs::create_symlink(bin / lib, root / "bin" / lib);
        fs::create_symlink(QUILLON_LEGACY_RONDURE, root / "bin" / "librondure.so");
        // RTLD_NOW resolves every symbol here, so a broken neighbour link fails at load with
        // dlerror's text; RTLD_LOCAL keeps the exports out of the global scope, so lookups must go
        // through this handle.
        handle = ::dlopen((root / "bin" / "libcaddis.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            std::fprintf(stderr, "%s\n", ::dlerror());
            std::abort();
        }
    }
    ~Loaded() {
        std::error_code ec;
        // The error_code form keeps a failed removal from throwing during program exit.
        fs::remove_all(root, ec);
    }
};

Loaded& Lib() {
    // A function-local static: built on the first call from any entry point, once, and destroyed
    // at exit.
    static Loaded lib;
    return lib;
}

} // namespace

// A missing export records a failure and then aborts, so CADDIS never hands back a null pointer to
// call.
void* Export(const char* name) {
    void* p = ::dlsym(Lib().handle, name);
    if (!p) {
        ADD_FAILURE() << "Caddis does not export " << name;
        std::abort();
    }
    return p;
}

std::string Root() {
    return Lib().root.string();
}

std::string SettingsFile() {
    // Calling Lib() first puts the private XDG variables in place before the data folder is
    // computed.
    Lib();
    return caddis::SettingsFileIn(platform::LocalAppDataFolder() / "Orvane" / "Tamberlin").string();
}

// Each byte takes three characters, for example {0x03, 0x00, 0x50} gives "03 00 50 " and the
// trailing space is dropped; b[4] leaves room for the terminating NUL, and an empty vector gives
// "".
std::string Hex(const std::vector<BYTE>& bytes) {
    std::string out;
    char b[4];
    for (BYTE v : bytes) {
        std::snprintf(b, sizeof b, "%02X ", v);
        out += b;
    }
    if (!out.empty())
        out.pop_back();
    return out;
}

std::vector<Call>& Calls() {
    // Shared by every test in the process; LegacyTest::SetUp clears it.
    static std::vector<Call> calls;
    return calls;
}

void RecordCall(int id, int phase, int index, int value) {
    Calls().push_back({id, phase, index, value});
}

void LegacyTest::SetUp() {
    Lib();
    m_clock = std::make_unique<platform::FakeClock>(1);
    // Each box is recorded and answered with IDOK at once, so no dialog waits during a test.
    platform::SetMessageBoxHandler([this](HWND, const std::string& text, const std::string& caption, UINT) {
        m_boxes.push_back({text, caption});
        return IDOK;
    });
    Calls().clear();
    ::unsetenv("RONDURE_FAKE_SKIP");
    ::WritePrivateProfileString("Download", std::nullopt, std::nullopt, SettingsFile());
}

// UnregisterFrWrite runs while the emulator is still bound; the binding goes before the bus
// because it was built on a reference to *m_bus.
void LegacyTest::TearDown() {
    CADDIS(UnregisterFrWrite)();
    m_binding.reset();
    m_bus.reset();
    platform::SetMessageBoxHandler({});
    m_clock.reset();
}

void LegacyTest::Restart(const sim::EmulatorConfig& config, int port, bool driver) {
    // The old binding refers to the old bus, so it must be dropped before m_bus is replaced.
    m_binding.reset();
    m_bus = std::make_unique<sim::EmulatorBus>(config);
    m_bus->SetDriverPresent(driver);
    m_binding = std::make_unique<sim::InProcessEmulator>(*m_bus, CADDIS(CaddisTest_BindEmulator));
    m_port = port;
    CADDIS(xconnect)(port);
    // The connect's own traffic and any boxes it raised are cleared, so a test sees only what it
    // causes.
    m_bus->ClearTrace();
    m_boxes.clear();
}

std::vector<std::string> LegacyTest::TakePackets(std::vector<int>* replies) {
    std::vector<std::string> out;
    for (const auto& e : m_bus->Trace().Entries())
        if (!e.driver) {
            out.push_back(Hex(e.out));
            if (replies)
                replies->push_back(e.in.size() > 2 ? e.in[2] : -1);
        }
    m_bus->ClearTrace();
    return out;
}

std::vector<std::pair<DWORD, std::vector<BYTE>>> LegacyTest::TakeControls() {
    std::vector<std::pair<DWORD, std::vector<BYTE>>> out;
    for (const auto& e : m_bus->Trace().Entries())
        if (e.driver)
            out.emplace_back(e.control, e.out);
    m_bus->ClearTrace();
    return out;
}

// With the defaults the fault matches any command and control code and fires once, on the first
// matching exchange.
void LegacyTest::Arm(sim::EmulatorFaultKind kind, int command, DWORD control, int at, int count) {
    sim::EmulatorFault f;
    f.kind = kind;
    f.command = command;
    f.control = control;
    f.trigger.at = at;
    f.trigger.count = count;
    m_bus->Arm(f);
}

void LegacyTest::SetDownload(int autoIncrement, int level) {
    ::WritePrivateProfileString("Download", "auto", std::to_string(autoIncrement), SettingsFile());
    ::WritePrivateProfileString("Download", "level", std::to_string(level), SettingsFile());
}

} // namespace legacytest
