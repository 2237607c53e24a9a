// The P-Timer window's controller over the main object and the writer simulator in
// this process: a view double that records what the controller shows, answers its
// questions as scripted and counts every call that comes off the GUI thread.
#pragma once

#include "IcSelectFixture.h"

#include "tessaro/core/AppServices.h"
#include "tessaro/settings/PTimerOptionTable.h"
#include "tessaro/settings/PTimerWindow.h"
#include "writer/protocol/AutoCommand.h"

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tessaro::test {

class FakePTimerView : public ptimer::PTimerView {
public:
    void SetText(int id, const std::string& text) override {
        Gui();
        texts[id] = text;
    }
    void SetTitle(const std::string& text) override {
        Gui();
        title = text;
    }
    void ShowOptions() override {
        Gui();
        ++shown;
    }
    void EnableOptionTable(bool enable) override {
        Gui();
        tableEnabled = enable;
    }
    void EnableControl(int id, bool enable) override {
        Gui();
        enabled[id] = enable;
    }
    void SetCheck(int id, bool checked) override {
        Gui();
        checks[id] = checked;
    }
    bool IsChecked(int id) const override {
        Gui();
        const auto it = checks.find(id);
        return it != checks.end() && it->second;
    }
    void SetProgressRange(int, int) override { Gui(); }
    void SetProgressPos(int) override { Gui(); }
    int MessageBox(const std::string& text, const std::string&, UINT) override {
        Gui();
        questions.push_back(text);
        if (answers.empty())
            return IDNO;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::string SaveFileDialog(const std::string&, const std::string&, const std::string&) override {
        Gui();
        return savePath;
    }
    std::string SelectICDialog() override {
        Gui();
        return selectIc;
    }
    void SetUILang() override { Gui(); }
    void EndDialog() override {
        Gui();
        endDialog = true;
    }

    std::thread::id gui = std::this_thread::get_id();
    mutable std::atomic<int> offGui{0};
    std::map<int, std::string> texts;
    std::string title;
    int shown = 0;
    bool tableEnabled = true;
    std::map<int, bool> enabled;
    std::map<int, bool> checks;
    std::vector<std::string> questions;
    std::deque<int> answers;
    std::string savePath;
    std::string selectIc;
    bool endDialog = false;

private:
    // The view adapter's rule: widgets are touched on the GUI thread only.
    void Gui() const {
        if (std::this_thread::get_id() != gui)
            ++offGui;
    }
};

class PTimerTest : public IcSelectTest {
protected:
    void TearDown() override {
        if (ctl) {
            Settle();
            EXPECT_EQ(view.offGui.load(), 0) << "a control was updated off the GUI thread";
            ctl.reset();
        }
        tessaro::SetOpenFileDialogHandler(std::move(m_previousOpen));
        IcSelectTest::TearDown();
    }

    // The main window with the writer connected, then the P-Timer window started
    // with the handed-over operation.
    ptimer::C38T6& Start(int op = ptimer::OP_PT_NEW, const std::string& param = "") {
        CMainUI& ui = main ? *main : Ready();
        return StartOn(ui, op, param);
    }
    ptimer::C38T6& StartOn(CMainUI& ui, int op, const std::string& param = "") {
        app().m_strAPName = "Quillon";
        app().m_bIsConnect = 1;
        ui.m_byLockUpload = 0; // the window's uploads read back what it downloaded
        ui.m_nMultiUIOp = op;
        ui.m_strMultiUIParam = param;
        ctl = std::make_unique<ptimer::C38T6>(ui, view);
        started = ctl->OnInitDialog();
        Settle();
        return *ctl;
    }
    // Serves the GUI thread until neither the window nor the main object works.
    void Settle() {
        ctl->WaitIdle();
        WaitIdle();
        PumpMessages();
    }
    // The window with its options downloaded (state 1).
    ptimer::C38T6& Downloaded() {
        ptimer::C38T6& w = Start();
        w.OnMenuDownload();
        Settle();
        EXPECT_EQ(w.State().state, ptimer::kStateOptionsInWriter);
        m_boxes.clear();
        ClearTrace();
        return w;
    }
    // Downloads the table, then clears it by a new file (No to saving the old one):
    // afterwards only the writer keeps the options.
    void DownloadThenNewFile(ptimer::C38T6& w) {
        w.OnMenuDownload();
        Settle();
        view.answers = {IDNO};
        w.OnFileNew38T6();
        Settle();
        ASSERT_EQ(TableBytes(), std::vector<BYTE>(ptimer::kOptionDataLen, 0));
    }
    // Picks a choice in the table as the user does, served to its end.
    void Pick(DWORD row, DWORD index) {
        ctl->OnOptionPicked(row, index);
        Settle();
    }
    std::vector<BYTE> TableBytes() {
        std::vector<BYTE> bytes(ptimer::kOptionDataLen, 0);
        ctl->Options().DataConversion(1, bytes);
        return bytes;
    }
    std::vector<BYTE> AutoBlock() const {
        return info.pbyAutocommand != nullptr
                   ? std::vector<BYTE>(info.pbyAutocommand, info.pbyAutocommand + info.dwAutocommandLen)
                   : std::vector<BYTE>();
    }
    std::vector<std::string> Violations() {
        auto lock = binding.Lock();
        return bus.Violations();
    }
    // How many times the writer was told to run a command.
    int CountCommand(BYTE code) {
        const std::vector<BYTE> codes = CommandCodes();
        return static_cast<int>(std::count(codes.begin(), codes.end(), code));
    }
    // The open-file dialog answers `path`.
    void OpenDialogAnswers(const std::string& path) {
        m_previousOpen =
            tessaro::SetOpenFileDialogHandler([path](const tessaro::OpenFileRequest&) { return path; });
    }
    std::string MessageLine() const {
        const auto it = view.texts.find(ptimer::IDC_PT_MESSAGE);
        return it != view.texts.end() ? it->second : std::string();
    }

    FakePTimerView view;
    std::unique_ptr<ptimer::C38T6> ctl;
    bool started = false;

private:
    tessaro::OpenFileDialogHandler m_previousOpen;
};

} // namespace tessaro::test
