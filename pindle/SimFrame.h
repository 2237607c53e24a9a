// The frames between the transport and the writer simulator: one request and one
// reply per transport call, carried whole by a SOCK_SEQPACKET socket (or handed
// over in-process). All fields little-endian.
//
// Request: u16 op, u16 flags, u32 handle, u32 a, u32 b, then the payload.
// Reply:   u32 ok (1 or 0), u32 value, then the payload.
#pragma once

#include "common/ByteOrder.h"
#include "platform/wintypes.h"

#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace pindle::frame {

enum class Op : WORD {
    Enum = 1,           // a = vendor id, b = product id; reply: u32 device ids in a stable order
    Open = 2,           // a = device id, b = 1 when shared; reply value = handle (0: found, not opened)
    Close = 3,          // handle
    Cmd = 4,            // handle, payload = the command block
    Ack = 5,            // handle, a = length; reply payload = the acknowledgement
    Write = 6,          // handle, payload = the data
    Read = 7,           // handle, a = length; reply payload = exactly a bytes
    SetFeature = 8,     // handle, payload = the report
    GetFeature = 9,     // handle, payload = the request (report id first); reply payload = the report
    ConnectStatus = 10, // handle; reply value 1 while attached
    // Enum and Open with flags = kFaceUsb reach the vendor-specific (WinUSB) face.
    ReportLengths = 11, // handle; reply value = input length | output length << 16 (report id included)
    ReportSlice = 12,   // handle, a = 1 write / 0 read, b = report length; payload = the report to write;
                        // reply value 0: not moved within the slice; else a write's bytes taken,
                        // a read's report in the payload
    UsbControl = 13,    // handle, a = request type, b = request; payload out, or flags = length in
    UsbBulk = 14,       // handle, a = endpoint, b = length of a read; payload out; reply value = bytes
    DeviceInfo = 15,    // handle; reply value = vendor id | product id << 16, payload = u16 release number
    Control = 100,      // payload = a control line (text); reply payload = text
};

inline constexpr WORD kFaceUsb = 1;

inline constexpr std::size_t kRequestHeader = 16;
inline constexpr std::size_t kReplyHeader = 8;
// Largest payload either way: one transport call of the emulators moves up to 65,534 bytes.
inline constexpr std::size_t kMaxPayload = 65536;
inline constexpr std::size_t kMaxFrame = kMaxPayload + kRequestHeader;

struct Request {
    Op op{};
    WORD flags = 0;
    DWORD handle = 0;
    DWORD a = 0;
    DWORD b = 0;
    std::vector<BYTE> payload;
};

struct Reply {
    bool ok = false;
    DWORD value = 0;
    std::vector<BYTE> payload;
};

// Appending and reading the frames' fields; the byte order is the system's one set.
inline void PutU16(std::vector<BYTE>& out, WORD v) {
    BYTE field[2];
    quillon::PutLe16(field, v);
    out.insert(out.end(), field, field + sizeof field);
}
inline void PutU32(std::vector<BYTE>& out, DWORD v) {
    BYTE field[4];
    quillon::PutLe32(field, v);
    out.insert(out.end(), field, field + sizeof field);
}
inline WORD GetU16(const BYTE* p) {
    return quillon::Le16(p);
}
inline DWORD GetU32(const BYTE* p) {
    return quillon::Le32(p);
}

inline std::vector<BYTE> Encode(const Request& r) {
    std::vector<BYTE> out;
    out.reserve(kRequestHeader + r.payload.size());
    PutU16(out, static_cast<WORD>(r.op));
    PutU16(out, r.flags);
    PutU32(out, r.handle);
    PutU32(out, r.a);
    PutU32(out, r.b);
    out.insert(out.end(), r.payload.begin(), r.payload.end());
    return out;
}

inline std::optional<Request> DecodeRequest(std::span<const BYTE> in) {
    if (in.size() < kRequestHeader || in.size() > kMaxFrame)
        return std::nullopt;
    Request r;
    r.op = static_cast<Op>(GetU16(in.data()));
    r.flags = GetU16(in.data() + 2);
    r.handle = GetU32(in.data() + 4);
    r.a = GetU32(in.data() + 8);
    r.b = GetU32(in.data() + 12);
    r.payload.assign(in.begin() + kRequestHeader, in.end());
    return r;
}

inline std::vector<BYTE> Encode(const Reply& r) {
    std::vector<BYTE> out;
    out.reserve(kReplyHeader + r.payload.size());
    PutU32(out, r.ok ? 1 : 0);
    PutU32(out, r.value);
    out.insert(out.end(), r.payload.begin(), r.payload.end());
    return out;
}

inline std::optional<Reply> DecodeReply(std::span<const BYTE> in) {
    if (in.size() < kReplyHeader || in.size() > kMaxPayload + kReplyHeader)
        return std::nullopt;
    Reply r;
    r.ok = GetU32(in.data()) == 1;
    r.value = GetU32(in.data() + 4);
    r.payload.assign(in.begin() + kReplyHeader, in.end());
    return r;
}

inline std::vector<BYTE> TextPayload(std::string_view text) {
    return {text.begin(), text.end()};
}

} // namespace pindle::frame
