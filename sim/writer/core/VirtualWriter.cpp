#include "sim/writer/core/VirtualWriter.h"

#include "writer/protocol/DataKinds.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace sim {

using namespace writer;

namespace {

bool IsChipCommand(BYTE code) {
    return (code >= USB_CMD_WRITE && code <= USB_CMD_RUB_AWAY) || code == USB_CMD_LDO_CALIBRATION ||
           code == USB_CMD_RC_CALIBRATION || code == USB_CMD_TEMP_CALIBRATION;
}
bool IsFirmwareCommand(BYTE code) {
    return code == USB_CMD_DEVICE_INFO || code == USB_CMD_FW_WRITE || code == USB_CMD_FW_READ ||
           code == USB_CMD_SIGNATURE;
}

} // namespace

VirtualWriter::VirtualWriter(WriterConfig config)
    : m_config(config), m_info(writerinfo::kSize, 0), m_adapter(smartadapter::kSize, 0xFF),
      m_flash(firmware::kFlashSize, 0xFF) {
    // The 20-byte ID ends in the 4-byte writer ID.
    std::copy(m_config.id.begin(), m_config.id.end(), m_info.begin() + writerinfo::kId);
    PutLe16(&m_adapter[smartadapter::kPackageWord], m_config.adapterWord);
    for (std::size_t i = 0; i < firmware::kImageStart; ++i) // the boot loader, never erased
        m_flash[i] = static_cast<BYTE>(i);
    m_flash[firmware::kSignatureAddress] = firmware::kSignature0;
    m_flash[firmware::kSignatureAddress + 1] = firmware::kSignature1;
    m_bootloader = m_config.bootloader;
    m_chip.areas[kAreaProgram].assign(m_config.chipSize, 0xFF);
    if (m_config.voiceSize)
        m_chip.areas[kAreaVoice].assign(m_config.voiceSize, 0xFF);
}

bool VirtualWriter::Reconfigure(const KeyValues& keys, std::vector<std::string>& errors) {
    WriterConfig c = m_config;
    const auto before = errors.size();
    ApplyWriterKeys(c, keys, errors);
    if (errors.size() != before)
        return false;
    m_config = c;
    std::copy(c.id.begin(), c.id.end(), m_info.begin() + writerinfo::kId);
    PutLe16(&m_adapter[smartadapter::kPackageWord], c.adapterWord);
    m_bootloader = c.bootloader;
    m_chip.areas[kAreaProgram].resize(c.chipSize, 0xFF);
    if (c.voiceSize)
        m_chip.areas[kAreaVoice].resize(c.voiceSize, 0xFF);
    return true;
}

// ---- faults ----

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
        if (f.block && f.block != blockIndex)
            continue;
        if (f.cmd >= 0 && f.cmd != code)
            continue;
        if (f.dataKind >= 0 && f.dataKind != kind)
            continue;
        if (!f.Trigger())
            continue;
        if (f.kind == FaultKind::Unplug)
            Unplug(f.replug);
        return true;
    }
    return false;
}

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
        if ((kind == FaultKind::Busy || kind == FaultKind::Code) && f.poll != poll)
            continue;
        if (f.cmd >= 0 && f.cmd != (m_running ? m_run.code : m_ex.cmd[0]))
            continue;
        if (f.dataKind >= 0 && f.dataKind != m_ex.kind)
            continue;
        if (f.Trigger())
            return &f;
    }
    return nullptr;
}

void VirtualWriter::Violation(const std::string& what) {
    m_violations.push_back(what);
}

// ---- presence ----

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
    m_initLeft = m_config.initPolls;
    m_bootloader = !SignatureValid();
    m_ack.clear();
    Abort();
}

bool VirtualWriter::SignatureValid() const {
    return m_flash[firmware::kSignatureAddress] == firmware::kSignature0 &&
           m_flash[firmware::kSignatureAddress + 1] == firmware::kSignature1;
}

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

// ---- transport calls ----

