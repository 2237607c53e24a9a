// The console command processor: one console command per call on the window-less
// main object, on the caller's thread, with its texts on standard output. Also the
// connection and the writer choice that every writer command starts with.
#include "common/ConsoleCommands.h"
#include "common/Finally.h"
#include "common/ShowMsgScope.h"
#include "platform/stop_signal.h"
#include "platform/unique_fd.h"
#include "tessaro/core/App.h"
#include "tessaro/mainwindow/CmdLineParams.h"
#include "tessaro/mainwindow/MainUI.h"
#include "tessaro/mainwindow/UploadBlocks.h"
#include "tessaro/resources/StringIds.h"
#include "writer/brisalt/Brisalt.h"

#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr BYTE kWriterInitialising = 0xFD;
constexpr DWORD kDeviceInfoLength = 8;

// The status a writer keeps is the end of its last command, which that command has
// reported: at the connection of a console command, or of an outside host's
// operation, it is no error of this one, and printing it would make a good command
// look failed. The operation layer reports a status whatever the caller asked for, so
// for this one request its report goes to a caller without a window. A command that
// meets the writer's fault fails on its own.
void AskStatusUnheard(CMainUI& ui) {
    _GLOBAL_INFO& info = *ui.m_pInfo;
    const DWORD caller = info.dwCallerType;
    if (caller != CALLER_TYPE_DOS_CMD && caller != CALLER_TYPE_WIN_APP) {
        ui.FunOperate(FUN_GET_WRITER_STATUS, 0xFF, 0, 0, 0, 0);
        return;
    }
    info.dwCallerType = CALLER_TYPE_UI;
    ui.SetMsgWnd(nullptr);
    ui.FunOperate(FUN_GET_WRITER_STATUS, 0xFF, 0, 0, 0, 0);
    const HWND host = ui.m_pApp->m_hExtWinAppHandle;
    ui.SetMsgWnd(host != nullptr ? host : ui.GetSafeHwnd());
    info.dwCallerType = caller;
}

// Holds back what the process writes to standard output while it lives: the
// operation layer writes a console command's texts there itself, as they come, and
// a step that failed is to be named before its causes. Lines() ends the hold and
// gives what was written; without a place to hold it in, the texts go out as ever.
class HeldStandardOutput {
public:
    HeldStandardOutput() {
        std::fflush(stdout);
        platform::UniqueFd held(::memfd_create("held-console-texts", MFD_CLOEXEC));
        platform::UniqueFd saved(held.Valid() ? ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0) : -1);
        if (saved.Valid() && ::dup2(held.Get(), STDOUT_FILENO) == STDOUT_FILENO) {
            m_held = std::move(held);
            m_saved = std::move(saved);
        }
    }
    ~HeldStandardOutput() { Release(); }
    HeldStandardOutput(const HeldStandardOutput&) = delete;
    HeldStandardOutput& operator=(const HeldStandardOutput&) = delete;

    std::vector<std::string> Lines() {
        Release();
        std::vector<std::string> lines;
        std::string line;
        char buffer[4096];
        off_t at = 0;
        for (ssize_t n; m_held.Valid() && (n = ::pread(m_held.Get(), buffer, sizeof buffer, at)) > 0;
             at += n) {
            for (const char c : std::string_view(buffer, static_cast<std::size_t>(n))) {
                if (c != '\n') {
                    line.push_back(c);
                } else if (!line.empty()) {
                    lines.push_back(std::exchange(line, {}));
                }
            }
        }
        if (!line.empty()) {
            lines.push_back(line);
        }
        m_held.Reset();
        return lines;
    }

private:
    void Release() {
        if (m_saved.Valid()) {
            std::fflush(stdout);
            ::dup2(m_saved.Get(), STDOUT_FILENO);
            m_saved.Reset();
        }
    }

    platform::UniqueFd m_held;
    platform::UniqueFd m_saved;
};

// What a console says after a step that failed with `result`: the texts held back
// while it ran (the writer's own texts name its code); for a writer that holds
// nothing to read, which the operation layer does not report, the upload's own
// text for it.
std::vector<std::string> FailureCauses(unsigned result, std::vector<std::string> held) {
    if (held.empty() && result == static_cast<unsigned>(FUN_DATA_NOT_IN_WRITER)) {
        held.emplace_back(mainui::upload::kErrNotStored);
    }
    return held;
}

} // namespace

