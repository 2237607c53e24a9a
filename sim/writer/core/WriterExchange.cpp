// The exchange engine: each command block opens an exchange that the host moves on
// with polls, data blocks and acknowledgement reads, in the order the command set fixes.
#include "sim/writer/core/VirtualWriter.h"

#include "writer/protocol/DataKinds.h"

#include <algorithm>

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

bool VirtualWriter::Command(std::span<const BYTE> data) {
    ++m_counters.commands;
    if (FireUsb(Call::Cmd, 0, data))
        return false;
    if (data.size() != kBlockSize) {
        Violation("command of " + std::to_string(data.size()) + " bytes: " + common::ToHex(data));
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
            Violation("command " + common::ToHex(b) + " while the writer runs command " +
                      common::ToHex(std::span(&m_run.code, 1)));
            return false;
        }
        Violation("command " + common::ToHex(b) + " abandons the exchange of " + common::ToHex(m_ex.cmd));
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
        {
            const WORD type = ChipId();
            m_ex.buffer = {static_cast<BYTE>(type), static_cast<BYTE>(type >> 8)};
        }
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
        Violation("unknown command " + common::ToHex(b));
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
            Violation("operation poll during the exchange of " + common::ToHex(m_ex.cmd));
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
            Violation("status request " + common::ToHex(b) + " inside the data phase of " +
                      common::ToHex(m_ex.cmd));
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
        Violation("unknown status request " + common::ToHex(b));
        return false;
    }
}

void VirtualWriter::OperationPoll() {
    ++m_counters.opPolls;
    m_ack.assign(kBlockSize, 0);
    if (const auto busy = ArmedBusy(Poll::Op)) {
        m_ack[0] = *busy;
        return;
    }
    if (m_ex.stage == Stage::Idle) {
        if (auto* f = Fire(FaultKind::Code, Poll::Op))
            m_ack[0] = static_cast<BYTE>(f->value >= 0 ? f->value : 0);
        return; // nothing pending: idle and done
    }
    if (OwnBusy(m_ex.busyLeft)) {
        m_ack[0] = ACK_BUSY;
        return;
    }
    if (auto* f = Fire(FaultKind::Code, Poll::Op)) {
        const BYTE v = static_cast<BYTE>(f->value >= 0 ? f->value : WRITER_ERROR_DOWNLOAD);
        m_ack[0] = v;
        if (v != ACK_DONE && v != ACK_DONE_40 && v != ACK_SUM) {
            Abort(); // refused: the host returns the code
            return;
        }
    }
    Accepted();
}

// The operation poll said done: move the exchange on, unless the writer refuses the
// command (its code then answers the poll and the exchange ends).
void VirtualWriter::Accepted() {
    const BYTE code = m_ex.cmd[0];
    if (const BYTE refusal = Refusal(m_ex.cmd); refusal != ACK_DONE) {
        m_ack[0] = refusal;
        Abort();
        return;
    }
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
    if (const auto busy = ArmedBusy(Poll::Sum)) {
        m_ack[0] = *busy;
        return;
    }
    if (OwnBusy(m_ex.busyLeft)) {
        m_ack[0] = ACK_BUSY;
        return;
    }
    if (auto* f = Fire(FaultKind::Code, Poll::Sum)) {
        m_ack[0] = static_cast<BYTE>(f->value >= 0 ? f->value : 0);
        m_ex = {};
        return;
    }
    WORD sum = m_ex.sum;
    if (const auto* f = Fire(FaultKind::WrongSum, Poll::Sum))
        sum = static_cast<WORD>(sum + f->delta);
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
    if (const auto busy = ArmedBusy(Poll::Status)) {
        m_ack[status::kCode] = *busy;
        return;
    }
    if (auto* f = Fire(FaultKind::Code, Poll::Status))
        m_ack[status::kCode] = static_cast<BYTE>(f->value >= 0 ? f->value : 0);
}

// What a download sends after a description of this kind, made for what it describes;
// nothing for another kind.
std::span<const BYTE> VirtualWriter::KindsMadeFor(BYTE description) {
    if (description == DATA_TYPE_DEVICE_DESCRIPTION)
        return kKindsOfDescription;
    if (description == DATA_TYPE_DEVICE_DESCRIPTION_STAGE_B)
        return kKindsOfSlaveDescription;
    return {};
}

void VirtualWriter::StartTransfer(const Block& b) {
    const auto t = ReadTransfer(b);
    m_ex.stage = Stage::OpPoll;
    m_ex.busyLeft = m_config.busy;
    m_ex.download = b[0] == USB_CMD_DOWNLOAD;
    m_ex.kind = t.kind;
    // A download rewrites its kind's store from the command on (the busy answers of its
    // operation poll are the writer clearing it): until its data phase is complete the
    // writer holds none of that kind, also when the host gives up before the data. A
    // new description starts a new download: what was made for the IC (or the slave) it
    // replaces goes.
    if (m_ex.download) {
        DropStore(t.kind);
        m_brokenOff.insert(t.kind); // until its data phase ends
        for (BYTE described : KindsMadeFor(t.kind)) {
            DropStore(described);
            m_brokenOff.erase(described); // the new download sends them again, or not at all
        }
    }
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
        if (const auto busy = ArmedBusy(Poll::Fw)) {
            out[0] = *busy;
        } else if (OwnBusy(m_ex.busyLeft)) {
            out[0] = ACK_BUSY;
        } else {
            if (auto* c = Fire(FaultKind::Code, Poll::Fw))
                out[0] = static_cast<BYTE>(c->value >= 0 ? c->value : WRITER_ERROR_FLASH_TIMEOUT);
            const bool validated = m_ex.cmd[0] == USB_CMD_SIGNATURE && out[0] == ACK_DONE;
            m_ex = {};
            // A boot loader that has just been given a valid signature starts the application,
            // a newly written one that holds none of the data the old one kept (the host
            // downloads the display data and the IC's data again).
            if (validated && m_config.restart && m_bootloader && SignatureValid()) {
                ForgetStores();
                Reset();
            }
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
                      std::vector<BYTE>(m_ex.buffer.begin(), m_ex.buffer.begin() + static_cast<long>(n)),
                      m_lastSubType);
    m_ex.stage = Stage::SumPoll;
    m_ex.busyLeft = m_config.sumBusy;
}

} // namespace sim