bool VirtualWriter::Command(std::span<const BYTE> data) {
    ++m_counters.commands;
    if (FireUsb(Call::Cmd, 0, data))
        return false;
    if (data.size() != kBlockSize) {
        Violation("command of " + std::to_string(data.size()) + " bytes: " + HexBytes(data));
        return false;
    }
    Block b{};
    std::copy(data.begin(), data.end(), b.begin());
    const BYTE code = b[0];

    if (m_bootloader && !IsFirmwareCommand(code) && !(code == USB_CMD_STATUS && b[1] == STATUS_SUB_RESET))
        return false; // the boot loader answers only the firmware commands

    if (code == USB_CMD_STATUS)
        return StatusCommand(b);

    // Any other command starts a new exchange; one still open was abandoned by the host.
    if (m_ex.stage != Stage::Idle || m_running) {
        if (m_running) {
            Violation("command " + HexBytes(b) + " while the writer runs command " +
                      HexBytes(std::span(&m_run.code, 1)));
            return false;
        }
        Violation("command " + HexBytes(b) + " abandons the exchange of " + HexBytes(m_ex.cmd));
        Abort();
    }
    m_ack.clear();
    m_ex.cmd = b;
    switch (code) {
    case USB_CMD_DOWNLOAD:
    case USB_CMD_UPLOAD:
        StartTransfer(b);
        return true;
    case USB_CMD_CHECK_DEVICE:
        m_ex.stage = Stage::Data;
        m_ex.download = false;
        m_ex.buffer = {static_cast<BYTE>(m_config.devType), static_cast<BYTE>(m_config.devType >> 8)};
        m_ex.length = 2;
        return true;
    case USB_CMD_DEVICE_INFO:
    case USB_CMD_FW_WRITE:
    case USB_CMD_FW_READ:
    case USB_CMD_SIGNATURE:
        StartFirmware(b);
        return true;
    case USB_CMD_EASY_PLAY_RESET:
    case USB_CMD_TEST_MACHINE:
    case USB_CMD_SET:
    case USB_CMD_GET:
    case USB_CMD_WRITE_IC:
        m_ex.stage = Stage::OpPoll;
        m_ex.busyLeft = m_config.busy;
        if (code == USB_CMD_SET) {
            if (b[1] == SET_POWER)
                m_power = b[3];
            else if (b[1] == SET_IO)
                m_io = b[2];
            else if (b[1] == SET_I2C)
                m_i2c = b[2];
            else if (b[1] == SET_RAM) {
                const auto ram = ReadRam(b);
                if (ram.length > kSetRamMaxData)
                    Violation("RAM set of " + std::to_string(ram.length) + " bytes");
                for (std::size_t i = 0; i < std::min<std::size_t>(ram.length, kSetRamMaxData); ++i)
                    m_ram[(ram.address + i) % m_ram.size()] = b[4 + i];
            }
        }
        return true;
    default:
        if (IsChipCommand(code)) {
            m_ex.stage = Stage::OpPoll;
            m_ex.busyLeft = m_config.busy;
            return true;
        }
        Violation("unknown command " + HexBytes(b));
        return false;
    }
}

bool VirtualWriter::StatusCommand(const Block& b) {
    const BYTE sub = b[1];
    if (m_bootloader && sub != STATUS_SUB_RESET)
        return false;
    const bool inData = m_ex.stage == Stage::Data || m_ex.stage == Stage::FwData;
    switch (sub) {
    case STATUS_SUB_OPERATION:
        if (m_ex.stage != Stage::Idle && m_ex.stage != Stage::OpPoll) {
            Violation("operation poll during the exchange of " + HexBytes(m_ex.cmd));
            return false;
        }
        OperationPoll();
        return true;
    case STATUS_SUB_CHECKSUM:
        if (m_ex.stage != Stage::SumPoll) {
            Violation("checksum poll outside a transfer's end");
            return false;
        }
        ChecksumPoll();
        return true;
    case STATUS_SUB_WRITER:
    case STATUS_SUB_VERSION:
    case STATUS_SUB_ROM_FLAG:
        if (inData) {
            Violation("status request " + HexBytes(b) + " inside the data phase of " + HexBytes(m_ex.cmd));
            return false;
        }
        if (sub == STATUS_SUB_WRITER) {
            StatusBlock();
        } else if (sub == STATUS_SUB_VERSION) {
            m_ack.assign(kBlockSize, 0);
            PutLe16(&m_ack[version::kVersion], m_config.fw);
            m_ack[version::kType] = m_config.type;
            PutLe16(&m_ack[version::kPurpose], m_config.purpose);
            m_ack[version::kFlashRomId] = m_config.flashId;
            m_ack[version::kMinor] = m_config.minor;
        } else {
            m_ack.assign(kBlockSize, 0);
            m_ack[0] = RomFlag();
        }
        return true;
    case STATUS_SUB_RESET:
        Reset();
        return true;
    default:
        Violation("unknown status request " + HexBytes(b));
        return false;
    }
}

