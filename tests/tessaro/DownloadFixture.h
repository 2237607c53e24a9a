// The main object against the simulated writer for the download, upload and
// firmware-check tests: the dialog and outside-program seams answered by the
// test, and the writer connected as the poll would connect it.
#pragma once

#include "mainwin_fixture.h"

#include "tessaro/core/WindowThread.h"
#include "tessaro/mainwindow/OutsideProgram.h"
#include "tessaro/mainwindow/WriterDialogs.h"
#include "writer/brisalt/Brisalt.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace tessaro::test {

class DownloadTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        m_previousDialogs = mainui::SetWriterDialogHandlers({
            .selectPackage =
                [this](mainui::PackageDialogState& state) {
                    ++packageDialogs;
                    state.strDefault = packageChoice.empty() ? state.strDefault : packageChoice;
                    return packageAnswer;
                },
            .firmwareUpdate =
                [this](int warningColor, bool updateNow) {
                    updateDialogs.push_back({warningColor, updateNow});
                    return updateAnswer;
                },
        });
        m_previousLauncher = mainui::SetOutsideProgramLauncher(
            [this](const std::string& program, const std::vector<std::string>& args) {
                launched.push_back({program, args});
                return mainui::OutsideProcess{.started = launchStarts, .error = {}, .wait = [] {}};
            });
    }
    void TearDown() override {
        if (main) {
            WaitIdle();
        }
        mainui::SetWriterDialogHandlers(std::move(m_previousDialogs));
        mainui::SetOutsideProgramLauncher(std::move(m_previousLauncher));
        MainWindowTest::TearDown();
    }

    // The writer type, firmware and minor version as the poll reads them, on a thread of
    // its own as the poll does: a test that runs a GUI loop on its thread never meets
    // the writer there.
    void Connect(CMainUI& ui) {
        std::thread poll;
        std::atomic<bool> polling{false};
        tessaro::RunWorkerServing(poll, polling, [&] {
            info.dwWriterType = static_cast<DWORD>(ui.FunOperate(FUN_CONNECT_WRITER, 0xFF, 0, 0, 0, 0));
            return ui.FunOperate(FUN_GET_WRITER_VERSION_EX, 0xFF, 0, 0, 0, 0);
        });
    }
    // The texts of the message boxes shown so far.
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> out;
        for (const BoxCall& box : m_boxes) {
            out.push_back(box.text);
        }
        return out;
    }
    std::vector<int> DownloadKinds() {
        auto lock = binding.Lock();
        return simtrace::TransferKinds(bus, 0x01);
    }
    std::string SimState() {
        auto lock = binding.Lock();
        bool ok = false;
        return bus.Control("state", ok);
    }

    struct Launch {
        std::string program;
        std::vector<std::string> args;
    };
    struct UpdateDialog {
        int warningColor;
        bool updateNow;
    };
    int packageAnswer = IDOK;
    std::string packageChoice;
    int packageDialogs = 0;
    int updateAnswer = 2;
    std::vector<UpdateDialog> updateDialogs;
    bool launchStarts = true;
    std::vector<Launch> launched;

private:
    mainui::WriterDialogHandlers m_previousDialogs;
    mainui::OutsideProgramLauncher m_previousLauncher;
};

} // namespace tessaro::test
