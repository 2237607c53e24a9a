// The wire between processes that share windows (private to the platform
// library): stream sockets to peers of the same user, and the frames on them.
//
// A request is one frame {magic, type, length, payload} on a fresh connection,
// answered by one frame:
//   LIST      no payload; the reply lists the published windows, each as
//             {id u64, class length u32, title length u32, class, title}
//   COPYDATA  {window id u64, dwData u64, cbData u32, cbData bytes}; the reply is
//             the handler's result as an i64
//   MESSAGE   {window id u64, msg u32, wParam u64, lParam i64}: a registered message
//             (0xC000-0xFFFF) or a show request (WM_SHOWWINDOW), values only; the
//             reply is the handler's result as an i64
// Numbers are in host byte order: both ends are on this machine.
#pragma once

#include "platform/unique_fd.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace platform::detail {

inline constexpr std::uint32_t kFrameMagic = 0x314D5751; // "QWM1"
inline constexpr std::uint32_t kList = 1;
inline constexpr std::uint32_t kCopyData = 2;
inline constexpr std::uint32_t kListReply = 0x81;
inline constexpr std::uint32_t kCopyDataReply = 0x82;
inline constexpr std::uint32_t kMessage = 3;
inline constexpr std::uint32_t kMessageReply = 0x83;
inline constexpr std::size_t kMessageSize = 8 + 4 + 8 + 8; // window id, msg, wParam, lParam
inline constexpr std::uint32_t kMaxCopyData = 64u << 20;   // far above any text or transfer the system sends
inline constexpr std::uint32_t kMaxListReply = 1u << 20;   // window classes and titles are short
inline constexpr std::size_t kCopyDataHead = 8 + 8 + 4;    // window id, dwData, cbData

struct FrameHeader {
    std::uint32_t magic;
    std::uint32_t type;
    std::uint32_t length;
};

using Fd = platform::UniqueFd;

// Reads exactly `size` bytes; false when the peer closes or stalls for `timeoutMs`.
bool ReadAll(int fd, void* data, std::size_t size, int timeoutMs);
bool SendFrame(int fd, std::uint32_t type, const std::vector<char>& payload);
// A header of our protocol (any type and length), or nothing.
std::optional<FrameHeader> ReadHeader(int fd, int timeoutMs);
// The payload of a reply frame of `type` and at most `maxLength` bytes, or nothing.
std::optional<std::vector<char>> ReadReply(int fd, std::uint32_t type, std::uint32_t maxLength,
                                           int timeoutMs);

template <typename T> void Put(std::vector<char>& out, T value) {
    const auto* p = reinterpret_cast<const char*>(&value);
    out.insert(out.end(), p, p + sizeof value);
}

template <typename T> bool Get(const std::vector<char>& in, std::size_t& pos, T& value) {
    if (in.size() - pos < sizeof value) {
        return false;
    }
    std::memcpy(&value, in.data() + pos, sizeof value);
    pos += sizeof value;
    return true;
}

// Whether the process at the other end of a connected socket runs as this user.
bool PeerIsSameUser(int fd);

// A stream socket listening at `path`, or an invalid Fd. It is bound at `temp`
// and renamed to `path` only once it listens, so a peer that finds the name
// refused knows the process behind it is gone.
Fd ListenAt(const std::string& path, const std::string& temp);

// Connects to a peer process's socket, refused unless the peer runs as this user.
// A socket nobody listens on any more was left by a process that died and is
// removed.
Fd ConnectPeer(const std::string& path);

} // namespace platform::detail