void VirtualWriter::OperationPoll() {
    ++m_counters.opPolls;
    m_ack.assign(kBlockSize, 0);
    if (auto* f = Fire(FaultKind::Busy, Poll::Op)) {
        m_ack[0] = f->value >= 0 ? static_cast<BYTE>(f->value) : ACK_BUSY;
        return;
    }
    if (m_ex.stage == Stage::Idle) {
        if (auto* f = Fire(FaultKind::Code, Poll::Op))
            m_ack[0] = static_cast<BYTE>(f->value >= 0 ? f->value : 0);
        return; // nothing pending: idle and done
    }
    if (m_ex.busyLeft > 0) {
        --m_ex.busyLeft;
        m_ack[0] = ACK_BUSY;
        return;
    }
    if (auto* f = Fire(FaultKind::Code, Poll::Op)) {
        const BYTE v = static_cast<BYTE>(f->value >= 0 ? f->value : 0x29);
        m_ack[0] = v;
        if (v != ACK_DONE && v != ACK_DONE_40 && v != ACK_SUM) {
            Abort(); // refused: the host returns the code
            return;
        }
    }
    Accepted();
}

// The operation poll said done: move the exchange on.
void VirtualWriter::Accepted() {
    const BYTE code = m_ex.cmd[0];
    switch (code) {
    case USB_CMD_DOWNLOAD:
    case USB_CMD_UPLOAD:
        if (m_ex.length == 0)
            FinishData();
        else
            m_ex.stage = Stage::Data;
        return;
    case USB_CMD_GET:
        m_ex.stage = Stage::Data;
        m_ex.download = false;
        m_ex.buffer = GetReply(m_ex.cmd);
        m_ex.length = kDataBlockSize;
        return;
    case USB_CMD_WRITE_IC:
        if (!m_ex.afterData) {
            m_ex.stage = Stage::Data;
            m_ex.download = true;
            m_ex.length = kDataBlockSize;
            return;
        }
        break; // the second poll: the block now goes to the chip
    case USB_CMD_EASY_PLAY_RESET:
    case USB_CMD_TEST_MACHINE:
    case USB_CMD_SET:
        m_ex = {};
        return;
    default:
        break;
    }
    StartChip(m_ex.cmd);
}

void VirtualWriter::ChecksumPoll() {
    ++m_counters.sumPolls;
    m_ack.assign(kBlockSize, 0);
    if (auto* f = Fire(FaultKind::Busy, Poll::Sum)) {
        m_ack[0] = f->value >= 0 ? static_cast<BYTE>(f->value) : ACK_BUSY;
        return;
    }
    if (m_ex.busyLeft > 0) {
        --m_ex.busyLeft;
        m_ack[0] = ACK_BUSY;
        return;
    }
    if (auto* f = Fire(FaultKind::Code, Poll::Sum)) {
        m_ack[0] = static_cast<BYTE>(f->value >= 0 ? f->value : 0);
        m_ex = {};
        return;
    }
    WORD sum = m_ex.sum;
    if (Fire(FaultKind::WrongSum, Poll::Sum))
        sum = static_cast<WORD>(sum + 1);
    m_ack[0] = ACK_SUM;
    PutLe16(&m_ack[kAckSum], sum);
    m_ex = {};
}

