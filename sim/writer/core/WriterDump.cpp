// The writer's state as text, for the control client's "state" request.
#include "sim/writer/core/VirtualWriter.h"

#include "common/ByteOrder.h"
#include "sim/common/Keys.h"
#include "writer/protocol/SecurityCode.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <sstream>

namespace sim {

using namespace writer;

std::string VirtualWriter::Dump() const {
    std::ostringstream out;
    char buf[160];
    std::snprintf(buf, sizeof(buf),
                  "pid=0x%04X id=%d.%d.%d.%d fw=0x%04X fwid=0x%04X minor=0x%02X plugged=%d bootloader=%d "
                  "restart=%d romflag=0x%02X\n",
                  m_config.pid, m_config.id[0], m_config.id[1], m_config.id[2], m_config.id[3], m_config.fw,
                  m_config.fwId, m_config.minor, m_plugged ? 1 : 0, m_bootloader ? 1 : 0,
                  m_config.restart ? 1 : 0, RomFlag());
    out << buf;
    for (const auto& [kind, data] : m_stores) {
        std::snprintf(buf, sizeof(buf), "store kind=%d length=%zu sum=0x%04X\n", kind, data.size(),
                      Sum16(data));
        out << buf;
    }
    for (const auto& [sub, part] : m_lcdParts) {
        std::snprintf(buf, sizeof(buf), "lcd sub=%d length=%zu sum=0x%04X\n", sub, part.size(), Sum16(part));
        out << buf;
        if (sub == kLcdSubSecurity && part.size() >= kLcdSecurityPassword + kPasswordBytes) {
            const auto fileCode = std::span<const BYTE>(part).subspan(kLcdSecurityFileCode, kFileCodeBytes);
            const auto password = std::span<const BYTE>(part).subspan(kLcdSecurityPassword, kPasswordBytes);
            out << "security limit=" << quillon::Le32(&part[kLcdSecurityBurnLimit])
                << " filecode=" << common::ToHex(fileCode, 0, "")
                << " password=" << common::ToHex(password, 0, "") << "\n";
        }
    }
    for (const auto& [area, img] : m_chip.areas) {
        const auto blank = std::count(img.begin(), img.end(), BYTE{0xFF});
        std::snprintf(buf, sizeof(buf), "chip area=%d size=%zu sum=0x%04X blank=%ld\n", area, img.size(),
                      Sum16(img), static_cast<long>(blank));
        out << buf;
    }
    // The lock words read as the lock map's area (the `chip` control's area 128) once
    // the chip keeps a bit.
    if (std::any_of(m_chip.lockMap.begin(), m_chip.lockMap.end(), [](BYTE b) { return b != 0; })) {
        const auto blank = std::count(m_chip.lockMap.begin(), m_chip.lockMap.end(), BYTE{0xFF});
        std::snprintf(buf, sizeof(buf), "chip area=%d size=%zu sum=0x%04X blank=%ld\n", writer::kAreaLockMap,
                      m_chip.lockMap.size(), Sum16(m_chip.lockMap), static_cast<long>(blank));
        out << buf;
    }
    out << "ddf " << (m_ddf ? DescribeDeviceDescription(*m_ddf) : std::string("none")) << "\n";
    std::snprintf(buf, sizeof(buf), "chip id=0x%04X\n", ChipId());
    out << buf;
    // Where a host left the writer: an exchange still open, or a chip command still running.
    static constexpr const char* kStages[] = {"idle", "op-poll", "data", "sum-poll", "fw-data", "fw-status"};
    std::snprintf(buf, sizeof(buf), "exchange=%s running=0x%02X\n", kStages[static_cast<int>(m_ex.stage)],
                  m_running ? m_run.code : 0);
    out << buf;
    std::snprintf(buf, sizeof(buf), "chip locked=%d signature=%s\n", m_chip.locked ? 1 : 0,
                  SignatureValid() ? "valid" : "invalid");
    out << buf;
    // The lock words the chip keeps, those with a bit set, as word:bits.
    out << "chip lockwords=";
    bool any = false;
    for (std::size_t w = 0; w < writer::kLockWords; ++w) {
        if (m_chip.LockWord(w) == 0)
            continue;
        std::snprintf(buf, sizeof(buf), "%s%zu:%04X", any ? "," : "", w, m_chip.LockWord(w));
        out << buf;
        any = true;
    }
    out << (any ? "\n" : "none\n");
    std::snprintf(buf, sizeof(buf),
                  "counters commands=%d acks=%d writes=%d reads=%d features=%d oppolls=%d sumpolls=%d "
                  "statuspolls=%d resets=%d\n",
                  m_counters.commands, m_counters.acks, m_counters.writes, m_counters.reads,
                  m_counters.features, m_counters.opPolls, m_counters.sumPolls, m_counters.statusPolls,
                  m_counters.resets);
    out << buf;
    for (const auto& f : m_faults)
        out << "fault " << DescribeFault(f) << "\n";
    return out.str();
}

} // namespace sim
