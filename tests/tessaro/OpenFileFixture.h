// Opening programming files and building device data on the main object: record
// files written record by record, raw images, the IC list built once, and a view
// that records the IC list the window shows.
#pragma once

#include "mainwin_fixture.h"

#include "tessaro/core/MemRecord.h"
#include "tessaro/mainwindow/MainView.h"
#include "tessaro/settings/PackageChoice.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace tessaro::test {

using Bytes = std::vector<BYTE>;

// A field of the packed shared record, by value: the test macros take references,
// which must never bind to a packed (misaligned) field.
template <class T> T Val(T value) {
    return value;
}

// A record file, record by record.
struct RecFile {
    Bytes bytes;
    RecFile& Add(CMemRecord& r) {
        r.UpDateCheckSum();
        bytes.insert(bytes.end(), r.Raw().begin(), r.Raw().end());
        return *this;
    }
    RecFile& Head(WORD pid, WORD oid) {
        CHeadRecord h;
        h.MakeHeadRecord(nullptr, 0, pid, oid, 0, 0, 0x8000);
        return Add(h);
    }
    RecFile& Bin(DWORD address, const Bytes& data) {
        CBinRecord b;
        b.SetBinData(address, data.data(), static_cast<WORD>(data.size()));
        return Add(b);
    }
};

inline Bytes Pattern(std::size_t n, unsigned seed) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) {
        b[i] = static_cast<BYTE>((i * 37 + seed * 11 + (i >> 8)) & 0xFF);
    }
    return b;
}

// The IDs and areas of the ICs the tests open (as the shipped driver lists them).
struct IcIds {
    WORD pid;
    WORD oid;
};
inline constexpr IcIds kQZ20M8{0x28, 0x0208}; // data area 256 at 0x2000, option at 0x8000
inline constexpr IcIds kQZ12S5{0x15, 0x0125};
inline constexpr IcIds kQZ10A1{0x10, 0x010A};
inline constexpr IcIds kQZ88S1{0x88, 0xC081};
inline constexpr DWORD kQZ20M8DataAddr = 0x2000;

// A main-window view that records the IC list, the texts and the title.
class IcListView : public mainui::CMainView {
public:
    HWND GetSafeHwnd() const override { return nullptr; }
    std::string GetWindowText() const override { return title; }
    void SetWindowText(const std::string& t) override { title = t; }
    std::vector<UiControl> GetChildControls() const override { return {}; }
    std::string GetDlgItemText(int id) const override {
        const auto it = texts.find(id);
        return it != texts.end() ? it->second : std::string{};
    }
    void SetDlgItemText(int id, const std::string& t) override { texts[id] = t; }
    CMenuModel* GetMenu() override { return nullptr; }

    void SetTabs(const std::vector<std::string>&) override {}
    int CurrentTab() const override { return -1; }
    void ShowHex(const mainui::HexViewUpdate&) override {}
    void SetHexBlue(bool) override {}
    void SetIcList(const std::vector<std::string>& entries, int selected) override {
        icList = entries;
        icSelected = selected;
    }
    CToolTipTarget* ToolTip() override { return nullptr; }
    void MenuChanged() override {}
    void ShowWindow(bool) override {}

    std::string title;
    std::map<int, std::string> texts;
    std::vector<std::string> icList;
    int icSelected = -2;
};

class OpenFileTestBase : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        CSelectPackDlg::ResetPackageMemory();
        if (app().m_pBodyMap == nullptr || app().m_pBodyMap->IsEmpty()) {
            ASSERT_EQ(app().Initlize(1, ""), 1);
        }
    }
    void TearDown() override {
        main.reset();
        CSelectPackDlg::ResetPackageMemory();
        MainWindowTest::TearDown();
    }

    std::filesystem::path Dir() const { return m_sandbox->Root(); }
    std::filesystem::path WriteFile(const std::string& name, const Bytes& bytes) const {
        const auto p = Dir() / name;
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return p;
    }
    // The main window with a view that records the IC list.
    CMainUI& ListWindow() {
        main.reset();
        info.dwCallerType = CALLER_TYPE_UI;
        main = std::make_unique<CMainUI>(app(), static_cast<mainui::CMainView*>(&listView));
        main->Create();
        EXPECT_EQ(main->LoadCorrespondingDLL(1), 1);
        return *main;
    }
    // The texts of the message boxes shown so far.
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> out;
        for (const BoxCall& b : m_boxes) {
            out.push_back(b.text);
        }
        return out;
    }
    // The window is empty, as every failed opening leaves it.
    void ExpectEmptyWindow(const CMainUI& m) const {
        EXPECT_EQ(m.m_bHasFileOpened, 0);
        EXPECT_TRUE(m_app->m_strFileName.empty());
        EXPECT_EQ(Val(info.pBody), nullptr);
        EXPECT_EQ(Val(info.pbyDeviceDescription), nullptr);
        EXPECT_EQ(Val(info.FileBuf.pBufOfCod), nullptr);
    }

    IcListView listView;
};

} // namespace tessaro::test