void VirtualWriter::StatusBlock() {
    ++m_counters.statusPolls;
    m_ack.assign(kBlockSize, 0);
    if (m_initLeft > 0) {
        --m_initLeft;
        m_ack[status::kCode] = ACK_INITIALISING;
        return;
    }
    if (m_running) {
        const Block s = RunStatus();
        m_ack.assign(s.begin(), s.end());
        return;
    }
    if (auto* f = Fire(FaultKind::Busy, Poll::Status)) {
        m_ack[status::kCode] = f->value >= 0 ? static_cast<BYTE>(f->value) : ACK_BUSY;
        return;
    }
    if (auto* f = Fire(FaultKind::Code, Poll::Status))
        m_ack[status::kCode] = static_cast<BYTE>(f->value >= 0 ? f->value : 0);
}

void VirtualWriter::StartTransfer(const Block& b) {
    const auto t = ReadTransfer(b);
    m_ex.stage = Stage::OpPoll;
    m_ex.busyLeft = m_config.busy;
    m_ex.download = b[0] == USB_CMD_DOWNLOAD;
    m_ex.kind = t.kind;
    // A 24-bit length of 0 is what a host sends for 0 bytes and for 2^24 bytes alike.
    m_ex.length = t.length;
    m_lastSubType = t.subType;
    m_lastBlocks.clear();
    if (!m_ex.download)
        m_ex.buffer = UploadContent(t.kind, t.length);
}

bool VirtualWriter::Ack(std::size_t length, std::vector<BYTE>& out) {
    ++m_counters.acks;
    if (FireUsb(Call::Ack, 0))
        return false;
    if (m_ex.stage == Stage::FwStatus && m_ack.empty()) {
        out.assign(length, 0);
        if (auto* f = Fire(FaultKind::Busy, Poll::Fw)) {
            out[0] = f->value >= 0 ? static_cast<BYTE>(f->value) : ACK_BUSY;
        } else if (m_ex.busyLeft > 0) {
            --m_ex.busyLeft;
            out[0] = ACK_BUSY;
        } else {
            if (auto* c = Fire(FaultKind::Code, Poll::Fw))
                out[0] = static_cast<BYTE>(c->value >= 0 ? c->value : 0x2E);
            const bool validated = m_ex.cmd[0] == USB_CMD_SIGNATURE && out[0] == ACK_DONE;
            m_ex = {};
            // A boot loader that has just been given a valid signature starts the application.
            if (validated && m_config.restart && m_bootloader && SignatureValid())
                Reset();
        }
        return true;
    }
    if (m_ack.empty()) {
        Violation("acknowledgement read with none to give");
        return false;
    }
    out.assign(length, 0);
    std::copy_n(m_ack.begin(), std::min(length, m_ack.size()), out.begin());
    m_ack.clear();
    return true;
}

bool VirtualWriter::Write(std::span<const BYTE> data) {
    ++m_counters.writes;
    const bool inData = (m_ex.stage == Stage::Data || m_ex.stage == Stage::FwData) && m_ex.download;
    if (FireUsb(Call::Write, inData ? m_ex.blocks + 1 : 0)) {
        if (inData)
            Abort(); // the block never arrived; the host gives the transfer up
        return false;
    }
    if (!inData) {
        Violation("data block of " + std::to_string(data.size()) + " bytes outside a download");
        return false;
    }
    const std::size_t left = m_ex.length - m_ex.done;
    const std::size_t expect =
        m_ex.stage == Stage::FwData ? kDataBlockSize : std::min<std::size_t>(left, kDataBlockSize);
    m_lastBlocks.push_back(data.size());
    if (data.size() != expect) {
        Violation("data block of " + std::to_string(data.size()) + " bytes where " + std::to_string(expect) +
                  " were due");
        Abort();
        return false;
    }
    const std::size_t take = std::min(left, data.size());
    m_ex.buffer.insert(m_ex.buffer.end(), data.begin(), data.begin() + static_cast<long>(take));
    m_ex.done += take;
    ++m_ex.blocks;
    if (m_ex.done >= m_ex.length)
        FinishData();
    return true;
}

