// The stores per data kind: what a download leaves, what an upload hands out, the ROM
// flag derived from them, and the replies of the get sub-commands.
#include "sim/writer/core/VirtualWriter.h"

#include "writer/protocol/AutoCommand.h"
#include "writer/protocol/DataKinds.h"
#include "writer/protocol/UserData.h"

#include <algorithm>
#include <iterator>

namespace sim {

using namespace writer;

namespace {

constexpr DieKinds kDieKinds[kDies] = {
    {DATA_TYPE_DEVICE_DESCRIPTION, DATA_TYPE_AUTO_COMMAND, DATA_TYPE_FILE, DATA_TYPE_FLASH_DATA},
    {DATA_TYPE_DEVICE_DESCRIPTION_STAGE_B, DATA_TYPE_AUTO_COMMAND_STAGE_B, DATA_TYPE_FILE_STAGE_B,
     std::nullopt},
};

} // namespace

const DieKinds& VirtualWriter::KindsOf(Die die) {
    return kDieKinds[static_cast<std::size_t>(die)];
}

Die VirtualWriter::DieOf(BYTE kind) {
    return IsSlaveKind(kind) ? Die::Slave : Die::Master;
}

// The ROM flag tells what the writer holds for the master chip, which the host uploads.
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
    if (Master().romFromChip)
        flag |= ROM_FLAG_READ_BACK;
    return flag;
}

// A scenario's device type stands for a chip of its own, its answer as given;
// otherwise the chip in the socket is the IC the writer was prepared for, and an
// OTP chip says that it is there.
WORD VirtualWriter::ChipId() const {
    if (m_config.devType)
        return *m_config.devType;
    const auto& ddf = Master().ddf;
    if (!ddf)
        return kDefaultDevType;
    const auto& otp = devicecheck::kOtpProgramIndices;
    const bool isOtp = std::find(std::begin(otp), std::end(otp), ddf->programIndex) != std::end(otp);
    const WORD id = devicecheck::IdOf(ddf->programIndex, ddf->pid, ddf->oid);
    return isOtp ? static_cast<WORD>(id | devicecheck::kOtpIdPresent) : id;
}

std::vector<BYTE> VirtualWriter::UploadContent(BYTE kind, std::size_t length) const {
    const std::vector<BYTE>* src = nullptr;
    // The display data are read back part by part, by the upload's sub-data type.
    const auto lcd = kind == DATA_TYPE_LCD_DATA ? m_lcdParts.find(m_lastSubType) : m_lcdParts.end();
    if (kind == DATA_TYPE_LCD_DATA)
        src = lcd != m_lcdParts.end() ? &lcd->second : nullptr;
    else if (kind == DATA_TYPE_WRITER_INFORMATION)
        src = &m_info;
    else if (kind == DATA_TYPE_SMART_ADAPTER_DATA)
        src = &m_adapter;
    else if (kind == DATA_TYPE_CURRENT_USER_SPECIFIED_DATA && !m_stores.count(kind) &&
             m_stores.count(DATA_TYPE_USER_SPECIFIED_DATA))
        return NextUserData(length); // unless a scenario or a test loaded the next values
    else if ((kind == DATA_TYPE_FILE || kind == DATA_TYPE_DATA) && Master().romKind >= 0)
        src = &m_stores.at(static_cast<BYTE>(Master().romKind));
    else if (auto it = m_stores.find(kind); it != m_stores.end())
        src = &it->second;
    // The checksum record that programming left in the option area: the writer reads it
    // from the chip, even a locked one, unless a scenario or a test loaded one.
    else if (auto opt = Master().chip.areas.find(kSimAreaOption);
             kind == DATA_TYPE_CHECKSUM_DATA && opt != Master().chip.areas.end())
        src = &opt->second;
    std::vector<BYTE> out(length, 0xFF);
    if (src)
        std::copy_n(src->begin(), std::min(length, src->size()), out.begin());
    return out;
}

