// The armed faults: which one fires for a transport call or a poll, and the record
// of protocol violations the host committed.
#include "sim/writer/core/VirtualWriter.h"

namespace sim {

using namespace writer;

// Finds the command a transport call belongs to. It then fires the first UsbFail or Unplug fault
// whose call, block, command and data-kind filters all match and whose Trigger passes. Code and
// kind stay -1 when unknown, so any fault naming a command or kind is skipped then.
bool VirtualWriter::FireUsb(Call call, int blockIndex, std::span<const BYTE> incoming) {
    // The command a call belongs to: the one arriving, or the open exchange's.
    int code = -1, kind = -1;
    if (call == Call::Cmd && incoming.size() >= 2) {
        code = incoming[0];
        if (code == USB_CMD_DOWNLOAD || code == USB_CMD_UPLOAD)
            kind = incoming[1];
    } else if (m_ex.stage != Stage::Idle) {
        code = m_ex.cmd[0];
        if (code == USB_CMD_DOWNLOAD || code == USB_CMD_UPLOAD)
            kind = m_ex.kind;
    }
    for (auto& f : m_faults) {
        if (f.kind != FaultKind::UsbFail && f.kind != FaultKind::Unplug)
            continue;
        if (f.call != Call::Any && f.call != call)
            continue;
        // A fault block of 0 matches every block.
        if (f.block && f.block != blockIndex)
            continue;
        if (f.cmd >= 0 && f.cmd != code)
            continue;
        if (f.dataKind >= 0 && f.dataKind != kind)
            continue;
        // Trigger is consulted only after all filters have matched.
        if (!f.Trigger())
            continue;
        // An Unplug fault also unplugs the writer before reporting failure.
        if (f.kind == FaultKind::Unplug)
            Unplug(f.replug);
        return true;
    }
    return false;
}

// Ignores the call. The first fault of the kind whose Trigger passes fires.
bool VirtualWriter::FireBus(FaultKind kind, Call) {
    for (auto& f : m_faults)
        if (f.kind == kind && f.Trigger())
            return true;
    return false;
}

Fault* VirtualWriter::Fire(FaultKind kind, Poll poll) {
    for (auto& f : m_faults) {
        if (f.kind != kind)
            continue;
        // Only Busy and Code faults are tied to a poll.
        if ((kind == FaultKind::Busy || kind == FaultKind::Code) && f.poll != poll)
            continue;
        // While a run is active, its code is compared instead of the open exchange's command.
        if (f.cmd >= 0 && f.cmd != (m_running ? m_run.code : m_ex.cmd[0]))
            continue;
        if (f.dataKind >= 0 && f.dataKind != m_ex.kind)
            continue;
        if (f.Trigger())
            return &f;
    }
    return nullptr;
}

std::optional<BYTE> VirtualWriter::ArmedBusy(Poll poll) {
    if (auto* f = Fire(FaultKind::Busy, poll))
        return f->value >= 0 ? static_cast<BYTE>(f->value) : ACK_BUSY;
    return std::nullopt;
}

void VirtualWriter::Violation(const std::string& what) {
    m_violations.push_back(what);
}

} // namespace sim