void CMainUI::CmdPrint(const std::string& text) {
    m_pApp->ShowMsgByString(text, nullptr, "", 0, "", 1, 1);
}

DWORD CMainUI::DosCmdLineProcessor(DWORD command, const char* parameters, const char* extra) {
    if (m_pInfo == nullptr) {
        return 0;
    }
    if (command == consolecmd::CONSOLE_INIT) {
        const int result = m_pApp->Initlize(0, extra);
        return result != 0 ? 1 : 0;
    }
    // A download asked for before the console connects, and one whose writer the
    // console could not reach: it was asked for all the same. 1 once the operation layer
    // holds its start or mark: until then the console keeps its own.
    if (command == consolecmd::CONSOLE_DOWNLOAD_ASKED || command == consolecmd::CONSOLE_DOWNLOAD_UNREACHED) {
        m_pInfo->dwCallerType = CALLER_TYPE_DOS_CMD;
        const int writer = command == consolecmd::CONSOLE_DOWNLOAD_ASKED ? DOWNLOAD_WRITER_NOT_YET_KNOWN
                                                                         : DOWNLOAD_NO_WRITER_REACHED;
        return LoadCorrespondingDLL(1) && AskForDownload(writer) ? 1 : 0;
    }
    // Unknown codes end before any writer access.
    if (command > consolecmd::CONSOLE_PACKAGE_NAME) {
        return 0;
    }
    cmdline::ParamLine params(parameters);
    if (command == consolecmd::CONSOLE_PACKAGE_NAME) {
        return static_cast<DWORD>(CMDPackageName(params));
    }
    m_pInfo->dwCallerType = CALLER_TYPE_DOS_CMD;
    if (!LoadCorrespondingDLL(1)) {
        return 0;
    }
    if (command == consolecmd::CONSOLE_CHECKSUM && !params.Has('I')) {
        return CMDGetROMChecksum(params);
    }
    const bool download = command == consolecmd::CONSOLE_DOWNLOAD;
    // A download this command gives up ends with it: its marks stay, and the session's
    // next download is a new one, of its own moment.
    bool downloaded = false;
    const quillon::Finally withdraw([&] {
        if (download && !downloaded) {
            AskForDownload(DOWNLOAD_WITHDRAWN);
        }
    });
    // From its first exchange on, a download stands for every writer until it names its
    // own, and then for that one until it is sealed, whichever check refuses it.
    if (download) {
        AskForDownload(DOWNLOAD_WRITER_NOT_YET_KNOWN);
    }
    if (!CMDConnectWriter()) {
        if (download) {
            AskForDownload(DOWNLOAD_NO_WRITER_REACHED);
        }
        return 0;
    }
    if (command == consolecmd::CONSOLE_CONNECT) {
        return 1;
    }
    // The writer a refused download named (a number WriterSetting.ini gives a writer
    // not on line among them) is the one it was asked for.
    std::optional<int> named;
    if (download) {
        cmdline::ParamLine copy = params;
        named = cmdline::ParseWriterNumber(copy.Take('W'));
    }
    if (command != consolecmd::CONSOLE_TEST_WRITER && !CMDGetAndSelectWriter(params)) {
        if (download) {
            AskForDownload(named.value_or(DOWNLOAD_NO_WRITER_REACHED));
        }
        return 0;
    }
    if (download) {
        AskForDownload(0);
    }
    if (command != consolecmd::CONSOLE_TEST_WRITER && command != consolecmd::CONSOLE_DOWNLOAD &&
        command != consolecmd::CONSOLE_UPLOAD && command != consolecmd::CONSOLE_AUTO) {
        unsigned result = 0;
        std::vector<std::string> said;
        {
            // Quiet but for the failures, which are named after the step.
            quillon::ShowMsgScope errorsOnly(*m_pInfo, SHOW_MSG_ERRORS_ONLY);
            HeldStandardOutput held;
            result = UploadFileType();
            said = held.Lines();
        }
        if (result != 0) {
            // A run stopped by a signal started nothing: the stop is all there is to
            // say, and the console says it.
            if (platform::StopSignal() == 0) {
                CmdPrint("Get MCU type in writer failed !");
                for (const std::string& cause : FailureCauses(result, std::move(said))) {
                    CmdPrint(cause);
                }
            }
            return 0;
        }
        for (const std::string& line : said) {
            CmdPrint(line);
        }
    }
    switch (command) {
    case consolecmd::CONSOLE_TEST_WRITER:
        return static_cast<DWORD>(CMDTestWriter(params));
    case consolecmd::CONSOLE_DOWNLOAD: {
        const int result = CMDDownload(params);
        downloaded = result != 0;
        return static_cast<DWORD>(result);
    }
    case consolecmd::CONSOLE_UPLOAD:
        return static_cast<DWORD>(CMDUpload(params));
    case consolecmd::CONSOLE_READ:
        return static_cast<DWORD>(CMDRead(params));
    case consolecmd::CONSOLE_SET_WRITER:
        return static_cast<DWORD>(CMDSetWriter(params));
    case consolecmd::CONSOLE_AUTO:
        return static_cast<DWORD>(CMDAuto(params));
    case consolecmd::CONSOLE_WRITE_IC:
        return static_cast<DWORD>(CMDWriteIC(params));
    case consolecmd::CONSOLE_CHECKSUM:
        return static_cast<DWORD>(CMDReadIC(params));
    default: // erase, blank check, program, verify, lock
        return static_cast<DWORD>(
            CMDProgramming(params, static_cast<int>(command - consolecmd::CONSOLE_ERASE)));
    }
}