bool VirtualWriter::Read(std::size_t length, std::vector<BYTE>& out) {
    ++m_counters.reads;
    const bool inData = (m_ex.stage == Stage::Data || m_ex.stage == Stage::FwData) && !m_ex.download;
    if (FireUsb(Call::Read, inData ? m_ex.blocks + 1 : 0)) {
        if (inData)
            Abort();
        return false;
    }
    if (!inData) {
        Violation("data read of " + std::to_string(length) + " bytes outside an upload");
        return false;
    }
    const std::size_t left = m_ex.length - m_ex.done;
    const std::size_t expect =
        m_ex.stage == Stage::FwData ? kDataBlockSize : std::min<std::size_t>(left, kDataBlockSize);
    m_lastBlocks.push_back(length);
    if (length != expect) {
        Violation("data read of " + std::to_string(length) + " bytes where " + std::to_string(expect) +
                  " were due");
        Abort();
        return false;
    }
    out.assign(length, 0xFF);
    for (std::size_t i = 0; i < length && m_ex.done + i < m_ex.buffer.size(); ++i)
        out[i] = m_ex.buffer[m_ex.done + i];
    m_ex.done += std::min(left, length);
    ++m_ex.blocks;
    if (m_ex.done >= m_ex.length)
        FinishData();
    return true;
}

// The data phase is complete.
void VirtualWriter::FinishData() {
    const BYTE code = m_ex.cmd[0];
    const std::size_t n = std::min(m_ex.length, m_ex.buffer.size());
    if (code == USB_CMD_FW_WRITE || code == USB_CMD_FW_READ) {
        if (code == USB_CMD_FW_WRITE)
            for (std::size_t i = 0; i < n; ++i)
                m_flash[(m_ex.fwAddress + i) % m_flash.size()] = m_ex.buffer[i];
        m_ex.stage = Stage::FwStatus;
        m_ex.busyLeft = m_config.fwBusy;
        return;
    }
    if (code == USB_CMD_WRITE_IC) {
        m_ex.stage = Stage::OpPoll;
        m_ex.afterData = true;
        m_ex.busyLeft = m_config.busy;
        return;
    }
    m_ex.sum = Sum16(std::span<const BYTE>(m_ex.buffer.data(), n));
    if (code == USB_CMD_DOWNLOAD)
        StoreDownload(m_ex.kind,
                      std::vector<BYTE>(m_ex.buffer.begin(), m_ex.buffer.begin() + static_cast<long>(n)));
    m_ex.stage = Stage::SumPoll;
    m_ex.busyLeft = m_config.sumBusy;
}

// ---- stores ----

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

// ---- chip ----

std::vector<BYTE>& VirtualWriter::Area(BYTE area) {
    return m_chip.areas[area];
}

std::optional<DdfImage> VirtualWriter::ImageOf(BYTE area) const {
    if (!m_ddf)
        return std::nullopt;
    switch (area) {
    case kAreaProgram:
        return m_ddf->code;
    case kSimAreaOption:
        return m_ddf->option;
    case kSimAreaData:
        return m_ddf->data;
    case kAreaVoice:
        return m_ddf->voice;
    default:
        return std::nullopt;
    }
}

// Voice data comes as flash data of its own, or (on a writer that keeps it in the
// ROM image) inside the ROM store where the description places it.
const std::vector<BYTE>* VirtualWriter::Source(BYTE area) const {
    if (area == kAreaVoice) {
        if (auto it = m_stores.find(DATA_TYPE_FLASH_DATA); it != m_stores.end())
            return &it->second;
        const auto img = ImageOf(kAreaVoice);
        if (!img || img->flash < kProgramAddressBase)
            return nullptr;
    }
    if (m_romKind < 0)
        return nullptr;
    return &m_stores.at(static_cast<BYTE>(m_romKind));
}

// The ROM store holds the writer's flash from 0x10000 on: the code image first, the
// others where the description's records put them.
DWORD VirtualWriter::SourceBase(BYTE area) const {
    if (area == kAreaVoice && m_stores.count(DATA_TYPE_FLASH_DATA))
        return 0;
    const auto img = ImageOf(area);
    return img && img->flash >= kProgramAddressBase ? img->flash - kProgramAddressBase : 0;
}

