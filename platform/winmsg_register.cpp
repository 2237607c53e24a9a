// Registered window messages. The names live one per line in a file of the
// per-user runtime folder, in the order they were first registered; a name's
// number is 0xC000 plus its line. Every process appends under an exclusive
// flock, so two processes registering at once never give one number twice.
// Without a runtime folder the numbers are this process's own.
#include "platform/winmsg.h"

#include "platform/nocase.h"
#include "platform/runtime_dir.h"
#include "platform/winmsg_wire.h"

#include <cerrno>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr UINT kFirstRegistered = 0xC000;
constexpr UINT kLastRegistered = 0xFFFF;

struct Registry {
    std::mutex mutex;
    std::map<std::string, UINT> known; // lower-case name -> number
    std::vector<std::string> local;    // names numbered in this process alone
};

Registry& Names() {
    static Registry r;
    return r;
}

std::vector<std::string> ReadLines(int fd) {
    std::string text;
    char buf[4096];
    ::lseek(fd, 0, SEEK_SET);
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    std::vector<std::string> lines;
    std::size_t from = 0;
    // A line without its newline was cut short by a writer that died: not a name.
    for (std::size_t nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1)
        lines.push_back(text.substr(from, nl - from));
    if (from != text.size())
        (void)::ftruncate(fd, static_cast<off_t>(from));
    return lines;
}

// The number from the shared file; 0 when the file cannot be used.
UINT RegisterShared(const std::string& key) {
    const auto dir = platform::detail::RuntimeDir();
    if (!dir)
        return 0;
    const std::string path = *dir + "/registered-messages";
    platform::detail::Fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.Valid())
        return 0;
    while (::flock(fd.Get(), LOCK_EX) != 0)
        if (errno != EINTR)
            return 0;
    const auto lines = ReadLines(fd.Get());
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == key)
            return static_cast<UINT>(kFirstRegistered + i);
    if (kFirstRegistered + lines.size() > kLastRegistered)
        return 0;
    const std::string line = key + "\n";
    ::lseek(fd.Get(), 0, SEEK_END);
    if (::write(fd.Get(), line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        return 0;
    return static_cast<UINT>(kFirstRegistered + lines.size());
}

} // namespace

UINT RegisterWindowMessage(std::string_view name) {
    // A line break would split one name into two lines of the shared file.
    if (name.empty() || name.find_first_of("\n\r") != std::string_view::npos)
        return 0;
    const std::string key = platform::detail::ToLower(name);
    Registry& r = Names();
    std::lock_guard lock(r.mutex);
    if (auto it = r.known.find(key); it != r.known.end())
        return it->second;
    UINT number = r.local.empty() ? RegisterShared(key) : 0;
    if (number == 0) {
        // Numbers of this process alone count down from the top, clear of the shared ones.
        if (r.local.size() > kLastRegistered - kFirstRegistered)
            return 0;
        r.local.push_back(key);
        number = static_cast<UINT>(kLastRegistered + 1 - r.local.size());
    }
    r.known.emplace(key, number);
    return number;
}
