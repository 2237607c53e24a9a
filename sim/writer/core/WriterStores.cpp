// The stores per data kind: what a download leaves, what an upload hands out, the ROM
// flag derived from them, and the replies of the get sub-commands.
#include "sim/writer/core/VirtualWriter.h"

#include "writer/protocol/AutoCommand.h"
#include "writer/protocol/DataKinds.h"
#include "writer/protocol/UserData.h"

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

// A scenario's device type stands for a chip of its own; otherwise the chip in the
// socket is the IC the writer was prepared for.
WORD VirtualWriter::ChipId() const {
    if (m_config.devType)
        return *m_config.devType;
    return m_ddf ? m_ddf->oid : kDefaultDevType;
}

std::vector<BYTE> VirtualWriter::UploadContent(BYTE kind, std::size_t length) const {
    const std::vector<BYTE>* src = nullptr;
    if (kind == DATA_TYPE_WRITER_INFORMATION)
        src = &m_info;
    else if (kind == DATA_TYPE_SMART_ADAPTER_DATA)
        src = &m_adapter;
    else if (kind == DATA_TYPE_CURRENT_USER_SPECIFIED_DATA && !m_stores.count(kind) &&
             m_stores.count(DATA_TYPE_USER_SPECIFIED_DATA))
        return NextUserData(length); // unless a scenario or a test loaded the next values
    else if ((kind == DATA_TYPE_FILE || kind == DATA_TYPE_DATA) && m_romKind >= 0)
        src = &m_stores.at(static_cast<BYTE>(m_romKind));
    else if (auto it = m_stores.find(kind); it != m_stores.end())
        src = &it->second;
    // The checksum record that programming left in the option area: the writer reads it
    // from the chip, even a locked one, unless a scenario or a test loaded one.
    else if (auto opt = m_chip.areas.find(kSimAreaOption);
             kind == DATA_TYPE_CHECKSUM_DATA && opt != m_chip.areas.end())
        src = &opt->second;
    std::vector<BYTE> out(length, 0xFF);
    if (src)
        std::copy_n(src->begin(), std::min(length, src->size()), out.begin());
    return out;
}

// The value each record of the stored user-specified data gives the next chip: a
// counter's start, an expression's start value N, the first of a preloaded list,
// and 0 for an area sum (known only once a chip is read). The writer does not
// count chips here, so the next values stay the first ones.
std::vector<BYTE> VirtualWriter::NextUserData(std::size_t length) const {
    namespace ud = userdata;
    const std::vector<BYTE>& block = m_stores.at(DATA_TYPE_USER_SPECIFIED_DATA);
    std::vector<BYTE> out(std::max(length, ud::next::kSize), 0);
    const BYTE count = block.size() >= ud::kHeaderSize && block[ud::kRecHead] == ud::kRecHeadMark
                           ? std::min<BYTE>(block[ud::kTypeCnt], static_cast<BYTE>(ud::kSlots))
                           : 0;
    out[ud::next::kCount] = count;
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t at = ud::kHeaderSize + ud::kRecordSize * k;
        if (at + ud::kRecordSize > block.size())
            break;
        const BYTE* record = &block[at];
        DWORD value = 0;
        switch (record[ud::kRecType]) {
        case ud::REC_PRELOAD: {
            const std::size_t area = Le16(&block[ud::kAddr + 2 * k]);
            const std::size_t bytes = std::min<std::size_t>(record[ud::kRecDataSize] / 8, 4);
            for (std::size_t i = 0; i < bytes && area != 0 && area + i < block.size(); ++i)
                value |= DWORD{block[area + i]} << (8 * i);
            break;
        }
        case ud::REC_EXPRESSION:
            value = Le32(&record[ud::kRecExprStart]);
            break;
        case ud::REC_COUNT_UP:
        case ud::REC_COUNT_DOWN:
        case ud::REC_COUNT_UP_STEP:
        case ud::REC_COUNT_DOWN_STEP:
            value = Le32(&record[ud::kRecStart]);
            break;
        default:
            break;
        }
        PutLe32(&out[ud::next::kValues + ud::next::kValueSize * k], value);
    }
    out.resize(length);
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
    if (kind == DATA_TYPE_LCD_DATA)
        m_lcdParts[m_lastSubType] = data;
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

void VirtualWriter::ForgetStores() {
    m_stores.clear();
    m_romKind = -1;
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
