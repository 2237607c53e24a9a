// The data kinds the writer stores, by the numbers that travel in byte 1 of the
// transfer commands, and the ROM-flag bits that report which kinds it holds.
#pragma once

#include "platform/wintypes.h"

#include <cstddef>

namespace writer {

enum : BYTE {
    DATA_TYPE_FILE = 0,
    DATA_TYPE_DATA = 1,
    DATA_TYPE_PARTIAL_LOCK_MAP = 2,
    DATA_TYPE_FLASH_DATA = 3,
    DATA_TYPE_DEVICE_DESCRIPTION = 4,
    DATA_TYPE_AUTO_COMMAND = 5,
    DATA_TYPE_USER_SPECIFIED_DATA = 6,
    DATA_TYPE_STATISTIC_DATA = 7,
    DATA_TYPE_FILE_INFORMATION = 8,
    DATA_TYPE_CURRENT_USER_SPECIFIED_DATA = 12,
    DATA_TYPE_SMART_ADAPTER_DATA = 14,
    DATA_TYPE_WRITER_INFORMATION = 15,
    DATA_TYPE_RC_CALIBRATION = 16,
    DATA_TYPE_CHECKSUM_DATA = 17,
    DATA_TYPE_ENCRYPT_DATA = 23,
    DATA_TYPE_CLONE_MCU_ROM = 24,
    DATA_TYPE_FILE_STAGE_B = 25,
    DATA_TYPE_DEVICE_DESCRIPTION_STAGE_B = 26,
    DATA_TYPE_RC_CALIBRATION_STAGE_B = 27,
    DATA_TYPE_ASIC_DATA = 28,
    DATA_TYPE_AUTO_COMMAND_STAGE_B = 29,
    DATA_TYPE_ASIC_DATA_B = 32,
    DATA_TYPE_LCD_DATA = 33,
    DATA_TYPE_LDO_CALIBRATION = 35,
    DATA_TYPE_TEMPERATURE_CALIBRATION = 40,
    DATA_TYPE_UPLOAD_DONE = 240,
    // Pseudo-kinds of the host's download requests: they never travel to the writer.
    // A download is asked for (the front end's first act, before its own checks): from
    // then on this process acts on no image of that writer until a download is sealed.
    DATA_TYPE_DOWNLOAD_ASKED = 251,
    // The end of a download whose whole sequence was told that more parts follow: the
    // writer's image gets its seal.
    DATA_TYPE_SEAL_DOWNLOAD = 252,
    DATA_TYPE_QUICK_SEQUENCE = 253,
    DATA_TYPE_ROM_SEQUENCE = 254,
    DATA_TYPE_DOWNLOAD_ALL = 255,
};

// p5 of the whole download: more parts follow (a slave chip's), and the caller seals
// the image with DATA_TYPE_SEAL_DOWNLOAD once they are in.
inline constexpr int kDownloadAllPartsFollow = 1;
// p2 of DATA_TYPE_DOWNLOAD_ASKED: the writer number asked for; 0 the current writer,
// kNoWriterReached when no writer answered (every writer is then in doubt), and
// kWriterNotYetKnown before the front end has reached any writer: the download then
// stands for every writer until the same process names its writer. kDownloadWithdrawn:
// the front end gave the download up before it ended (its own checks refused it); its
// marks stay, and the next download asked for is a new one.
inline constexpr int kNoWriterReached = -1;
inline constexpr int kWriterNotYetKnown = -2;
inline constexpr int kDownloadWithdrawn = -3;

// The stage-B kinds: what describes and programs the slave chip of a system-in-package
// IC (its description, RC calibration, programme, package area and automatic
// command). Every other kind is the master chip's, the one chip of any other IC.
inline constexpr bool IsSlaveKind(BYTE kind) {
    return kind == DATA_TYPE_FILE_STAGE_B || kind == DATA_TYPE_DEVICE_DESCRIPTION_STAGE_B ||
           kind == DATA_TYPE_RC_CALIBRATION_STAGE_B || kind == DATA_TYPE_ASIC_DATA ||
           kind == DATA_TYPE_AUTO_COMMAND_STAGE_B;
}

// The kinds that become the image Write programs into the master chip: the latest of
// them the writer took. The slave's programme is DATA_TYPE_FILE_STAGE_B alone.
inline constexpr bool IsRomKind(BYTE kind) {
    return kind == DATA_TYPE_FILE || kind == DATA_TYPE_DATA || kind == DATA_TYPE_CLONE_MCU_ROM;
}

// The programme's own data, both chips': what an upload lock keeps in the writer.
inline constexpr bool IsProgrammeData(BYTE kind) {
    return IsRomKind(kind) || kind == DATA_TYPE_FILE_STAGE_B || kind == DATA_TYPE_FLASH_DATA;
}

// What the chip operations act on: the programme's data, the socket's pin tables (the
// package's, or the slave chip's), without which the writer drives the wrong pins, and
// whatever describes the slave chip, which a whole-chip operation programs too. A
// download of one of them that broke off leaves the writer no complete download.
inline constexpr bool IsNeededByChipOperations(BYTE kind) {
    return IsProgrammeData(kind) || IsSlaveKind(kind) || kind == DATA_TYPE_ASIC_DATA_B;
}

// What a download sequence sends after the device description, all made for the IC it
// describes: a new description leaves the writer holding none of them until they come
// again (the clone copy goes before the description and stays). The slave chip's kinds
// follow the whole sequence: a new description is of an IC with a slave of its own, or
// with none.
inline constexpr BYTE kKindsOfDescription[] = {
    DATA_TYPE_RC_CALIBRATION,
    DATA_TYPE_LDO_CALIBRATION,
    DATA_TYPE_TEMPERATURE_CALIBRATION,
    DATA_TYPE_PARTIAL_LOCK_MAP,
    DATA_TYPE_FILE_INFORMATION,
    DATA_TYPE_FILE,
    DATA_TYPE_DATA,
    DATA_TYPE_FLASH_DATA,
    DATA_TYPE_AUTO_COMMAND,
    DATA_TYPE_USER_SPECIFIED_DATA,
    DATA_TYPE_ASIC_DATA,
    DATA_TYPE_DEVICE_DESCRIPTION_STAGE_B,
    DATA_TYPE_RC_CALIBRATION_STAGE_B,
    DATA_TYPE_FILE_STAGE_B,
    DATA_TYPE_AUTO_COMMAND_STAGE_B,
};

// What the slave's part of a download sends after the slave's description, made for
// the slave it describes (its package area goes before it and stays).
inline constexpr BYTE kKindsOfSlaveDescription[] = {
    DATA_TYPE_RC_CALIBRATION_STAGE_B,
    DATA_TYPE_FILE_STAGE_B,
    DATA_TYPE_AUTO_COMMAND_STAGE_B,
};

// The file-information block (data kind 8) as the writer reads it.
namespace fileinfo {
// The byte that asks the writer to refuse uploads of the programme's data.
inline constexpr std::size_t kUploadLock = 23;
inline constexpr BYTE kUploadLocked = 0xFF;
inline constexpr BYTE kUploadOpen = 0x00;
inline constexpr std::size_t kSize = 150;
// A completed download's seal: a random token in bytes the block leaves unused. The
// block's sums at the offsets below are of every byte before them, so each covers it.
inline constexpr std::size_t kSealAt = 73;
inline constexpr std::size_t kSealSize = 7;
inline constexpr std::size_t kSums[] = {24, 96, 99, 116, 148};
// Byte 26: 0 for the full block, whose last sum covers all of it.
inline constexpr std::size_t kFormat = 26;
inline constexpr BYTE kFullBlock = 0;
} // namespace fileinfo

// ROM flag bits (status sub-command 5).
enum : BYTE {
    ROM_FLAG_ROM = 0x01,
    ROM_FLAG_DEVICE_DESCRIPTION = 0x02,
    ROM_FLAG_AUTO_COMMAND = 0x04,
    ROM_FLAG_USER_SPECIFIED_DATA = 0x08,
    ROM_FLAG_FILE_INFORMATION = 0x10,
    // The ROM store holds what a Read brought in from a chip, not a downloaded
    // programme: it may be uploaded, but nothing is programmed or compared against it.
    // A Read the host gave up on still ends in the writer, so only the writer can say.
    ROM_FLAG_READ_BACK = 0x20,
};

} // namespace writer
