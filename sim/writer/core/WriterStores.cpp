// The stores per data kind: what a download leaves, what an upload hands out, the ROM
// flag derived from them, and the replies of the get sub-commands.
#include "sim/writer/core/VirtualWriter.h"

#include "writer/protocol/AutoCommand.h"
#include "writer/protocol/DataKinds.h"

#include <algorithm>

namespace sim {

using namespace writer;

BYTE VirtualWriter::RomFlag() const {
    if (m_forcedRomFlag >= 0)
        return static_cast<BYTE>(m_forcedRomFlag);
    BYTE flag = 0;
    auto has = [&](BYTE k) { return m_stores.count(k) != 0; };
    if (has(DATA_TYPE_FILE) || has(DATA_TYPE_DATA))
        flag |= ROM_FLAG_ROM;
    if (has(DATA_TYPE_DEVICE_DESCRIPTION))
        flag |= ROM_FLAG_DEVICE_DESCRIPTION;
    if (has(DATA_TYPE_AUTO_COMMAND))
        flag |= ROM_FLAG_AUTO_COMMAND;
    if (has(DATA_TYPE_USER_SPECIFIED_DATA))
        flag |= ROM_FLAG_USER_SPECIFIED_DATA;
    if (has(DATA_TYPE_FILE_INFORMATION))
        flag |= ROM_FLAG_FILE_INFORMATION;
    return flag;
}

std::vector<BYTE> VirtualWriter::UploadContent(BYTE kind, std::size_t length) const {
    const std::vector<BYTE>* src = nullptr;
    if (kind == DATA_TYPE_WRITER_INFORMATION)
        src = &m_info;
    else if (kind == DATA_TYPE_SMART_ADAPTER_DATA)
        src = &m_adapter;
    else if ((kind == DATA_TYPE_FILE || kind == DATA_TYPE_DATA) && m_romKind >= 0)
        src = &m_stores.at(static_cast<BYTE>(m_romKind));
    else if (auto it = m_stores.find(kind); it != m_stores.end())
        src = &it->second;
    std::vector<BYTE> out(length, 0xFF);
    if (src)
        std::copy_n(src->begin(), std::min(length, src->size()), out.begin());
    return out;
}

void VirtualWriter::StoreDownload(BYTE kind, std::vector<BYTE> data) {
    if (kind == DATA_TYPE_WRITER_INFORMATION) {
        data.resize(writerinfo::kSize, 0);
        m_info = data;
    } else if (kind == DATA_TYPE_SMART_ADAPTER_DATA) {
        data.resize(smartadapter::kSize, 0xFF);
        m_adapter = data;
    }
    if (kind == DATA_TYPE_FILE || kind == DATA_TYPE_DATA || kind == DATA_TYPE_FILE_STAGE_B ||
        kind == DATA_TYPE_CLONE_MCU_ROM)
        m_romKind = kind;
    if (kind == DATA_TYPE_DEVICE_DESCRIPTION)
        TakeDeviceDescription(data);
    // The writer checks an auto-command block's sum over its first wAutoLens - 2
    // bytes, segments included, as it takes the block. (For the programmable
    // timer's block, byConfig bit 0x04 asks for the RC calibration; the simulator
    // carries it without acting on it.)
    if (kind == DATA_TYPE_AUTO_COMMAND)
        if (const auto block = ReadAutoCommand(data); block && !block->checksumOk)
            Violation("auto-command block with a wrong checksum");
    m_stores[kind] = std::move(data);
}

// The writer sizes the chip in its socket from the description's image records; one
// it cannot read is refused, and the chip keeps the sizes it had.
void VirtualWriter::TakeDeviceDescription(std::span<const BYTE> area) {
    std::string error;
    auto ddf = ReadDeviceDescription(area, error);
    if (!ddf) {
        Violation("device description refused: " + error);
        return;
    }
    m_ddf = std::move(ddf);
    auto size = [&](BYTE a, const std::optional<DdfImage>& img) {
        if (img)
            m_chip.areas[a].resize(img->size, 0xFF);
        else
            m_chip.areas.erase(a);
    };
    if (m_ddf->code)
        m_chip.areas[kAreaProgram].resize(m_ddf->code->size, 0xFF);
    size(kSimAreaOption, m_ddf->option);
    size(kSimAreaData, m_ddf->data);
    size(kAreaVoice, m_ddf->voice);
}

std::vector<BYTE> VirtualWriter::GetReply(const Block& b) const {
    std::vector<BYTE> r(kDataBlockSize, 0);
    switch (b[1]) {
    case GET_POWER:
        r[0] = m_power;
        break;
    case GET_IO:
        r[0] = m_io;
        break;
    case GET_I2C:
        r[0] = m_i2c;
        break;
    case GET_RAM: {
        const auto ram = ReadRam(b);
        for (std::size_t i = 0; i < std::min<std::size_t>(ram.length, kDataBlockSize); ++i)
            r[i] = m_ram[(ram.address + i) % m_ram.size()];
        break;
    }
    case GET_FLASH_ID:
        r[0] = m_config.flashId;
        break;
    default:
        break;
    }
    if (auto it = m_getReplies.find(b[1]); it != m_getReplies.end())
        std::copy_n(it->second.begin(), std::min(it->second.size(), r.size()), r.begin());
    return r;
}

} // namespace sim
