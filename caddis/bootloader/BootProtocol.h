// The Fennick adapter's boot-loader protocol, as the adapter's firmware, Caddis,
// FennickIap and the adapter simulator all see it: command codes, parameter
// forms, acknowledgements, the ready poll, the data reports and the three model
// layouts. Defined once here; both hosts and the simulator read this header.
#pragma once

#include "caddis/FennickProtocol.h"
#include "common/ByteOrder.h"
#include "platform/wintypes.h"

#include <array>
#include <optional>

namespace fennick::boot {

using Block = std::array<BYTE, kCommandSize>;

enum Command : BYTE {
    kInfo = 0x31,           // reply: words 1-2, 3-4 (high byte first), info word 5-6 (low first), byte 7
    kErasePage = 0x32,      // byte 1 the page
    kDownload = 0x33,       // address and length, then length bytes host to device
    kUpload = 0x34,         // address and length, then length bytes device to host
    kWriteSignature = 0x35, // bytes 1-2 the signature word, low byte first
    kHardwareId = 0x93,     // reply byte 0 the hardware id
};

// Reply byte 0 after each command that has one.
enum Ack : BYTE {
    kAckErase = 0xCD,
    kAckDownload = 0xCC,
    kAckUpload = 0xCB,
    kAckSignature = 0xCA,
};

// Ready poll: reply byte 0 is kReady once the adapter finished the last command.
inline constexpr BYTE kReady = 0x00;
inline constexpr BYTE kBusy = 0x01; // what the simulator answers while busy
inline constexpr int kReadyPolls = 50;
inline constexpr DWORD kReadyPollMs = 10;

// Data travels in reports of the report id 0 and 64 data bytes.
inline constexpr DWORD kDataPiece = 64;
inline constexpr DWORD kReportSize = kDataPiece + 1;

// A report transfer waits in slices; the caller's messages are served between them.
inline constexpr DWORD kSliceMs = 50;
inline constexpr int kMaxSlices = 50;
// Every HID command is preceded by this pause (FennickIap's channel).
inline constexpr DWORD kCommandPauseMs = 100;

// Address and length forms of 0x33 and 0x34.
enum class AddressForm { Bits16, Bits24 };

// One adapter model: where its firmware lies and how it is written.
struct ModelLayout {
    int type;
    DWORD bufferSize; // image buffer
    BYTE fill;        // unwritten bytes
    DWORD windowBase; // first address of the firmware
    DWORD windowEnd;  // first address after it
    DWORD pageSize;
    int firstPage;     // erased in rising order up to signaturePage
    int signaturePage; // the page that holds the signature, the last one erased
    int eraseTotal;    // progress total of the erase (kept as the caller's windows know it)
    AddressForm form;
    bool wholeBuffer; // download the whole buffer, not just the image length
};

inline constexpr std::array<ModelLayout, 3> kModels = {{
    {0, 0xE7FE, 0x00, 0x1200, 0xF9FE, 512, 9, 124, 115, AddressForm::Bits16, true},
    {1, 0x1B800, 0xFF, 0x2800, 0x1E000, 1024, 10, 119, 109, AddressForm::Bits24, false},
    {2, 0x1B600, 0xFF, 0x2800, 0x1DE00, 512, 20, 238, 218, AddressForm::Bits24, false},
}};

inline const ModelLayout* Model(int type) {
    return type >= 0 && type < static_cast<int>(kModels.size()) ? &kModels[static_cast<std::size_t>(type)]
                                                                : nullptr;
}

// Caddis's own update of the type-0 model: the signature page twice, then the
// other pages against a total that leaves the signature page out.
inline constexpr int kCaddisEraseTotal = 114;

inline Block MakeCommand(BYTE code) {
    Block b{};
    b[0] = code;
    return b;
}

inline Block ErasePageCommand(int page) {
    Block b = MakeCommand(kErasePage);
    b[1] = static_cast<BYTE>(page);
    return b;
}

// 0x33 and 0x34: 16-bit form bytes 1-2 address, 3-4 length; 24-bit form 1-3 and 4-6.
inline Block TransferCommand(BYTE code, DWORD address, DWORD length, AddressForm form) {
    Block b = MakeCommand(code);
    if (form == AddressForm::Bits16) {
        quillon::PutLe16(&b[1], address);
        quillon::PutLe16(&b[3], length);
    } else {
        quillon::PutLe24(&b[1], address);
        quillon::PutLe24(&b[4], length);
    }
    return b;
}

struct TransferParams {
    DWORD address;
    DWORD length;
};
inline TransferParams ReadTransfer(const Block& b, AddressForm form) {
    if (form == AddressForm::Bits16)
        return {quillon::Le16(&b[1]), quillon::Le16(&b[3])};
    return {quillon::Le24(&b[1]), quillon::Le24(&b[4])};
}

inline Block SignatureCommand(WORD signature = kSignatureWord) {
    Block b = MakeCommand(kWriteSignature);
    quillon::PutLe16(&b[1], signature);
    return b;
}

// The info reply; the first and second words and the last byte mean nothing to the hosts.
struct Info {
    WORD first = 0;
    WORD second = 0;
    WORD word = 0;
    BYTE last = 0;
    bool Running() const { return word == kSignatureWord; }
};

inline Info ParseInfo(const Block& r) {
    return {static_cast<WORD>(r[1] << 8 | r[2]), static_cast<WORD>(r[3] << 8 | r[4]),
            quillon::Le16(&r[kInfoWordLow]), r[7]};
}

inline Block InfoReply(const Info& info) {
    Block r = MakeCommand(kInfo);
    r[1] = static_cast<BYTE>(info.first >> 8);
    r[2] = static_cast<BYTE>(info.first);
    r[3] = static_cast<BYTE>(info.second >> 8);
    r[4] = static_cast<BYTE>(info.second);
    quillon::PutLe16(&r[kInfoWordLow], info.word);
    r[7] = info.last;
    return r;
}

// The WinUSB face: vendor control requests carry the commands and replies, bulk
// pipes the data.
inline constexpr BYTE kRequestTypeOut = 0x40;
inline constexpr BYTE kRequestTypeIn = 0xC0;
inline constexpr BYTE kRequestCommand = 1;
inline constexpr BYTE kRequestReply = 2;
inline constexpr BYTE kPipeIn = 0x81;
inline constexpr BYTE kPipeOut = 0x01;
inline constexpr unsigned kWinusbTimeoutMs = 1000;

// Window messages of an update (sent synchronously to the caller's window).
inline constexpr UINT kWmIapProgress = WM_USER + 332; // wParam progress, lParam total
inline constexpr UINT kWmIapStatus = WM_USER + 333;   // wParam the text (valid during the call), lParam index

} // namespace fennick::boot