// The records in use of a stored user-specified-data block (its first group).
std::size_t VirtualWriter::UserDataRecords(std::span<const BYTE> block) {
    namespace ud = userdata;
    if (block.size() < ud::kHeaderSize || block[ud::kRecHead] != ud::kRecHeadMark)
        return 0;
    const std::size_t count = std::min<std::size_t>(block[ud::kTypeCnt], ud::kSlots);
    return std::min(count, (block.size() - ud::kHeaderSize) / ud::kRecordSize);
}

// The value record k gives the chip that follows `chips` chips programmed with the
// block: a counter moves by its step per chip, a preloaded list gives its values in
// turn, an expression's computed value becomes the next chip's N (the first chip
// takes the start value), and an area sum is 0 (known only once a chip is read). A
// list that has run out keeps giving its last value.
DWORD VirtualWriter::UserDataValue(std::span<const BYTE> block, std::size_t k, DWORD chips) {
    namespace ud = userdata;
    const BYTE* record = &block[ud::kHeaderSize + ud::kRecordSize * k];
    // Value i of the record's data area, each the low bytes of a 32-bit value.
    auto listed = [&](DWORD i, DWORD otherwise) {
        const std::size_t count = Le16(&record[ud::kRecCount]);
        const std::size_t area = Le16(&block[ud::kAddr + 2 * k]);
        const std::size_t width = std::min<std::size_t>(record[ud::kRecDataSize] / 8, 4);
        if (count == 0 || area == 0 || width == 0)
            return otherwise;
        const std::size_t at = area + width * std::min<std::size_t>(i, count - 1);
        DWORD value = 0;
        for (std::size_t b = 0; b < width && at + b < block.size(); ++b)
            value |= DWORD{block[at + b]} << (8 * b);
        return value;
    };
    const DWORD start = Le32(&record[ud::kRecStart]);
    switch (record[ud::kRecType]) {
    case ud::REC_PRELOAD:
        return listed(chips, 0);
    case ud::REC_EXPRESSION:
        return chips == 0 ? Le32(&record[ud::kRecExprStart])
                          : listed(chips - 1, Le32(&record[ud::kRecExprStart]));
    case ud::REC_COUNT_UP:
        return start + chips;
    case ud::REC_COUNT_DOWN:
        return start - chips;
    case ud::REC_COUNT_UP_STEP:
        return start + chips * record[ud::kRecStep];
    case ud::REC_COUNT_DOWN_STEP:
        return start - chips * record[ud::kRecStep];
    default:
        return 0;
    }
}

// The next values: one per record of the stored block, as the next chip gets them.
std::vector<BYTE> VirtualWriter::NextUserData(std::size_t length) const {
    namespace ud = userdata;
    const std::vector<BYTE>& block = m_stores.at(DATA_TYPE_USER_SPECIFIED_DATA);
    std::vector<BYTE> out(std::max(length, ud::next::kSize), 0);
    const std::size_t count = UserDataRecords(block);
    out[ud::next::kCount] = static_cast<BYTE>(count);
    for (std::size_t k = 0; k < count; ++k)
        PutLe32(&out[ud::next::kValues + ud::next::kValueSize * k], UserDataValue(block, k, m_userDataChips));
    out.resize(length);
    return out;
}

