// Each test gets its own home, XDG folders and runtime folder (so its shared
// section meets no other test's), a program folder with Caddis and its
// neighbours, and the simulators it starts.
#pragma once

#include "Processes.h"
#include "caddis/SharedSection.h"

#include <filesystem>
#include <memory>
#include <sstream>

namespace caddistest {

namespace fs = std::filesystem;

inline const fs::path kBin = std::getenv("QUILLON_BIN_DIR") ? std::getenv("QUILLON_BIN_DIR") : ".";
// The fakes of Caddis's neighbours, built for the tests only.
inline const fs::path kTestLib = QUILLON_TEST_LIB_DIR;
inline const std::string kOpen = "open 0x3A51 0x800C";

class CaddisTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string templ = (fs::temp_directory_path() / "caddis-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        m_root = templ;
        for (const char* sub : {"home", "config", "data", "tmp", "run", "bin"})
            fs::create_directories(m_root / sub);
        fs::permissions(m_root / "run", fs::perms::owner_all, fs::perm_options::replace);
        Set("HOME", m_root / "home");
        Set("XDG_CONFIG_HOME", m_root / "config");
        Set("XDG_DATA_HOME", m_root / "data");
        Set("TMPDIR", m_root / "tmp");
        Set("XDG_RUNTIME_DIR", m_root / "run");
        for (const char* name : {"PINDLE_SIM", "QZBIN", "LANG", "LC_ALL", "LC_MESSAGES",
                                 "CADDIS_UNLOAD_WAIT_MS", "RONDURE_FAKE_LOG"})
            Set(name, std::nullopt);
        // Caddis finds its neighbours from its real location, so it is copied, not linked.
        fs::copy_file(kBin / "libcaddis.so", Bin() / "libcaddis.so");
        for (const char* lib : {"libqzcommon.so", "libplatform.so", "libpindle.so"})
            Link(lib, lib);
    }

    void TearDown() override {
        m_sims.clear();
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it)
            it->second ? ::setenv(it->first.c_str(), it->second->c_str(), 1) : ::unsetenv(it->first.c_str());
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }

    void Set(const std::string& name, const std::optional<fs::path>& value) {
        const char* old = std::getenv(name.c_str());
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
    }

    // Puts `target` (of the build's program folder when relative) into the test's
    // program folder as `name`.
    void Link(const std::string& name, const fs::path& target) {
        std::error_code ec;
        fs::remove(Bin() / name, ec);
        fs::create_symlink(kBin / target, Bin() / name);
    }
    void Unlink(const std::string& name) { fs::remove(Bin() / name); }

    fs::path Root() const { return m_root; }
    fs::path Bin() const { return m_root / "bin"; }
    std::string CaddisPath() const { return (Bin() / "libcaddis.so").string(); }

    // A simulator daemon on a socket in the test's folder; its path.
    std::string StartSim(const std::string& program, std::vector<std::string> args = {}) {
        const std::string socket = (m_root / (program + std::to_string(m_sims.size()) + ".sock")).string();
        std::vector<std::string> argv = {(kBin / program).string(), "--socket", socket};
        argv.insert(argv.end(), args.begin(), args.end());
        m_sims.push_back(std::make_unique<Child>(argv));
        const auto banner = m_sims.back()->ReadLine();
        EXPECT_TRUE(banner && banner->find(program) == 0) << program << " did not start";
        return socket;
    }
    // fennick-sim as the only simulator on the bus.
    void StartAdapter(std::vector<std::string> args = {}) {
        m_adapterSocket = StartSim("fennick-sim", std::move(args));
        Set("PINDLE_SIM", fs::path(m_adapterSocket));
    }

    std::string Simctl(const std::string& request) {
        std::vector<std::string> argv = {(kBin / "fennick-simctl").string(), "--socket", m_adapterSocket};
        std::istringstream in(request);
        for (std::string w; in >> w;)
            argv.push_back(w);
        return Capture(argv);
    }
    int Opens() {
        const std::string state = Simctl("state");
        const auto at = state.find("opens=");
        return at == std::string::npos ? -1 : std::atoi(state.c_str() + at + 6);
    }
    // Adapter commands seen since the last call.
    std::string TakeTrace() {
        const std::string trace = Simctl("trace");
        Simctl("trace-clear");
        return trace;
    }

    // A peer with Caddis loaded through LoadLibrary (or dlopen when `how` says so).
    std::unique_ptr<Child> Peer(const std::map<std::string, std::string>& env = {},
                                const std::string& how = "library") {
        auto peer = std::make_unique<Child>(std::vector<std::string>{QUILLON_CADDIS_PEER}, env);
        if (!how.empty()) {
            EXPECT_EQ(peer->Ask("load " + how + " " + CaddisPath()), "1");
        }
        return peer;
    }

    // The process ids in the owner table, read through the section's own interface.
    std::vector<DWORD> Owners() {
        std::string error;
        auto section = caddis::SharedSection::Open(error);
        EXPECT_TRUE(section) << error;
        std::vector<DWORD> pids;
        if (section)
            for (int i = 0; i < section->Data().ownerCount; ++i)
                pids.push_back(section->Data().owners[i].pid);
        return pids;
    }

private:
    fs::path m_root;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
    std::vector<std::unique_ptr<Child>> m_sims;
    std::string m_adapterSocket;
};

} // namespace caddistest
