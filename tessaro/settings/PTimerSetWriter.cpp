#include "tessaro/settings/PTimerSetWriter.h"

#include "common/ByteOrder.h"
#include "writer/protocol/AutoCommand.h"

#include <array>

namespace ptimer {
namespace {

namespace ac = writer::autocmd;

// This chip's writer reads bit 2 of byConfig as "calibrate the RC oscillator";
// other chips use AUTO_CFG_RC_CALIBRATION.
constexpr BYTE kPTimerCalibrate = 0x04;

} // namespace

SetWriterBlock BuildSetWriterBlock(const SetWriterChecks& checks, const SetWriterChip& chip,
                                   const MakeDataRecord& makeRecord) {
    std::vector<BYTE> block(ac::kHeaderSize, 0);
    if (chip.byPowerOnReset == 1)
        block[ac::kConfig] |= writer::AUTO_CFG_POWER_ON_RESET;

    const bool dataStep = checks.blankCheck || checks.program || checks.verify;
    BYTE& operation = block[ac::kOperation];
    if (checks.blankCheck)
        operation |= writer::AUTO_OP_BLANK_CHECK;
    if (checks.program)
        operation |= writer::AUTO_OP_PROGRAM;
    if (checks.verify)
        operation |= writer::AUTO_OP_VERIFY;
    if (dataStep)
        block[ac::kProgramDataType] = writer::AUTO_AREA_DATA;
    if (checks.lock) {
        // The lock word's byte must lie inside the lock map; device data that puts
        // it elsewhere is damaged.
        if (chip.nLockDatAddr < 0 || 2 * static_cast<std::size_t>(chip.nLockDatAddr) >= ac::kLockMapSize)
            return {.status = SetWriterStatus::BadDeviceData, .block = {}};
        operation |= writer::AUTO_OP_LOCK;
        block[ac::kLockMap + 2 * static_cast<std::size_t>(chip.nLockDatAddr)] |=
            static_cast<BYTE>(chip.nLockDatMask & 0xFF);
    }

    if (!dataStep && !checks.lock)
        return {.status =
                    checks.calibration ? SetWriterStatus::CalibrationOnly : SetWriterStatus::NoOperation,
                .block = {}};
    if (checks.calibration)
        block[ac::kConfig] |= kPTimerCalibrate;

    if (dataStep) {
        std::array<BYTE, ac::kRecordSize> record{};
        if (!makeRecord || !makeRecord(record))
            return {.status = SetWriterStatus::BadDeviceData, .block = {}};
        quillon::PutLe16(&block[ac::kProgramRomAddr], static_cast<WORD>(ac::kHeaderSize));
        block[ac::kProgramAddrCount] = 1;
        block.insert(block.end(), record.begin(), record.end());
    }

    // The sum covers every byte before it, the segment included, as the writer checks it.
    const std::size_t total = block.size() + ac::kChecksumSize;
    quillon::PutLe16(&block[ac::kLength], static_cast<WORD>(total));
    const WORD sum = writer::AutoCommandChecksum(block);
    block.push_back(static_cast<BYTE>(sum & 0xFF));
    block.push_back(static_cast<BYTE>(sum >> 8));
    return {.status = SetWriterStatus::Ok, .block = std::move(block)};
}

} // namespace ptimer
