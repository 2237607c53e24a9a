// The writer's status and result codes: byte 0 of its status block and of the
// operation and checksum polls, which the host also returns as the result of the
// command that met them. The simulator answers with these names and the host
// reads them by the same names, so each code is written once.
#pragma once

namespace writer {

enum WriterCode : int {
    WRITER_OK = 0x00,
    WRITER_ERROR_CHIP_ID = 0x20,       // 32: the chip's ID is not the selected IC's
    WRITER_ERROR_NOT_BLANK = 0x21,     // 33: blank check found a programmed byte
    WRITER_ERROR_PROGRAM = 0x22,       // 34: a byte would not program
    WRITER_ERROR_VERIFY = 0x23,        // 35: the chip differs from the writer's image
    WRITER_ERROR_LOCK = 0x24,          // 36
    WRITER_ERROR_READ = 0x25,          // 37
    WRITER_ERROR_USER_DATA = 0x26,     // 38: the writer holds no sound data for the command: download again
    WRITER_ERROR_NO_AUTO = 0x27,       // 39: Auto with no stored sequence
    WRITER_ERROR_DOWNLOAD = 0x29,      // 41: the writer refused a download
    WRITER_ERROR_UPLOAD = 0x2A,        // 42: the writer refused an upload (the data is upload-locked)
    WRITER_ERROR_FLASH_TIMEOUT = 0x2E, // 46: its own flash did not answer in time
    WRITER_ERROR_LOCKED = 0x32,        // 50: the chip is locked
    WRITER_ERROR_CHECKSUM = 0x35,      // 53: the sums of a transfer differ
    WRITER_ERROR_PACKAGE = 0x38,       // 56: the package does not match the adapter
    WRITER_ERROR_HW_FLASH = 0x50,      // 80: the writer's flash is broken
    WRITER_ERROR_HW_POWER = 0x51,      // 81: the writer's power stage is broken
    WRITER_INITIALISING = 0xFD,        // 253: the writer is still starting
    WRITER_NO_ANSWER = 0xFE,           // 254: the transport failed, or the writer timed out
    WRITER_BUSY = 0xFF,                // 255: the writer still runs a command
};

// The chip errors whose status block names the failing area and address.
inline constexpr bool NamesFailingPlace(int code) {
    return code == WRITER_ERROR_NOT_BLANK || code == WRITER_ERROR_PROGRAM || code == WRITER_ERROR_VERIFY ||
           code == WRITER_ERROR_READ;
}

// The writer's model, as the connection reports it by the product id it was found under.
enum WriterModel : int {
    WRITER_MODEL_TYPE0 = 96, // a type-0 writer: no product id reports it
    WRITER_MODEL_8007 = 97,
    WRITER_MODEL_8009 = 98,
    WRITER_MODEL_8023 = 99,
    WRITER_MODEL_8043 = 100, // also 0x8044
    WRITER_MODEL_NONE = 111,
};

} // namespace writer
