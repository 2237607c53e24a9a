// The machine tests play the host: each test program loads its own copy of
// Caddis from a private program folder beside private XDG folders, reaches the
// exports by name and drives the machines through the public header's vtable.
// The simulators are bound in the process; the fake simulator library is put
// beside Caddis (as libsimulator.so) only when a test asks for it.
#pragma once

#include "caddis/Caddis.h"
#include "caddis/CaddisTest.h"
#include "caddis/Settings.h"
#include "caddis/legacy/LegacyTest.h"
#include "platform/msgbox.h"
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <dlfcn.h>

namespace machinetest {

namespace fs = std::filesystem;

struct Loaded {
    fs::path root;
    void* handle = nullptr;

    Loaded() {
        std::string templ = (fs::temp_directory_path() / "caddis-machine-XXXXXX").string();
        if (!::mkdtemp(templ.data()))
            std::abort();
        root = templ;
        for (const char* sub : {"home", "config", "data", "cache", "tmp", "run", "bin"})
            fs::create_directories(root / sub);
        fs::permissions(root / "run", fs::perms::owner_all, fs::perm_options::replace);
        ::setenv("HOME", (root / "home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
        ::setenv("TMPDIR", (root / "tmp").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
        for (const char* name : {"EMULATOR_SIM", "PINDLE_SIM", "QZBIN", "LANG", "LC_ALL", "LC_MESSAGES"})
            ::unsetenv(name);
        const fs::path bin = std::getenv("QUILLON_BIN_DIR") ? std::getenv("QUILLON_BIN_DIR") : ".";
        // Caddis finds its neighbours from its real location, so it is copied, not
        // linked: the tests' build of it, which lets an in-process simulator in.
        std::error_code ec;
        if (!fs::copy_file(QUILLON_CADDIS_HOOKS, root / "bin" / "libcaddis.so", ec)) {
            std::fprintf(stderr, "no %s\n", QUILLON_CADDIS_HOOKS);
            std::abort();
        }
        for (const char* lib : {"libqzcommon.so", "libplatform.so", "libpindle.so"})
            fs::create_symlink(bin / lib, root / "bin" / lib);
        handle = ::dlopen((root / "bin" / "libcaddis.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            std::fprintf(stderr, "%s\n", ::dlerror());
            std::abort();
        }
    }
    ~Loaded() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

inline Loaded& Lib() {
    static Loaded lib;
    return lib;
}

inline void* Export(const char* name) {
    return ::dlsym(Lib().handle, name);
}

// Calls an export of the loaded Caddis with the declaration of its public header.
#define CADDIS(name) (reinterpret_cast<decltype(&::name)>(::machinetest::Export(#name)))

inline fs::path SimulatorPath() {
    return Lib().root / "bin" / "libsimulator.so";
}

// Puts the fake simulator library beside Caddis, or takes it away.
inline void InstallSimulator(bool present) {
    std::error_code ec;
    fs::remove(SimulatorPath(), ec);
    if (present)
        fs::create_symlink(QUILLON_FAKE_SIMULATOR, SimulatorPath());
}

inline fs::path SettingsFile() {
    Lib();
    return caddis::SettingsFileIn(platform::LocalAppDataFolder() / "Orvane" / "Tamberlin");
}

inline std::vector<std::string>& DebugTexts() {
    static std::vector<std::string> texts;
    return texts;
}
inline void RecordDebugText(const char* text) {
    DebugTexts().push_back(text);
}

struct Box {
    std::string text, caption;
    bool operator==(const Box&) const = default;
};

// Every test: Caddis loaded, message boxes and debug texts recorded, and no
// machine left from an earlier test.
class MachineTest : public ::testing::Test {
protected:
    void SetUp() override {
        Lib();
        platform::SetMessageBoxHandler(
            [this](HWND, const std::string& text, const std::string& caption, UINT) {
                m_boxes.push_back({text, caption});
                return IDOK;
            });
        DebugTexts().clear();
        CADDIS(CaddisTest_SetDebugSink)(&RecordDebugText);
    }
    void TearDown() override {
        CADDIS(CloseCaddis)();
        CADDIS(CaddisTest_SetDebugSink)(nullptr);
        platform::SetMessageBoxHandler({});
        InstallSimulator(false);
    }
    std::vector<Box> m_boxes;
};

inline std::string Hex(const BYTE* bytes, std::size_t n) {
    std::string out;
    char b[4];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02X", bytes[i]);
        out += b;
    }
    return out;
}

} // namespace machinetest
