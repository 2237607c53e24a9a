// A writer's making and its presence on the bus: identity, plug state, resets.
#include "sim/writer/core/VirtualWriter.h"

#include "writer/protocol/LcdData.h"

#include <algorithm>
#include <string_view>

namespace sim {

using namespace writer;

VirtualWriter::VirtualWriter(WriterConfig config)
    : m_config(config), m_info(writerinfo::kSize, 0), m_adapter(smartadapter::kSize, 0xFF),
      m_flash(firmware::kFlashSize, 0xFF) {
    // The 20-byte ID ends in the 4-byte writer ID.
    std::copy(m_config.id.begin(), m_config.id.end(), m_info.begin() + writerinfo::kId);
    PutLe16(&m_adapter[smartadapter::kPackageWord], m_config.adapterWord);
    for (std::size_t i = 0; i < firmware::kImageStart; ++i) // the boot loader, never erased
        m_flash[i] = static_cast<BYTE>(i);
    SetSignatureFor(m_config.bootloader);
    m_bootloader = m_config.bootloader;
    Master().chip.areas[kAreaProgram].assign(m_config.chipSize, 0xFF);
    if (m_config.voiceSize)
        Master().chip.areas[kAreaVoice].assign(m_config.voiceSize, 0xFF);
    if (m_config.lcdVersion != 0) {
        const auto header = lcd::HeaderBlock(m_config.lcdVersion);
        m_lcdParts[lcd::kSubHeader].assign(header.begin(), header.end());
    }
}

bool VirtualWriter::Reconfigure(const common::KeyList& keys, std::vector<std::string>& errors) {
    WriterConfig c = m_config;
    const auto before = errors.size();
    ApplyWriterKeys(c, keys, errors);
    if (errors.size() != before)
        return false;
    m_config = c;
    std::copy(c.id.begin(), c.id.end(), m_info.begin() + writerinfo::kId);
    PutLe16(&m_adapter[smartadapter::kPackageWord], c.adapterWord);
    m_bootloader = c.bootloader;
    const auto names = [&keys](std::string_view key) {
        return std::any_of(keys.begin(), keys.end(), [key](const auto& kv) { return kv.first == key; });
    };
    if (names("bootloader"))
        SetSignatureFor(c.bootloader);
    // The chip in the socket keeps the sizes its description gave it unless a key names them.
    if (names("chip"))
        Master().chip.areas[kAreaProgram].resize(c.chipSize, 0xFF);
    if (names("voice") && c.voiceSize)
        Master().chip.areas[kAreaVoice].resize(c.voiceSize, 0xFF);
    return true;
}

// A writer held in its boot loader has no valid application to start; one that runs
// an application has its signature.
void VirtualWriter::SetSignatureFor(bool bootloader) {
    m_flash[firmware::kSignatureAddress] = bootloader ? 0xFF : firmware::kSignature0;
    m_flash[firmware::kSignatureAddress + 1] = bootloader ? 0xFF : firmware::kSignature1;
}

void VirtualWriter::Unplug(int replugAfterFrames) {
    m_plugged = false;
    ++m_epoch;
    m_replugIn = replugAfterFrames;
    m_ack.clear();
    Abort();
}

void VirtualWriter::Replug() {
    m_plugged = true;
    m_replugIn = -1;
}

void VirtualWriter::Tick() {
    if (!m_plugged && m_replugIn > 0 && --m_replugIn == 0)
        Replug();
}

void VirtualWriter::FrameFrom(std::uint64_t host) {
    // An exchange is open from its command until its last acknowledgement is read; a
    // frame of another host in between takes or spoils what the first one awaits.
    if (host != m_host && (m_ex.stage != Stage::Idle || !m_ack.empty()))
        ++m_counters.shared;
    m_host = host;
}

bool VirtualWriter::CountEnumeration() {
    if (!m_plugged)
        return false;
    if (m_absentEnums > 0) {
        --m_absentEnums;
        return false;
    }
    return true;
}

void VirtualWriter::Reset() {
    ++m_counters.resets;
    ++m_epoch;
    m_absentEnums = m_config.resetAbsent;
    for (auto& f : m_faults)
        if (f.kind == FaultKind::ResetAbsent && f.Trigger()) {
            m_absentEnums = static_cast<int>(f.absent);
            break;
        }
    m_initLeft = m_config.initPolls;
    m_bootloader = !SignatureValid();
    m_eraseStuck = false;
    m_restartAfterErase = false;
    if (!m_bootloader)
        StartApplication();
    m_ack.clear();
    Abort();
}

} // namespace sim
