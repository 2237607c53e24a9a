// FennickIap loaded in the test's process from a program folder of the test's
// own (a copy of the library and of Caddis, fennick.ini beside them), with the
// adapter simulator bound in-process, private XDG folders, a fake clock, and a
// window that records what an update reports.
#pragma once

#include "caddis/bootloader/BootProtocol.h"
#include "platform/clock.h"
#include "platform/module.h"
#include "platform/msgbox.h"
#include "platform/profile.h"
#include "platform/winmsg.h"
#include "sim/fennick/inproc/InProcessFennick.h"

#include <gtest/gtest.h>

#include "../support/fennick_images.h"

#include <functional>
#include <string>

namespace iaptest {

using namespace fennicktest;
namespace boot = fennick::boot;

// The programs and libraries come from QUILLON_BIN_DIR, or from the working directory when it is
// unset.
inline const fs::path kBin = std::getenv("QUILLON_BIN_DIR") ? std::getenv("QUILLON_BIN_DIR") : ".";

// A program folder under the private root: FennickIap and Caddis copied (they find
// their neighbours from where they lie), the rest linked, fennick.ini as asked.
inline fs::path MakeProgramFolder(const std::string& name, bool withCaddis = true, bool withIni = true) {
    const fs::path bin = PrivateFolders::Root() / name;
    fs::create_directories(bin);
    // overwrite_existing lets a later call with the same name refresh the copies instead of
    // throwing.
    fs::copy_file(kBin / "libfennickiap.so", bin / "libfennickiap.so", fs::copy_options::overwrite_existing);
    if (withCaddis)
        fs::copy_file(kBin / "libcaddis.so", bin / "libcaddis.so", fs::copy_options::overwrite_existing);
    // Links are made only when absent, since create_symlink fails on a path that already exists.
    for (const char* lib : {"libqzcommon.so", "libplatform.so", "libpindle.so"})
        if (!fs::exists(bin / lib))
            fs::create_symlink(kBin / lib, bin / lib);
    // With withIni false no fennick.ini is placed, but one left in a reused folder of the same
    // name is not removed.
    if (withIni)
        fs::copy_file(kBin / "fennick.ini", bin / "fennick.ini", fs::copy_options::overwrite_existing);
    return bin;
}

// Typed pointers to the library's exports, filled once by Bind and shared by every test through
// IapTest::api.
struct Api {
    int (*getErrorCodeID)(int*, int*);
    std::string (*getErrorMsg)();
    int (*showMsg)(int);
    int (*setCloseFennickFlag)(int);
    int (*setLang)(int);
    int (*setAPID)(WORD, WORD);
    std::string (*getAPID)(WORD*, WORD*);
    int (*getFennickTypeEx)(WORD, WORD);
    int (*is32Bit)();
    int (*getFennickType)(WORD*);
    int (*getCurrentConnect)(int*);
    std::string (*getCurrentConnectName)();
    std::string (*getCurrentConnectName2)(WORD, WORD);
    int (*isBootloader)(WORD, WORD);
    int (*isInBootloader)();
    int (*productMatch)(WORD, WORD, int*);
    int (*productMatch2)(WORD*, WORD*, const WORD*);
    int (*updateFW)(const char*, HWND);
    int (*updateFW2)(WORD, WORD, const char*, HWND);
    void (*fennickBox)();
};

// The same twenty export names Bind looks up, in the order of Api's members.
inline const char* const kExports[] = {"GetErrorCodeID",
                                       "GetErrorMsg",
                                       "ShowMsg",
                                       "SetCloseFennickFlag",
                                       "SetLang",
                                       "SetAPID",
                                       "GetAPID",
                                       "GetFennickTypeEx",
                                       "Is32Bit",
                                       "GetFennickType",
                                       "GetCurrentConnect",
                                       "GetCurrentConnectName",
                                       "GetCurrentConnectName2",
                                       "IsBootloader",
                                       "IsInBootloader",
                                       "ProductMatch",
                                       "ProductMatch2",
                                       "UpdateFW",
                                       "UpdateFW2",
                                       "FennickBox"};

// The library every test of the program shares (loaded once).
inline HMODULE Library() {
    // A function-local static, so the "bin" folder is built and the library loaded on the first
    // call only. A failed load stays null for every later call, and SetUp reports it with the load
    // error.
    static HMODULE module = [] {
        const fs::path bin = MakeProgramFolder("bin");
        return LoadLibrary((bin / "libfennickiap.so").string());
    }();
    return module;
}

template <class F> void BindOne(F& fn, const char* name) {
    // F is deduced from the member, so GetProc is asked for exactly that member's signature.
    fn = platform::GetProc<F>(Library(), name);
}

inline Api& Bind() {
    // Bound once. The first call loads the library through Library() before any lookup.
    static Api api = [] {
        Api a{};
        BindOne(a.getErrorCodeID, "GetErrorCodeID");
        BindOne(a.getErrorMsg, "GetErrorMsg");
        BindOne(a.showMsg, "ShowMsg");
        BindOne(a.setCloseFennickFlag, "SetCloseFennickFlag");
        BindOne(a.setLang, "SetLang");
        BindOne(a.setAPID, "SetAPID");
        BindOne(a.getAPID, "GetAPID");
        BindOne(a.getFennickTypeEx, "GetFennickTypeEx");
        BindOne(a.is32Bit, "Is32Bit");
        BindOne(a.getFennickType, "GetFennickType");
        BindOne(a.getCurrentConnect, "GetCurrentConnect");
        BindOne(a.getCurrentConnectName, "GetCurrentConnectName");
        BindOne(a.getCurrentConnectName2, "GetCurrentConnectName2");
        BindOne(a.isBootloader, "IsBootloader");
        BindOne(a.isInBootloader, "IsInBootloader");
        BindOne(a.productMatch, "ProductMatch");
        BindOne(a.productMatch2, "ProductMatch2");
        BindOne(a.updateFW, "UpdateFW");
        BindOne(a.updateFW2, "UpdateFW2");
        BindOne(a.fennickBox, "FennickBox");
        return a;
    }();
    return api;
}

// Texts come from the fennick.ini in the shared "bin" folder, with the key itself as the default.
// Each "#n" becomes a newline, so "No adapter!#nPlug one in." reads as two lines. The search
// resumes at the inserted newline, which cannot match again.
inline std::string IniText(const std::string& key, const std::string& section = "English") {
    std::string text =
        GetPrivateProfileString(section, key, key, PrivateFolders::Root() / "bin" / "fennick.ini");
    for (std::size_t at = 0; (at = text.find("#n", at)) != std::string::npos;)
        text.replace(at, 2, "\n");
    return text;
}

// Adapter set-ups of the shipped fennick.ini's models.
inline sim::AdapterConfig Type0(bool bootLoader) {
    // Type 0 keeps AdapterConfig's defaults and sets only whether the adapter starts in its boot
    // loader.
    sim::AdapterConfig c;
    c.bootloader = bootLoader;
    return c;
}
// Type 1 runs as product 0x8030 and shows as 0x8031 in its boot loader.
inline sim::AdapterConfig Type1(bool bootLoader) {
    sim::AdapterConfig c;
    c.type = 1;
    c.pid = 0x8030;
    c.blPid = 0x8031;
    c.bootloader = bootLoader;
    return c;
}

class IapTest : public ::testing::Test {
protected:
    // Every test starts from the same settings: ShowMsg 1, code page 1252, the close flag set and
    // the APID pair 0x800C, 0x3A51.
    void SetUp() override {
        ASSERT_NE(Library(), nullptr) << platform::GetLastLoadError();
        api.showMsg(1);
        api.setLang(1252);
        api.setCloseFennickFlag(1);
        api.setAPID(0x800C, 0x3A51);
        m_previousBox =
            platform::SetMessageBoxHandler([this](HWND, const std::string& text, const std::string&, UINT) {
                boxes.push_back(text);
                if (onBox)
                    onBox();
                return IDOK;
            });
        // The window records status messages as (index from lParam, text from wParam) and progress
        // as (wParam, lParam) pairs.
        m_window = CreateWindowHandle([this](HWND, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
            if (msg == boot::kWmIapStatus)
                statuses.emplace_back(static_cast<int>(l), reinterpret_cast<const char*>(w));
            else if (msg == boot::kWmIapProgress)
                progress.emplace_back(static_cast<DWORD>(w), static_cast<DWORD>(l));
            return 0;
        });
    }
    // Caddis's adapter is closed before m_sim is reset. CloseFennick is called only when Caddis
    // loads and has that export.
    void TearDown() override {
        // The adapter this process holds through Caddis goes before its simulator.
        if (HMODULE caddis = LoadLibrary((PrivateFolders::Root() / "bin" / "libcaddis.so").string())) {
            if (auto close = platform::GetProc<int (*)(DWORD)>(caddis, "CloseFennick"))
                close(0xFFFFFFFF);
            FreeLibrary(caddis);
        }
        DestroyWindow(m_window);
        platform::SetMessageBoxHandler(m_previousBox);
        // Whatever a test left open goes with its simulator.
        m_sim.reset();
    }

public:
    // Adapters on an in-process bus that every transport call of the process reaches.
    sim::FennickAdapter& Add(const sim::AdapterConfig& config) {
        // Adapters are numbered from 1 in the order added, so the newest is
        // Adapter(AdapterCount()). The in-process binding is made on the first add, and later
        // adapters join the same bus.
        m_bus.AddAdapter(config);
        if (!m_sim)
            m_sim = std::make_unique<sim::InProcessFennick>(m_bus);
        return *m_bus.Adapter(m_bus.AdapterCount());
    }
    // Binds the transport to the bus even when it holds no adapter.
    void Bus() {
        if (!m_sim)
            m_sim = std::make_unique<sim::InProcessFennick>(m_bus);
    }
    void Arm(int adapter, const std::string& line) {
        bool ok = false;
        // The fault line gets "adapter=N" in front, and the test fails unless the bus answers with
        // "armed".
        ASSERT_NE(m_bus.Control("fault adapter=" + std::to_string(adapter) + " " + line, ok).find("armed"),
                  std::string::npos);
    }
    std::size_t Frames() const { return m_bus.Trace().Size(); }
    std::vector<int> StatusIndices() const {
        std::vector<int> out;
        for (const auto& s : statuses)
            out.push_back(s.first);
        return out;
    }
    // Each value stays -1 if GetErrorCodeID does not write it.
    std::pair<int, int> Error() {
        int code = -1, category = -1;
        api.getErrorCodeID(&code, &category);
        return {code, category};
    }
    HWND Window() const { return m_window; }

    // Members initialize before SetUp runs, so the library is loaded and bound before SetUp checks
    // Library().
    Api& api = Bind();
    platform::FakeClock clock{0};
    sim::FennickBus m_bus;
    // m_sim is declared after m_bus and so is destroyed before it, though TearDown already resets
    // it.
    std::unique_ptr<sim::InProcessFennick> m_sim;
    std::vector<std::pair<int, std::string>> statuses;
    std::vector<std::pair<DWORD, DWORD>> progress;
    std::vector<std::string> boxes;
    std::function<void()> onBox;

private:
    HWND m_window = nullptr;
    MessageBoxHandler m_previousBox;
};

} // namespace iaptest