VirtualWriter::Run VirtualWriter::PlanChip(const Block& b) {
    Run run;
    run.code = b[0];
    const bool whole = b[0] == USB_CMD_WRITE_ALL || b[0] == USB_CMD_VERIFY_ALL || b[0] == USB_CMD_READ_ALL ||
                       b[0] == USB_CMD_BLANK_CHECK_ALL || b[0] == USB_CMD_ERASE_ALL || b[0] == USB_CMD_AUTO ||
                       b[0] == USB_CMD_LOCK_ALL || b[0] == USB_CMD_RUB_AWAY;
    const bool ranged = b[0] == USB_CMD_WRITE || b[0] == USB_CMD_VERIFY || b[0] == USB_CMD_READ ||
                        b[0] == USB_CMD_BLANK_CHECK || b[0] == USB_CMD_ERASE;
    BYTE area = kAreaProgram;
    DWORD offset = 0, size = 0;
    if (ranged) {
        const auto r = ReadRange(b);
        area = r.area;
        offset = r.offset;
        size = r.size;
    } else if (b[0] == USB_CMD_WRITE_IC) {
        const auto w = ReadWriteIc(b);
        area = w.type;
        offset = w.offset;
        size = std::min<DWORD>(w.size, kDataBlockSize);
    } else if (whole) {
        size = static_cast<DWORD>(Area(kAreaProgram).size());
    }
    run.area = area;
    const DWORD base = area == kAreaProgram ? kProgramAddressBase : 0;
    run.address = base + offset;
    run.stop = base + offset + size;

    auto fail = [&](BYTE codeValue, DWORD at) {
        run.result = codeValue;
        run.stop = base + at;
        run.effect.clear();
        run.lock = run.unlock = false;
        run.readBack = -1;
    };
    auto& image = Area(area);
    if (image.size() < offset + size)
        image.resize(offset + size, 0xFF);
    auto sourceAt = [&](BYTE a, DWORD i) -> BYTE {
        const std::vector<BYTE>* s = Source(a);
        const std::size_t at = std::size_t{SourceBase(a)} + i;
        return s && at < s->size() ? (*s)[at] : 0xFF;
    };
    auto srcAt = [&](DWORD i) -> BYTE { return sourceAt(area, i); };

    auto program = [&](BYTE a, DWORD off, DWORD n) {
        std::vector<BYTE> img = Area(a);
        for (DWORD i = off; i < off + n && i < img.size(); ++i)
            img[i] = sourceAt(a, i);
        run.effect.emplace_back(a, std::move(img));
    };
    auto erase = [&](BYTE a, DWORD off, DWORD n) {
        std::vector<BYTE> img = Area(a);
        for (DWORD i = off; i < off + n && i < img.size(); ++i)
            img[i] = 0xFF;
        run.effect.emplace_back(a, std::move(img));
    };
    auto verify = [&](BYTE a, DWORD off, DWORD n) -> long {
        const auto& img = Area(a);
        for (DWORD i = off; i < off + n && i < img.size(); ++i)
            if (img[i] != sourceAt(a, i))
                return i;
        return -1;
    };
    // With a description taken, a whole-chip Write or Verify covers its option and
    // data images too.
    std::vector<BYTE> otherAreas;
    if (whole && m_ddf)
        for (BYTE a : {kSimAreaOption, kSimAreaData})
            if (ImageOf(a) && m_chip.areas.count(a))
                otherAreas.push_back(a);

    switch (b[0]) {
    case USB_CMD_WRITE:
    case USB_CMD_WRITE_ALL:
        if (m_chip.locked) {
            fail(50, offset);
            break;
        }
        program(area, offset, size);
        for (BYTE a : otherAreas)
            program(a, 0, static_cast<DWORD>(Area(a).size()));
        if (const auto* voice = Source(kAreaVoice); whole && voice) {
            // Flash data goes to the voice area, which is as large as the scenario, the
            // description or the data says.
            auto& img = Area(kAreaVoice);
            if (!ImageOf(kAreaVoice) && img.size() < voice->size())
                img.resize(voice->size(), 0xFF);
            program(kAreaVoice, 0, static_cast<DWORD>(img.size()));
        }
        break;
    case USB_CMD_VERIFY:
    case USB_CMD_VERIFY_ALL:
        if (long at = verify(area, offset, size); at >= 0) {
            fail(0x23, static_cast<DWORD>(at));
            break;
        }
        for (BYTE a : otherAreas)
            if (long at = verify(a, 0, static_cast<DWORD>(Area(a).size())); at >= 0) {
                fail(0x23, static_cast<DWORD>(at));
                // Outside the program area addresses count from 0.
                run.area = a;
                run.address = 0;
                run.stop = static_cast<DWORD>(at);
                break;
            }
        break;
    case USB_CMD_READ:
    case USB_CMD_READ_ALL:
        if (m_chip.locked)
            fail(50, offset);
        else {
            run.readBack = area;
            run.readOffset = offset;
            run.readSize = size;
        }
        break;
    case USB_CMD_BLANK_CHECK:
    case USB_CMD_BLANK_CHECK_ALL:
        for (DWORD i = offset; i < offset + size; ++i)
            if (image[i] != 0xFF) {
                fail(0x21, i);
                break;
            }
        break;
    case USB_CMD_ERASE:
        erase(area, offset, size);
        break;
    case USB_CMD_ERASE_ALL:
    case USB_CMD_RUB_AWAY:
        for (auto& [a, img] : m_chip.areas)
            erase(a, 0, static_cast<DWORD>(img.size()));
        run.unlock = true;
        break;
    case USB_CMD_LOCK_ALL:
        run.lock = true;
        break;
    case USB_CMD_AUTO: {
        // Erase, program, verify; and lock when the stored auto command's first byte asks (bit 3).
        auto it = m_stores.find(DATA_TYPE_AUTO_COMMAND);
        const bool lock = it != m_stores.end() && !it->second.empty() && (it->second[0] & 0x08);
        std::vector<BYTE> img(Area(kAreaProgram).size(), 0xFF);
        for (DWORD i = 0; i < img.size(); ++i)
            img[i] = srcAt(i);
        run.effect.emplace_back(kAreaProgram, std::move(img));
        run.unlock = true;
        run.lock = lock;
        break;
    }
    case USB_CMD_WRITE_IC: {
        if (m_chip.locked) {
            fail(50, offset);
            break;
        }
        std::vector<BYTE> img = Area(area);
        for (DWORD i = 0; i < size; ++i)
            img[offset + i] = i < m_ex.buffer.size() ? m_ex.buffer[i] : 0;
        run.effect.emplace_back(area, std::move(img));
        break;
    }
    default: // the calibrations
        break;
    }
    // An armed writer code for this operation, at an address or at its end.
    for (auto& f : m_faults) {
        if (f.kind != FaultKind::Code || f.poll != Poll::Run || (f.cmd >= 0 && f.cmd != b[0]) ||
            (f.area >= 0 && f.area != area))
            continue;
        if (!f.Trigger())
            continue;
        const DWORD at = f.addr >= 0 ? static_cast<DWORD>(f.addr) : offset + size;
        fail(static_cast<BYTE>(f.value >= 0 ? f.value : 0x22), at >= base ? at - base : at);
        break;
    }
    return run;
}