int CMainUI::CMDConnectWriter() {
    if (FunOperate == nullptr || m_pInfo == nullptr) {
        return 0;
    }
    {
        quillon::ShowMsgScope quiet(*m_pInfo);
        FunOperate(FUN_DISCONNECT_WRITER, 0xFF, 0, 0, 0, 0);
        m_pInfo->dwWriterType = static_cast<DWORD>(FunOperate(FUN_CONNECT_WRITER, 0xFF, 0, 0, 0, 0));
        FunOperate(FUN_ADJUST_WRITER, 0xFF, 0, 0, 0, 0);
        AskStatusUnheard(*this);
    }
    if (m_pInfo->byNoWriter != 0) {
        m_pApp->ShowMsgByID(IDS_UNABLE_TO_CONNECT, "Error", 1, "", 1, nullptr);
        return 0;
    }
    if (m_pInfo->wDeviceType == kWriterInitialising) {
        CmdPrint("Writer is under initialization, please try later !");
        return 0;
    }
    if (FunOperate(FUN_GET_WRITER_VERSION_EX, 0xFF, 0, 0, 0, 0) != 0) {
        CmdPrint("Get Writer Data Failed !");
        return 0;
    }
    if (m_pInfo->dwPurpose == writer::WRITER_PURPOSE_OTHER_USE) {
        CmdPrint("Not Supported Writer F/W !");
        return 0;
    }
    std::array<BYTE, kDeviceInfoLength> block{};
    m_pInfo->pbyTempBuf = block.data();
    m_pInfo->dwTempBufLen = kDeviceInfoLength;
    FunOperate(FUN_GET_DEVICE_INFO, 0xFF, 0, 0, 0, 0);
    m_pInfo->pbyTempBuf = nullptr;
    m_pInfo->dwTempBufLen = 0;
    m_dwCurrentFWVer = block[3] * 256u + block[2];
    m_bTrimLdoFirmware.store(block[3] == 3);
    return 1;
}

int CMainUI::CMDGetWriterNumber(cmdline::ParamLine& params, int& number) {
    const std::optional<std::string> typed = params.Take('W');
    const std::optional<int> parsed = cmdline::ParseWriterNumber(typed);
    if (!parsed) {
        CmdPrint("Invalid writer number ! (\"" + typed.value_or("") + "\" is no writer number: 1 to 8)");
        return 0;
    }
    const int online = FunOperate(FUN_GET_NUMBER_OF_WRITER, 0xFF, 0, 0, 0, 0);
    if (*parsed > online) {
        char text[96];
        std::snprintf(text, sizeof text, "Invalid writer number ! (On-Line Writer Numbers: 1~%d)", online);
        CmdPrint(text);
        return 0;
    }
    number = *parsed;
    return 1;
}

int CMainUI::CMDGetAndSelectWriter(cmdline::ParamLine& params) {
    int number = 1;
    if (!CMDGetWriterNumber(params, number)) {
        return 0;
    }
    if (FunOperate(FUN_SELECT_WRITER, 0xFF, number, 0, 0, 0) != 0) {
        CmdPrint("Select writer failed !");
        return 0;
    }
    return 1;
}
