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

namespace {

// "chip <tag>area=N size=N sum=0xNNNN blank=N", one line per area of the chip (blank:
// the bytes that hold the area's blank value), and for the lock words it keeps (the
// `chip` control's area 128) once it keeps a bit.
std::string ChipAreasText(const Chip& chip, const char* tag) {
    std::string out;
    char buf[160];
    const auto line = [&](int area, std::span<const BYTE> img) {
        const auto blank = std::count(img.begin(), img.end(), chip.BlankOf(static_cast<BYTE>(area)));
        std::snprintf(buf, sizeof(buf), "chip %sarea=%d size=%zu sum=0x%04X blank=%ld\n", tag, area,
                      img.size(), Sum16(img), static_cast<long>(blank));
        out += buf;
    };
    for (const auto& [area, img] : chip.areas)
        line(area, img);
    if (std::any_of(chip.lockMap.begin(), chip.lockMap.end(), [](BYTE b) { return b != 0; }))
        line(writer::kAreaLockMap, chip.lockMap);
    return out;
}

// The lock words the chip keeps, those with a bit set, as word:bits; "none" without.
std::string LockWordsText(const Chip& chip) {
    std::string out;
    char buf[32];
    for (std::size_t w = 0; w < writer::kLockWords; ++w) {
        if (chip.LockWord(w) == 0)
            continue;
        std::snprintf(buf, sizeof(buf), "%s%zu:%04X", out.empty() ? "" : ",", w, chip.LockWord(w));
        out += buf;
    }
    return out.empty() ? "none" : out;
}

} // namespace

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
    const DieState& master = Master();
    const DieState& slave = m_dies[static_cast<std::size_t>(Die::Slave)];
    out << ChipAreasText(master.chip, "");
    out << "ddf " << (master.ddf ? DescribeDeviceDescription(*master.ddf) : std::string("none")) << "\n";
    std::snprintf(buf, sizeof(buf), "chip id=0x%04X\n", ChipId());
    out << buf;
    // Where a host left the writer: an exchange still open, or a chip command still running.
    static constexpr const char* kStages[] = {"idle", "op-poll", "data", "sum-poll", "fw-data", "fw-status"};
    std::snprintf(buf, sizeof(buf), "exchange=%s running=0x%02X\n", kStages[static_cast<int>(m_ex.stage)],
                  m_running ? m_run.code : 0);
    out << buf;
    std::snprintf(buf, sizeof(buf), "chip locked=%d signature=%s\n", master.chip.locked ? 1 : 0,
                  SignatureValid() ? "valid" : "invalid");
    out << buf;
    out << "chip lockwords=" << LockWordsText(master.chip) << "\n";
    // The slave of a system-in-package IC, once the writer was given one or programmed one.
    if (slave.ddf || !slave.chip.areas.empty()) {
        out << ChipAreasText(slave.chip, "die=slave ");
        if (slave.ddf)
            out << "ddf die=slave " << DescribeDeviceDescription(*slave.ddf) << "\n";
        out << "chip die=slave locked=" << (slave.chip.locked ? 1 : 0) << "\n";
        out << "chip die=slave lockwords=" << LockWordsText(slave.chip) << "\n";
    }
    std::snprintf(buf, sizeof(buf),
                  "counters commands=%d acks=%d writes=%d reads=%d features=%d oppolls=%d sumpolls=%d "
                  "statuspolls=%d resets=%d shared=%d\n",
                  m_counters.commands, m_counters.acks, m_counters.writes, m_counters.reads,
                  m_counters.features, m_counters.opPolls, m_counters.sumPolls, m_counters.statusPolls,
                  m_counters.resets, m_counters.shared);
    out << buf;
    for (const auto& f : m_faults)
        out << "fault " << DescribeFault(f) << "\n";
    return out.str();
}

} // namespace sim