void VirtualWriter::StoreDownload(BYTE kind, std::vector<BYTE> data, BYTE sub) {
    if (kind == DATA_TYPE_WRITER_INFORMATION) {
        data.resize(writerinfo::kSize, 0);
        m_info = data;
    } else if (kind == DATA_TYPE_SMART_ADAPTER_DATA) {
        data.resize(smartadapter::kSize, 0xFF);
        m_adapter = data;
    }
    m_brokenOff.erase(kind);
    const OnDie die(*this, DieOf(kind));
    if (IsRomKind(kind) || kind == DATA_TYPE_FILE_STAGE_B)
        Cur().romKind = kind;
    if (IsProgrammeData(kind))
        Cur().romFromChip = false;
    if (kind == Kinds().description)
        TakeDeviceDescription(data);
    if (kind == DATA_TYPE_LCD_DATA)
        m_lcdParts[sub] = data;
    // New user-specified data start again from their first values.
    if (kind == DATA_TYPE_USER_SPECIFIED_DATA)
        m_userDataChips = 0;
    // The writer checks an auto-command block's sum over its first wAutoLens - 2
    // bytes, segments included, as it takes the block. (For the programmable
    // timer's block, byConfig bit 0x04 asks for the RC calibration; the simulator
    // carries it without acting on it.)
    if (kind == Kinds().autoCommand)
        if (const auto block = ReadAutoCommand(data); block && !block->checksumOk)
            Violation("auto-command block with a wrong checksum");
    m_stores[kind] = std::move(data);
}

// The writer sizes the die from the description's image records; one it cannot read is
// refused, and the die keeps the sizes it had.
void VirtualWriter::TakeDeviceDescription(std::span<const BYTE> area) {
    std::string error;
    auto ddf = ReadDeviceDescription(area, error);
    if (!ddf) {
        Violation("device description refused: " + error);
        return;
    }
    Cur().ddf = std::move(ddf);
    // The description sizes the chip's areas as the writer sees them; an area that grows
    // grows blank at the blank value it gives. An IC whose description names no code image
    // (the programmable timer, all option bytes) has no code area: a whole-chip command
    // finds nothing there. The chip itself keeps what it holds, whatever the writer is
    // told: another description between an IC's downloads (the writer's own display
    // controller's) hides areas, and the IC's own shows them again as they were.
    Chip& chip = Cur().chip;
    for (const auto& [a, shown] : chip.areas) {
        std::vector<BYTE>& kept = chip.hidden[a];
        if (kept.size() < shown.size())
            kept.resize(shown.size());
        std::copy(shown.begin(), shown.end(), kept.begin());
    }
    auto size = [&](BYTE a, const std::optional<DdfImage>& img) {
        if (img) {
            chip.blankValues[a] = img->blank;
            std::vector<BYTE> shown = chip.hidden[a];
            shown.resize(img->size, img->blank);
            chip.areas[a] = std::move(shown);
        } else {
            chip.blankValues.erase(a);
            chip.areas.erase(a);
        }
    };
    size(kAreaProgram, Cur().ddf->code);
    size(kSimAreaOption, Cur().ddf->option);
    size(kSimAreaData, Cur().ddf->data);
    size(kAreaVoice, Cur().ddf->voice);
}

void VirtualWriter::DropStore(BYTE kind) {
    m_stores.erase(kind);
    const OnDie die(*this, DieOf(kind));
    if (Cur().romKind == kind)
        Cur().romKind = -1;
    if (IsProgrammeData(kind))
        Cur().romFromChip = false;
    // Without its description the writer knows no slave: the master is programmed alone.
    if (m_die == Die::Slave && kind == Kinds().description)
        Cur().ddf.reset();
}

// The lock keeps the downloaded programme in the writer; what a Read brought in from a
// chip is not it.
bool VirtualWriter::UploadLocked() const {
    if (Master().romFromChip)
        return false;
    const auto info = m_stores.find(DATA_TYPE_FILE_INFORMATION);
    return info != m_stores.end() && info->second.size() > fileinfo::kUploadLock &&
           info->second[fileinfo::kUploadLock] == fileinfo::kUploadLocked;
}

void VirtualWriter::ForgetStores() {
    m_stores.clear();
    m_lcdParts.clear();
    for (DieState& die : m_dies) {
        die.romKind = -1;
        die.romFromChip = false;
    }
    m_dies[static_cast<std::size_t>(Die::Slave)].ddf.reset();
    m_brokenOff.clear();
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
