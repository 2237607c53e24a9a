// Bringing a writer back to idle when the connection finds it in the middle of
// something: a host that was killed during a transfer leaves the writer inside
// the transfer's data phase, where it takes no status request, and one killed
// during a chip operation leaves the operation running. Either would make every
// later run fail until the writer is unplugged, so the connection ends them with
// the command set's own means before it reports the writer.
#include "writer/brisalt/core/FunOperate.h"

#include "writer/brisalt/core/ErrorTexts.h"

#include "platform/clock.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

using namespace writer;

// A running operation is waited out while its status block keeps changing; one
// that shows the same block this long is stuck, and left to the caller's texts.
constexpr std::uint64_t kStillLimitMs = 2000;
// A job of an earlier host may keep the writer busy for minutes: past this wait the
// user is told that the writer is busy, whatever texts the connection shows otherwise,
// rather than left in front of a connection that says nothing.
constexpr std::uint64_t kBusyNoticeMs = 500;
// A writer restarting after the reset request misses enumerations for a while.
constexpr std::uint64_t kRestartLimitMs = 3000;
constexpr DWORD kRestartPauseMs = 20;

} // namespace

// The writer's status once no command of its own runs any more; false when it takes
// no status request at all.
bool CFunOperate::WaitOutOperation(StatusBlock& status) {
    std::memset(status, 0, sizeof status);
    if (m_oUsbCommand.GetWriterStatus(status) != 0)
        return false;
    StatusBlock last;
    std::memcpy(last, status, sizeof last);
    const std::uint64_t start = GetTickCount64();
    std::uint64_t changedAt = start;
    bool told = false;
    while (status[status::kCode] == WRITER_BUSY || status[status::kCode] == WRITER_INITIALISING) {
        if (GetTickCount64() - changedAt >= kStillLimitMs)
            break;
        if (!told && status[status::kCode] == WRITER_BUSY && GetTickCount64() - start >= kBusyNoticeMs) {
            SendText(WriterErrorText(WRITER_BUSY));
            told = true;
        }
        Sleep(1);
        if (m_oUsbCommand.GetWriterStatus(status) != 0)
            return false;
        if (std::memcmp(last, status, sizeof last) != 0) {
            std::memcpy(last, status, sizeof last);
            changedAt = GetTickCount64();
        }
    }
    return true;
}

// The current writer, left idle where the command set allows it. The result says
// whether it still needs the reset request.
bool CFunOperate::SettleWriter() {
    StatusBlock status;
    if (WaitOutOperation(status))
        return true;
    // No status request taken: either a data phase a vanished host left open, which
    // any new command gives up, or a boot loader, which answers the firmware
    // commands only. The device-information request is both such a command and one
    // the boot loader answers.
    BYTE info[8] = {};
    if (m_oUsbCommand.GetDeviceInfo(info) != 0)
        return false;
    WaitOutOperation(status); // a boot loader still refuses: the firmware road deals with it
    return true;
}

// The writer a command was given up on: what it still runs is waited out. The transport
// refuses a writer that let a request run out of time until it is opened again, so a
// writer that takes no status request is connected again, and taken again only when a
// writer of the same ID is on the bus. Another writer in its place is not this one: the
// connection is left closed, for the front end to find and announce whatever writer is
// there now.
void CFunOperate::SettleGivenUpWriter() {
    StatusBlock status;
    if (WaitOutOperation(status))
        return;
    const std::string id = m_oUsbCommand.WriterId(0);
    const int model = m_oUsbCommand.ConnectToWriter();
    if (model == WRITER_MODEL_NONE)
        return;
    RecoverWriters(model);
    const int count = m_oUsbCommand.GetNumberOfWriter();
    for (int number = 1; number <= count && !id.empty(); ++number)
        if (m_oUsbCommand.WriterId(number) == id) {
            m_oUsbCommand.SelectWriter(number);
            return;
        }
    m_oUsbCommand.DisConnectWriter();
}

// Every writer found, settled; a writer that takes no command at all gets the reset
// request, and the connection is made again once the writers are back. The model
// code of the connection.
int CFunOperate::RecoverWriters(int model) {
    const int count = m_oUsbCommand.GetNumberOfWriter();
    bool reset = false;
    for (int number = 1; number <= count; ++number) {
        if (m_oUsbCommand.SelectWriter(number) != 0)
            continue;
        if (!SettleWriter()) {
            m_oUsbCommand.ResetWriter();
            reset = true;
        }
    }
    if (!reset) {
        m_oUsbCommand.SelectWriter(1);
        return model;
    }
    m_oUsbCommand.DisConnectWriter();
    const std::uint64_t start = GetTickCount64();
    for (;;) {
        model = m_oUsbCommand.ConnectToWriter();
        if (model != WRITER_MODEL_NONE || GetTickCount64() - start >= kRestartLimitMs)
            break;
        Sleep(kRestartPauseMs);
    }
    if (model != WRITER_MODEL_NONE) {
        StatusBlock status;
        WaitOutOperation(status); // the restart's initialising answers
    }
    return model;
}
