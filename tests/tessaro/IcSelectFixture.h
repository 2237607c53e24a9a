// IC selection against the simulated writer: the package dialog scripted as the
// real one ends (its choice kept in the package statics), the converter's
// description edits and main-IC inits recorded on their way to the real converter,
// and the display-data blocks read back from the simulator's trace.
#pragma once

#include "DownloadFixture.h"

#include "tessaro/mainwindow/IcSelect.h"
#include "tessaro/settings/PackageChoice.h"
#include "writer/protocol/WriterProtocol.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tessaro::test {

// A field of the packed shared record, by value (the test macros take references).
template <class T> T Field(T value) {
    return value;
}

// Records the converter texts and IC inits of the main object and passes them on.
struct ConverterRecorder {
    static inline CMainUI::ModifyInfoFn realModify = nullptr;
    static inline CMainUI::InitialAreaInfoFn realInit = nullptr;
    static inline std::vector<std::string> texts;
    static inline std::vector<std::string> inits;
    static inline CMainUI::GetParamInfoFn realParam = nullptr;
    static inline std::vector<ULONG> trimSwitchNameSizes; // the name size of each "TRIMICSWITCH" read
    static inline std::vector<int> trimSwitchAnswers;     // what the converter answered each of them
    static int Param(char* name, ULONG size, ULONG* value, int* index, int mode) {
        const bool trimSwitch = mode == 0 && std::string(name) == "TRIMICSWITCH";
        const int answer = realParam(name, size, value, index, mode);
        if (trimSwitch) {
            trimSwitchNameSizes.push_back(size);
            trimSwitchAnswers.push_back(answer);
        }
        return answer;
    }
    static int Modify(std::string text, int area) {
        texts.push_back(text);
        return realModify(std::move(text), area);
    }
    static int Init(const char* name, ULONG mask, int show, int multi, const char* other) {
        inits.emplace_back(name != nullptr ? name : "");
        return realInit(name, mask, show, multi, other);
    }
    static void Bind(CMainUI& ui) {
        texts.clear();
        inits.clear();
        trimSwitchNameSizes.clear();
        trimSwitchAnswers.clear();
        realParam = ui.GetParamInfo;
        ui.GetParamInfo = &Param;
        realModify = ui.ModifyInfo;
        realInit = ui.InitialAreaInfo;
        ui.ModifyInfo = &Modify;
        ui.InitialAreaInfo = &Init;
    }
};

class IcSelectTest : public DownloadTest {
protected:
    void SetUp() override {
        DownloadTest::SetUp();
        // "Select IC and Process" saves into the system's temporary folder: one of
        // this test's own, so runs side by side never meet there.
        const std::filesystem::path tmp = std::filesystem::path(std::getenv("HOME")) / "tmp";
        std::filesystem::create_directories(tmp);
        m_tmpdir.Set("TMPDIR", tmp.string());
        CSelectPackDlg::ResetPackageMemory();
        ASSERT_EQ(app().Initlize(1, ""), 1);
        // The package dialog as its OK ends: the chosen row becomes the IC's default
        // package and the process-wide choice.
        m_previous = mainui::SetWriterDialogHandlers({
            .selectPackage =
                [this](mainui::PackageDialogState&) {
                    ++packageDialogs;
                    if (packageAnswer == IDOK) {
                        CSelectPackDlg::s_bSelPack = 1;
                        CSelectPackDlg::s_PackIndex = packageIndex;
                        CSelectPackDlg::s_strPackage = packageName;
                        if (info.pBody != nullptr) {
                            info.pBody->stPackList.dwDefault = static_cast<DWORD>(packageIndex);
                        }
                    }
                    return packageAnswer;
                },
            .firmwareUpdate = [](int, bool) { return 2; },
        });
    }
    void TearDown() override {
        if (main) {
            WaitIdle();
        }
        icselect::SetIcSelectDialog({});
        mainui::SetWriterDialogHandlers(std::move(m_previous));
        CSelectPackDlg::ResetPackageMemory();
        DownloadTest::TearDown();
    }

    // The writer of a type-5 gang writer at its standard firmware.
    static sim::WriterConfig GangWriter() {
        sim::WriterConfig config;
        config.pid = 0x8043;
        config.fw = 0x0008;
        config.fwId = 0x0008;
        return config;
    }
    // The main window with the writer connected as the poll connects it.
    CMainUI& Ready(sim::WriterConfig config = StandardWriter()) {
        AddWriter(config);
        info.dwCallerType = CALLER_TYPE_UI;
        CMainUI& ui = Window();
        Connect(ui);
        m_boxes.clear();
        ClearTrace();
        return ui;
    }
    // A selection as the window switching makes it, served to its end.
    unsigned Select(CMainUI& ui, const std::string& ic, int bRunOnThread = 1) {
        const unsigned r = ui.DownloadSelectICData(ic, bRunOnThread);
        WaitIdle();
        return r;
    }
    std::vector<int> UploadKinds() {
        auto lock = binding.Lock();
        return simtrace::TransferKinds(bus, writer::USB_CMD_UPLOAD);
    }
    // The data of every download of a kind, in order, with its sub-data type.
    struct Sent {
        BYTE subType;
        std::vector<BYTE> data;
    };
    std::vector<Sent> Downloads(BYTE kind) {
        auto lock = binding.Lock();
        std::vector<Sent> out;
        Sent* open = nullptr;
        DWORD want = 0;
        for (const auto& t : bus.Trace()) {
            const bool transfer =
                t.op == pindle::frame::Op::Cmd && t.out.size() >= 6 &&
                (t.out[0] == writer::USB_CMD_DOWNLOAD || t.out[0] == writer::USB_CMD_UPLOAD);
            if (transfer) {
                open = nullptr;
                if (t.out[0] == writer::USB_CMD_DOWNLOAD && t.out[1] == kind) {
                    want = quillon::Le24(&t.out[2]);
                    out.push_back({t.out[5], {}});
                    open = &out.back();
                }
            } else if (t.op == pindle::frame::Op::Write && open != nullptr) {
                const std::size_t take = std::min<std::size_t>(t.out.size(), want - open->data.size());
                open->data.insert(open->data.end(), t.out.begin(), t.out.begin() + static_cast<long>(take));
            }
        }
        return out;
    }
    // The window holds nothing, as every refused selection leaves it.
    void ExpectEmptyWindow(const CMainUI& ui) {
        EXPECT_EQ(ui.m_bHasFileOpened, 0);
        EXPECT_TRUE(app().m_strFileName.empty());
        EXPECT_EQ(Field(info.pBody), nullptr);
        EXPECT_EQ(Field(info.pbyDeviceDescription), nullptr);
        EXPECT_EQ(Field(info.FileBuf.pBufOfCod), nullptr);
    }

    int packageIndex = 0;
    std::string packageName;

private:
    mainui::WriterDialogHandlers m_previous;
    ScopedEnv m_tmpdir; // the next case starts with the TMPDIR this one found
};

} // namespace tessaro::test
