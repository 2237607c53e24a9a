// "Read locked IC's checksum" against the simulated writer through the real
// Brisalt, Pranvel and transport: the old firmware's download-read-upload path,
// the checksum-data upload of newer firmware and of the gang writer, the failures
// each path reports, and the dialog opened from the main window, which is the
// message window while it is open and gives that role back.
#include "DownloadFixture.h"

#include "../support/named_case.h"
#include "sim/common/Keys.h"
#include "tessaro/qtview/ReadLockDlg.h"
#include "tessaro/settings/ReadLock.h"
#include "tests/support/screenshot.h"
#include "writer/protocol/DataKinds.h"
#include "writer/protocol/WriterProtocol.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <tuple>

namespace tessaro::test {
namespace {

using quillon_test::PrintTo;
using readlock::CReadLock;
using readlock::ReadLockHost;
using Call = std::tuple<unsigned, int>;

// The option words programming leaves in a general-family IC (QZ20M8): checksum,
// verify code and identification code.
std::vector<BYTE> GeneralRecord(WORD checksum, WORD verify, std::vector<BYTE> code) {
    std::vector<BYTE> a(64, 0);
    CMainUI::WriteChecksumToOpt(a, checksum);
    CMainUI::WriteVerifyCodeToOpt(a, verify);
    CMainUI::SetIdentifyCode(a, code);
    return a;
}

class ReadLockSimTest : public DownloadTest {
protected:
    // QZ20M8 open in the main window and downloaded (the description the old path
    // sends again comes from there), then the writer given the keys and connected
    // again, the IC check told to take the detected IC as it is, and a chip whose
    // option area holds the record of checksum 0x1234, verify code 0xABCD and "XYZ".
    CMainUI& Open(const std::string& writerKeys) {
        AddWriter();
        if (app().m_pBodyMap == nullptr || app().m_pBodyMap->IsEmpty()) {
            EXPECT_EQ(app().Initlize(1, ""), 1);
        }
        info.dwCallerType = CALLER_TYPE_UI;
        CMainUI& ui = Window();
        Connect(ui);
        const std::string path = (platform::ProgramFolder() / "samples/QZ20M8.MTP").string();
        EXPECT_EQ(ui.OpenMainFile(path, "", 1, 0, 0), 1) << path;
        EXPECT_EQ(ui.OnMenuDownloadEx(), 1);
        WaitIdle();
        EXPECT_GT(DWORD{info.dwDeviceDescriptionLen}, 92u);
        // The poll stops before the writer changes: one under way would have connected
        // the writer as it was, and would keep that type over the connect below.
        ui.MyKillTimer();
        if (!writerKeys.empty()) {
            Control("set writer=1 " + writerKeys);
        }
        Connect(ui);
        // The poll that the connect's serving wait let run is over, and stays off: what
        // reaches the writer from here on is the dialog's.
        ui.MyKillTimer();
        view.checks[mainui::IDC_CHK_CHECK_ID] = 0;
        Control("chip writer=1 area=1 hex=" +
                sim::common::ToHex(GeneralRecord(0x1234, 0xABCD, {'X', 'Y', 'Z'}), 0, ""));
        m_boxes.clear();
        ClearTrace();
        return ui;
    }
    // The main window's host, with the calls the dialog makes of Brisalt recorded.
    ReadLockHost Host(CMainUI& ui) {
        ReadLockHost host = readlock::ReadLockHostFor(ui);
        host.funOperate = [this, inner = host.funOperate](unsigned cmd, int p1, int p2, int p3, int p4,
                                                          int p5) {
            calls.emplace_back(cmd, p1);
            return inner(cmd, p1, p2, p3, p4, p5);
        };
        return host;
    }
    // The transfers that reached the writer: (command, kind, length).
    std::vector<std::tuple<int, int, DWORD>> Transfers() {
        auto lock = binding.Lock();
        std::vector<std::tuple<int, int, DWORD>> out;
        for (const auto& c : simtrace::Commands(bus)) {
            if (c.size() == writer::kBlockSize &&
                (c[0] == writer::USB_CMD_DOWNLOAD || c[0] == writer::USB_CMD_UPLOAD)) {
                out.emplace_back(c[0], c[1], writer::Le24(&c[2]));
            }
        }
        return out;
    }
    bool Sent(BYTE code) {
        const std::vector<BYTE> codes = CommandCodes();
        return std::find(codes.begin(), codes.end(), code) != codes.end();
    }
    std::vector<Call> calls;
};

struct PathCase {
    const char* name;
    const char* writer; // writer keys
    const char* setup;  // control requests before the read, ';' between them
    DWORD sizeOfOpt;    // 0: the IC's own
    bool readAll;       // the whole chip was read
    std::vector<Call> wantCalls;
    DWORD wantChecksumLength; // the length the checksum-data upload asked for; 0: none
    const char* wantStatus;
    const char* wantChecksum;
};

const std::vector<Call> kOldPath = {Call{FUN_DOWNLOAD, DATA_TYPE_DOWNLOAD_ALL}, Call{FUN_READ, 0xFF},
                                    Call{FUN_UPLOAD, DATA_TYPE_ROM_SEQUENCE}};
const std::vector<Call> kNewPath = {Call{FUN_UPLOAD, DATA_TYPE_CHECKSUM_DATA}};

class ReadLockPaths : public ReadLockSimTest, public testing::WithParamInterface<PathCase> {};

TEST_P(ReadLockPaths, ReachTheWriterAsItsFirmwareAllows) {
    const PathCase& c = GetParam();
    CMainUI& ui = Open(c.writer);
    std::string setup = c.setup;
    for (std::size_t at; !setup.empty(); setup = at == std::string::npos ? "" : setup.substr(at + 1)) {
        at = setup.find(';');
        Control(setup.substr(0, at));
    }
    const std::vector<BYTE> descBefore(info.pbyDeviceDescription,
                                       info.pbyDeviceDescription + info.dwDeviceDescriptionLen);
    const BYTE* const image = info.pbyROMData;
    const DWORD imageLen = info.dwROMDataLen;
    CReadLock dlg;
    ReadLockHost host = Host(ui);
    if (c.sizeOfOpt != 0) {
        host.nSizeOfOpt = c.sizeOfOpt;
    }
    dlg.OnRead(host);

    EXPECT_EQ(calls, c.wantCalls);
    EXPECT_EQ(Sent(writer::USB_CMD_READ_ALL), c.readAll);
    DWORD checksumLength = 0;
    for (const auto& [cmd, kind, length] : Transfers()) {
        if (cmd == writer::USB_CMD_UPLOAD && kind == writer::DATA_TYPE_CHECKSUM_DATA) {
            checksumLength = length;
        }
    }
    EXPECT_EQ(checksumLength, c.wantChecksumLength);
    EXPECT_EQ(dlg.m_view.status, c.wantStatus);
    EXPECT_EQ(dlg.m_view.checksum, c.wantChecksum);
    if (*c.wantChecksum) {
        EXPECT_EQ(dlg.m_view.verify, "ABCDH");
        EXPECT_EQ(dlg.m_view.ident, "XYZ");
    }
    EXPECT_TRUE(dlg.m_view.readEnabled);
    EXPECT_TRUE(dlg.m_view.exitEnabled);
    EXPECT_EQ(dlg.m_bRead, 1);
    // The description the main window keeps is the one it had, byte 92 too.
    EXPECT_EQ(
        std::vector<BYTE>(info.pbyDeviceDescription, info.pbyDeviceDescription + info.dwDeviceDescriptionLen),
        descBefore);
    EXPECT_TRUE(m_boxes.empty());
    if (c.wantCalls == kNewPath) {
        // The checksum upload borrowed the record's image fields: the main window's image is back.
        EXPECT_TRUE(info.pbyROMData == image);
        EXPECT_TRUE(info.dwROMDataLen == imageLen);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Writers, ReadLockPaths,
    testing::Values(
        PathCase{"Fw010DReadsTheWholeChip", "fw=0x010D", "", 0, true, kOldPath, 0, "", "1234H"},
        PathCase{"Fw010EUploadsFromTheLockedChip", "fw=0x010E", "lock writer=1 value=1", 0, false, kNewPath,
                 64, "", "1234H"},
        PathCase{"GangWriterAlwaysUploads", "pid=0x8043 fw=0x0100", "", 0, false, kNewPath, 64, "", "1234H"},
        PathCase{"TwoHundredOptionWordsGet400Bytes", "fw=0x012D", "", 200, false, kNewPath, 400, "", "1234H"},
        PathCase{"OldPathOnALockedChipIsAReadError",
                 "fw=0x010D",
                 "lock writer=1 value=1",
                 0,
                 true,
                 {Call{FUN_DOWNLOAD, DATA_TYPE_DOWNLOAD_ALL}, Call{FUN_READ, 0xFF}},
                 0,
                 "Read error!",
                 ""},
        PathCase{"OldPathFailedDownload",
                 "fw=0x010D",
                 "fault writer=1 kind=usb-fail call=cmd cmd=0x01 count=forever",
                 0,
                 false,
                 {Call{FUN_DOWNLOAD, DATA_TYPE_DOWNLOAD_ALL}},
                 0,
                 "Read error!",
                 ""},
        // The upload of what the Read brought in fails (the download's own read of the
        // writer's file information before its seal goes through).
        PathCase{"OldPathFailedUpload", "fw=0x010D",
                 "fault writer=1 kind=usb-fail call=cmd cmd=0x82 datakind=0 count=forever", 0, true,
                 kOldPath, 0, "Read error!", ""},
        PathCase{"NewPathFailedUploadShowsNothing", "fw=0x010E",
                 "fault writer=1 kind=usb-fail call=cmd cmd=0x82 count=forever", 0, false, kNewPath, 64, "",
                 ""},
        PathCase{"RefusedIcHasNoChecksum",
                 "fw=0x012D",
                 "fault writer=1 kind=usb-fail call=cmd cmd=0x83 count=forever",
                 0,
                 false,
                 {},
                 0,
                 "No checksum!",
                 ""}),
    [](const auto& row) { return std::string(row.param.name); });

// The old path's whole-chip read goes with bit 4 of the description's byte 92 clear.
TEST_F(ReadLockSimTest, OldPathDownloadsTheDescriptionWithTheReadBitClear) {
    CMainUI& ui = Open("fw=0x010D");
    ASSERT_GT(DWORD{info.dwDeviceDescriptionLen}, 92u);
    info.pbyDeviceDescription[92] |= 0x10;
    CReadLock dlg;
    ReadLockHost host = Host(ui);
    dlg.OnRead(host);
    EXPECT_EQ(info.pbyDeviceDescription[92] & 0x10, 0x10);
    bool ok = false;
    std::string stored;
    {
        auto lock = binding.Lock();
        stored = bus.Control("store writer=1 kind=4", ok);
    }
    ASSERT_TRUE(ok) << stored;
    ASSERT_GT(stored.size(), 2u * 93);
    EXPECT_EQ(std::stoul(stored.substr(2 * 92, 2), nullptr, 16) & 0x10, 0u);
}

// A writer of type 1 (the Ostrel plus, product 0x8007), or of type 0 through the writer seam.
class ReadLockOldWriters : public ReadLockSimTest, public testing::WithParamInterface<DWORD> {};

TEST_P(ReadLockOldWriters, GetMessage202AndNothingIsRead) {
    CMainUI& ui = Open(GetParam() == 1 ? "pid=0x8007" : "");
    info.dwWriterType = GetParam();
    CReadLock dlg;
    ReadLockHost host = Host(ui);
    dlg.OnRead(host);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].caption, "Error");
    EXPECT_NE(m_boxes[0].text.find("only for Kestrane Firmware V0109"), std::string::npos) << m_boxes[0].text;
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(CommandCodes().empty());
    EXPECT_EQ(dlg.m_bRead, 0);
    EXPECT_TRUE(dlg.m_view.readEnabled);
}

INSTANTIATE_TEST_SUITE_P(Types, ReadLockOldWriters, testing::Values(DWORD{0}, DWORD{1}),
                         [](const auto& row) { return "Type" + std::to_string(row.param); });

// From the main window's menu through the Qt dialog: Read on a locked chip shows its
// record; while open the dialog is the message window, afterwards the main window,
// whose writer state is cleared after the read.
TEST_F(ReadLockSimTest, Screenshot_MenuReadOfALockedChip) {
    CMainUI& ui = Open("fw=0x012D");
    Control("lock writer=1 value=1");
    const mainui::IdentifyDialogHandlers previous = qtview::InstallReadLockDialog(app(), ui);
    app().m_dwSWState = 1;
    struct Seen {
        bool opened = false;
        bool messageWindowWasDialog = false;
        std::string checksum, verify, ident, status;
    } seen;
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<qtview::CReadLockView*>(QApplication::activeModalWidget());
        if (dlg == nullptr) {
            return;
        }
        seen.opened = true;
        seen.messageWindowWasDialog = app().m_pwndControl == dlg;
        dlg->Ctl<QPushButton>(readlock::IDC_READ)->click();
        seen.checksum = dlg->GetDlgItemText(readlock::IDC_CHECKSUM);
        seen.verify = dlg->GetDlgItemText(readlock::IDC_VERIFY);
        seen.ident = dlg->GetDlgItemText(readlock::IDC_IDENT);
        seen.status = dlg->GetDlgItemText(readlock::IDC_STATUS);
        QApplication::processEvents();
        quillon_test::SaveScreenshot(*dlg, "read-lock.png");
        dlg->Ctl<QPushButton>(readlock::IDC_EXIT)->click();
    });
    ui.OnReadChecksum();
    mainui::SetIdentifyDialogHandlers(previous);

    ASSERT_TRUE(seen.opened);
    EXPECT_TRUE(seen.messageWindowWasDialog);
    EXPECT_EQ(seen.checksum, "1234H");
    EXPECT_EQ(seen.verify, "ABCDH");
    EXPECT_EQ(seen.ident, "XYZ");
    EXPECT_EQ(seen.status, "");
    EXPECT_EQ(app().m_pwndControl, static_cast<CUiWindow*>(&ui));
    EXPECT_EQ(app().m_dwSWState, 0u);
    EXPECT_TRUE(std::filesystem::exists(quillon_test::ScreenshotPath("read-lock.png")));
}

} // namespace
} // namespace tessaro::test
