// Texts, progress and events for the caller, and the writer error report.
#include "writer/brisalt/core/ErrorTexts.h"
#include "writer/brisalt/core/FunOperate.h"

#include "common/ShowMsgScope.h"
#include "platform/winmsg.h"

#include <algorithm>
#include <cstring>
#include <vector>

void CFunOperate::SendText(const std::string& text) {
    if (m_pInfo->dwCallerType == CALLER_TYPE_DOS_CMD) {
        // On a terminal both streams share the screen: the progress line ends first.
        EndConsoleProgress();
        const std::string line = ConsoleText(text) + "\n";
        std::fwrite(line.data(), 1, line.size(), m_console);
        std::fflush(m_console);
        return;
    }
    if (m_hMsgWnd)
        SendMessage(m_hMsgWnd, WM_FUN_MESSAGE, FUN_MSG_TEXT, reinterpret_cast<LPARAM>(text.c_str()));
}

void CFunOperate::SendRange(int low, int high) {
    if (m_pInfo->dwCallerType == CALLER_TYPE_DOS_CMD) {
        m_progressRange = {low, high};
        return;
    }
    if (!m_hMsgWnd)
        return;
    int range[2] = {low, high};
    SendMessage(m_hMsgWnd, WM_FUN_MESSAGE, FUN_MSG_RANGE, reinterpret_cast<LPARAM>(range));
}

void CFunOperate::SendPos(int pos) {
    if (m_pInfo->dwCallerType == CALLER_TYPE_DOS_CMD) {
        ConsoleProgress(pos);
        return;
    }
    if (m_hMsgWnd)
        SendMessage(m_hMsgWnd, WM_FUN_MESSAGE, FUN_MSG_POS, static_cast<LPARAM>(pos));
}

// The console caller has no bar: progress goes to the error stream, so that the
// texts on standard output stay the same whether anyone watches or not. One line
// is rewritten in place while a position moves and ended when it falls back to 0
// (the end of every operation and transfer).
void CFunOperate::ConsoleProgress(int pos) {
    const auto [low, high] = m_progressRange;
    if (pos <= low) {
        EndConsoleProgress();
        return;
    }
    const int span = high > low ? high - low : 100;
    const int percent = std::clamp((pos - low) * 100 / span, 0, 100);
    if (percent == m_progressShown)
        return;
    m_progressShown = percent;
    std::fprintf(m_progress, "\r%3d%%", percent);
    std::fflush(m_progress);
}

// The writer's word that the command is done is the end of the console's progress,
// wherever the last position it reported lay.
void CFunOperate::ConsoleCompletion() {
    if (m_pInfo->dwCallerType == CALLER_TYPE_DOS_CMD)
        ConsoleProgress(m_progressRange.second);
}

void CFunOperate::EndConsoleProgress() {
    if (m_progressShown >= 0)
        std::fputc('\n', m_progress);
    m_progressShown = -1;
    std::fflush(m_progress);
}

void CFunOperate::SendEvent(int code) {
    if (m_hMsgWnd)
        SendMessage(m_hMsgWnd, WM_FUN_MESSAGE, FUN_MSG_EVENT, static_cast<LPARAM>(code));
}

// Text 56 names the adapter word that the Pellick reports; reading it means an
// upload of the adapter data, done silently and at most one level deep.
std::string CFunOperate::PellickText() {
    m_bFormattingPellick = true;
    std::vector<BYTE> block(64, 0);
    m_pInfo->pbySmartAdapter = block.data();
    m_pInfo->dwSmartAdapterLen = static_cast<DWORD>(block.size());

    unsigned value = 0xFFFF;
    {
        quillon::ShowMsgScope quiet(*m_pInfo);
        if (Upload(DATA_TYPE_SMART_ADAPTER_DATA, 0, 0) == 0)
            value = block[46] | (block[47] << 8);
        StatusBlock status{};
        if (m_oUsbCommand.GetWriterStatus(status) != 0 || status[0] != 0)
            value = 0xFFFF;
    }

    // The block lives only for this report: leave no length behind a null pointer.
    m_pInfo->pbySmartAdapter = nullptr;
    m_pInfo->dwSmartAdapterLen = 0;
    m_bFormattingPellick = false;

    char text[128];
    std::snprintf(text, sizeof text, "The selected IC package is not matched to the Pellick($$$%04X$$$0000H)",
                  value);
    return text;
}

void CFunOperate::ErrorReport(int code, const StatusBlock* status) {
    std::string text;
    if (code == writer::WRITER_ERROR_PACKAGE && m_pInfo->byNoWriter == 0 && !m_bFormattingPellick) {
        text = PellickText();
    } else if (code == writer::WRITER_INITIALISING) {
        // A command met the start-up state: it failed, which the table's progress-like
        // text would not say.
        text = kStillStartingText;
    } else if (code == writer::WRITER_NO_ANSWER && m_oUsbCommand.LastUsbFailureWasImmediate()) {
        // Nothing timed out: the writer refused the exchange or left the bus.
        text = kUsbFailedText;
    } else {
        text = WriterErrorText(static_cast<unsigned>(code));
        if (const auto field = text.find("%04X"); field != std::string::npos)
            text.replace(field, 4, "FFFF");
    }
    if (status)
        text = WithFailingPlace(std::move(text), *status);
    SendText(text);
    if (code == writer::WRITER_ERROR_USER_DATA)
        SendEvent(2);
    else if (code == writer::WRITER_ERROR_LOCKED)
        SendEvent(21);
}

void CFunOperate::CopyToDebugMonitor(const Transfer& t) {
    // The monitor is a dialog window: another kind of window of that title is not it.
    HWND monitor = FindWindow("#32770", "DebugMonitor");
    if (!monitor)
        return;
    std::vector<BYTE> copy(static_cast<std::size_t>(t.length) + 16, 0);
    if (t.data && t.length)
        std::memcpy(copy.data(), t.data, t.length);
    COPYDATASTRUCT cds{t.kind, t.length + 1, copy.data()};
    SendMessage(monitor, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
}