void VirtualWriter::StartChip(const Block& b) {
    m_run = PlanChip(b);
    m_running = true;
    m_ex = {};
}

Block VirtualWriter::RunStatus() {
    Block s{};
    s[status::kCommand] = m_run.code;
    s[status::kArea] = m_run.area;
    if (auto* f = Fire(FaultKind::Foreign, Poll::Run))
        s[status::kCommand] = static_cast<BYTE>(f->value >= 0 ? f->value : 0x55);
    const bool stalled = Fire(FaultKind::Stall, Poll::Run) != nullptr;
    if (!stalled && m_run.address < m_run.stop)
        m_run.address = std::min(m_run.stop, m_run.address + m_config.step);
    PutLe24(&s[status::kAddress], m_run.address);
    if (stalled || m_run.address < m_run.stop) {
        s[status::kCode] = ACK_BUSY;
        return s;
    }
    s[status::kCode] = m_run.result;
    if (m_run.result == 0)
        ApplyRun();
    m_running = false;
    m_run = {};
    return s;
}

void VirtualWriter::ApplyRun() {
    for (auto& [area, image] : m_run.effect)
        m_chip.areas[area] = std::move(image);
    if (m_run.unlock)
        m_chip.locked = false;
    if (m_run.lock)
        m_chip.locked = true;
    if (m_run.readBack >= 0) {
        const auto& img = Area(static_cast<BYTE>(m_run.readBack));
        const BYTE kind = m_run.readBack == kAreaVoice
                              ? BYTE{DATA_TYPE_FLASH_DATA}
                              : static_cast<BYTE>(m_romKind >= 0 ? m_romKind : int{DATA_TYPE_FILE});
        auto& store = m_stores[kind];
        const DWORD end = m_run.readSize ? m_run.readOffset + m_run.readSize : static_cast<DWORD>(img.size());
        const DWORD base = SourceBase(static_cast<BYTE>(m_run.readBack));
        if (store.size() < std::size_t{base} + end)
            store.resize(std::size_t{base} + end, 0xFF);
        for (DWORD i = m_run.readOffset; i < end && i < img.size(); ++i)
            store[base + i] = img[i];
        if (kind != DATA_TYPE_FLASH_DATA)
            m_romKind = kind;
    }
}

