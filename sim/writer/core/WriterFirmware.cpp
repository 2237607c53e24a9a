// The writer's own firmware flash: device information, page erases, writes, reads and
// the signature that marks a complete firmware, with the restarts they cause.
#include "sim/writer/core/VirtualWriter.h"

#include <algorithm>

namespace sim {

using namespace writer;

bool VirtualWriter::SignatureValid() const {
    return m_flash[firmware::kSignatureAddress] == firmware::kSignature0 &&
           m_flash[firmware::kSignatureAddress + 1] == firmware::kSignature1;
}

void VirtualWriter::StartFirmware(const Block& b) {
    BYTE ackCode = InvertedAck(b[0]);
    bool refused = false;
    if (auto* f = Fire(FaultKind::FwAck, Poll::Fw)) {
        ackCode = static_cast<BYTE>(f->value >= 0 ? f->value : 0xCD); // not the inverted code
        refused = true;
    }
    m_ack.assign(kBlockSize, 0);
    m_ack[0] = ackCode;
    if (b[0] == USB_CMD_DEVICE_INFO) {
        PutLe16(&m_ack[devinfo::kFirmwareId], m_config.fwId);
        if (SignatureValid()) {
            m_ack[devinfo::kSignature] = m_flash[firmware::kSignatureAddress];
            m_ack[devinfo::kSignature + 1] = m_flash[firmware::kSignatureAddress + 1];
        }
        m_ex = {};
        return;
    }
    if (refused) {
        m_ex = {};
        return;
    }
    if (b[0] == USB_CMD_SIGNATURE) {
        BYTE s0 = b[1], s1 = b[2];
        if (Fire(FaultKind::BadSignature, Poll::Fw))
            s1 = static_cast<BYTE>(~s1);
        m_flash[firmware::kSignatureAddress] = s0;
        m_flash[firmware::kSignatureAddress + 1] = s1;
        m_ex.stage = Stage::FwStatus;
        m_ex.busyLeft = m_config.fwBusy;
        return;
    }
    const auto fw = ReadFirmware(b);
    m_ex.fwAddress = fw.address;
    m_ex.length = fw.length;
    m_ex.download = b[0] == USB_CMD_FW_WRITE;
    m_lastBlocks.clear();
    if (!m_ex.download) {
        for (std::size_t i = 0; i < m_ex.length; ++i)
            m_ex.buffer.push_back(m_flash[(m_ex.fwAddress + i) % m_flash.size()]);
        FireReadBack();
    }
    m_ex.stage = Stage::FwData;
    if (m_ex.length == 0)
        FinishData();
}

bool VirtualWriter::SetFeature(std::span<const BYTE> report) {
    ++m_counters.features;
    if (FireUsb(Call::Feature, 0))
        return false;
    if (report.size() != kFeatureSize || report[1] != USB_CMD_FW_PAGE_ERASE) {
        Violation("feature report " + common::ToHex(report));
        return false;
    }
    const DWORD page = report[2];
    if ((page + 1) * firmware::kPageSize > m_flash.size()) {
        Violation("erase of page " + std::to_string(page) + " beyond the flash");
        return false;
    }
    if (page * firmware::kPageSize < firmware::kImageStart) {
        Violation("erase of boot-loader page " + std::to_string(page));
        return false;
    }
    m_erasePage = static_cast<BYTE>(page);
    m_eraseStuck = FireEraseFail(page);
    if (m_eraseStuck) {
        m_restartAfterErase = false;
        return true; // the page keeps what it held
    }
    std::fill_n(m_flash.begin() + static_cast<long>(page * firmware::kPageSize), firmware::kPageSize, 0xFF);
    m_eraseLeft = m_config.eraseBusy;
    m_restartAfterErase = m_config.restart && page == firmware::kSignaturePage && !m_bootloader;
    return true;
}

bool VirtualWriter::GetFeature(std::span<const BYTE> request, std::vector<BYTE>& out) {
    ++m_counters.features;
    if (FireUsb(Call::Feature, 0))
        return false;
    out.assign(std::max<std::size_t>(request.size(), kFeatureSize), 0);
    out[1] = ACK_DONE;
    out[2] = m_erasePage;
    if (const auto busy = ArmedBusy(Poll::Erase))
        out[1] = *busy;
    else if (m_eraseStuck || OwnBusy(m_eraseLeft))
        out[1] = ACK_BUSY;
    out.resize(request.size());
    // An application whose signature page is gone restarts into the boot loader once the
    // erase is reported done.
    if (m_restartAfterErase && out[1] == ACK_DONE) {
        m_restartAfterErase = false;
        Reset();
    }
    return true;
}

bool VirtualWriter::FireEraseFail(DWORD page) {
    for (auto& f : m_faults)
        if (f.kind == FaultKind::EraseFail && (f.page < 0 || static_cast<DWORD>(f.page) == page) &&
            f.Trigger())
            return true;
    return false;
}

// The byte at the fault's flash address (the first one read when it names none) arrives
// XORed with its value (0xFF: inverted).
void VirtualWriter::FireReadBack() {
    for (auto& f : m_faults) {
        if (f.kind != FaultKind::ReadBack)
            continue;
        const DWORD at = f.addr >= 0 ? static_cast<DWORD>(f.addr) : m_ex.fwAddress;
        if (at < m_ex.fwAddress || at - m_ex.fwAddress >= m_ex.buffer.size() || !f.Trigger())
            continue;
        m_ex.buffer[at - m_ex.fwAddress] ^= static_cast<BYTE>(f.value >= 0 ? f.value : 0xFF);
        return;
    }
}

// An application starts: it reports the identifier and minor version its image carries
// (the scenario's hold while the image names none), and a writer told to come back as
// another model does so now.
void VirtualWriter::StartApplication() {
    const WORD id = Le16(&m_flash[firmware::kImageIdAddress]);
    if (id != firmware::kImageIdErased) {
        m_config.fw = id;
        m_config.fwId = id;
        m_config.minor = m_flash[firmware::kImageMinorAddress];
    }
    if (m_config.resetPid) {
        m_config.pid = m_config.resetPid;
        m_config.resetPid = 0;
    }
}

} // namespace sim