// ---- firmware ----

void VirtualWriter::StartFirmware(const Block& b) {
    BYTE ackCode = InvertedAck(b[0]);
    bool refused = false;
    if (auto* f = Fire(FaultKind::FwAck, Poll::Fw)) {
        ackCode = static_cast<BYTE>(f->value >= 0 ? f->value : 0xCD);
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
    if (!m_ex.download)
        for (std::size_t i = 0; i < m_ex.length; ++i)
            m_ex.buffer.push_back(m_flash[(m_ex.fwAddress + i) % m_flash.size()]);
    m_ex.stage = Stage::FwData;
    if (m_ex.length == 0)
        FinishData();
}

bool VirtualWriter::SetFeature(std::span<const BYTE> report) {
    ++m_counters.features;
    if (FireUsb(Call::Feature, 0))
        return false;
    if (report.size() != kFeatureSize || report[1] != USB_CMD_FW_PAGE_ERASE) {
        Violation("feature report " + HexBytes(report));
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
    std::fill_n(m_flash.begin() + static_cast<long>(page * firmware::kPageSize), firmware::kPageSize, 0xFF);
    m_erasePage = static_cast<BYTE>(page);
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
    if (auto* f = Fire(FaultKind::Busy, Poll::Erase))
        out[1] = f->value >= 0 ? static_cast<BYTE>(f->value) : ACK_BUSY;
    else if (m_eraseLeft > 0) {
        --m_eraseLeft;
        out[1] = ACK_BUSY;
    }
    out.resize(request.size());
    // An application whose signature page is gone restarts into the boot loader once the
    // erase is reported done.
    if (m_restartAfterErase && out[1] == ACK_DONE) {
        m_restartAfterErase = false;
        Reset();
    }
    return true;
}

// ---- dump ----

std::string VirtualWriter::Dump() const {
    std::ostringstream out;
    char buf[160];
    std::snprintf(buf, sizeof(buf),
                  "pid=0x%04X id=%d.%d.%d.%d fw=0x%04X plugged=%d bootloader=%d romflag=0x%02X\n",
                  m_config.pid, m_config.id[0], m_config.id[1], m_config.id[2], m_config.id[3], m_config.fw,
                  m_plugged ? 1 : 0, m_bootloader ? 1 : 0, RomFlag());
    out << buf;
    for (const auto& [kind, data] : m_stores) {
        std::snprintf(buf, sizeof(buf), "store kind=%d length=%zu sum=0x%04X\n", kind, data.size(),
                      Sum16(data));
        out << buf;
    }
    for (const auto& [area, img] : m_chip.areas) {
        const auto blank = std::count(img.begin(), img.end(), BYTE{0xFF});
        std::snprintf(buf, sizeof(buf), "chip area=%d size=%zu sum=0x%04X blank=%ld\n", area, img.size(),
                      Sum16(img), static_cast<long>(blank));
        out << buf;
    }
    out << "ddf " << (m_ddf ? DescribeDeviceDescription(*m_ddf) : std::string("none")) << "\n";
    std::snprintf(buf, sizeof(buf), "chip locked=%d signature=%s\n", m_chip.locked ? 1 : 0,
                  SignatureValid() ? "valid" : "invalid");
    out << buf;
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
