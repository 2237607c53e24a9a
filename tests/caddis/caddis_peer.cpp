// The other process of the Caddis tests: it loads Caddis and runs the commands it
// reads from standard input, one a line, answering each with one line:
//   load library|dlopen PATH   1 when the library loaded (LoadLibrary runs its start-up)
//   unload                     FreeLibrary or dlclose
//   open VID PID [T]           "<result> <handle>"       close [T]    lock T    unlock
//   read OFF LEN [T]           "<result> <hex>"          write OFF HEX [T] (length = bytes)
//   write-len OFF LEN [T]      writes LEN bytes of 0x5A
//   vidpid                     "<vid> <pid>" in hex      boxes   "<count>|text|text..."
//   has NAME                   1 when the loaded library exports NAME
//   section-set PORT MODE      section-get  "<port> <mode> <owners>"  (the shared section itself)
//   register NAME              RegisterWindowMessage     pranvel-connect  ConnectToWriter's result
//   quit                       exits normally (the unload runs)   exit-now  _exit without any unload
// Time-outs T default to INFINITE. Message boxes are recorded, never shown.
#include "caddis/SharedSection.h"
#include "pindle/Pindle.h"
#include "platform/module.h"
#include "platform/msgbox.h"
#include "platform/winmsg.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <unistd.h>

namespace {

using HANDLE = void*;
// Number returns this for an absent argument, so "lock" with no time-out passes 0xFFFFFFFF to the
// library.
constexpr DWORD kInfinite = 0xFFFFFFFF;

// Pointers to the exports of whichever library "load" opened; all are null before a load and after
// an unload, and Run takes a null lock as "not loaded".
struct Api {
    int (*lock)(DWORD) = nullptr;
    int (*unlock)() = nullptr;
    int (*open)(DWORD, DWORD, HANDLE*, DWORD) = nullptr;
    int (*close)(DWORD) = nullptr;
    int (*read)(DWORD, DWORD, BYTE*, DWORD) = nullptr;
    int (*write)(DWORD, DWORD, const BYTE*, DWORD) = nullptr;
    int (*vidpid)(WORD*, WORD*) = nullptr;
};

Api g_api;
// Bind and "has" look in g_module first and fall back to g_dl.
HMODULE g_module = nullptr;
void* g_dl = nullptr;
// Texts handed to the message-box handler set in main, in order, reported by "boxes".
std::vector<std::string> g_boxes;
// Opened by the first section command and kept; reset in main before a normal return.
std::unique_ptr<caddis::SharedSection> g_section;

// An export the library lacks leaves the pointer null.
template <class F> void Bind(F& fn, const char* name) {
    fn = reinterpret_cast<F>(g_module ? GetProcAddress(g_module, name) : ::dlsym(g_dl, name));
}

void BindAll() {
    Bind(g_api.lock, "LockFennick");
    Bind(g_api.unlock, "UnLockFennick");
    Bind(g_api.open, "OpenFennick");
    Bind(g_api.close, "CloseFennick");
    Bind(g_api.read, "Fennick_ReadData");
    Bind(g_api.write, "Fennick_WriteData");
    Bind(g_api.vidpid, "GetFennickVidPid");
}

// Base 0 lets an argument be written as "0x3A51", "017" (octal) or "100"; text that is no number
// makes std::stoul throw.
DWORD Number(const std::string& text, DWORD def = kInfinite) {
    if (text.empty())
        return def;
    return static_cast<DWORD>(std::stoul(text, nullptr, 0));
}

// Two upper-case digits a byte, so {0xFF, 0x0A} gives "FF0A"; buf holds two digits and the
// terminating zero.
std::string Hex(const BYTE* data, std::size_t n) {
    std::string out;
    char buf[3];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%02X", data[i]);
        out += buf;
    }
    return out;
}

// Takes the digits two at a time and drops an odd last one, so "ABC" gives {0xAB}.
std::vector<BYTE> FromHex(const std::string& text) {
    std::vector<BYTE> out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        out.push_back(static_cast<BYTE>(std::stoul(text.substr(i, 2), nullptr, 16)));
    return out;
}

// Expects w to hold at least one word, as main skips empty lines. Commands handled before the
// g_api.lock check work with no library loaded.
std::string Run(const std::vector<std::string>& w) {
    const std::string& cmd = w[0];
    // A missing word gives an empty string, which Number turns into its default.
    auto arg = [&](std::size_t i) { return i < w.size() ? w[i] : std::string(); };
    if (cmd == "load") {
        if (arg(1) == "library") {
            g_module = LoadLibrary(arg(2));
        } else {
            g_dl = ::dlopen(arg(2).c_str(), RTLD_NOW | RTLD_LOCAL);
        }
        // Either handle counts as a load.
        if (!g_module && !g_dl)
            return "0";
        BindAll();
        return "1";
    }
    if (cmd == "unload") {
        // With neither handle open, ok is false and the reply is "0"; the state below is cleared
        // in every case, so no pointer into a freed library survives.
        const bool ok = g_module ? FreeLibrary(g_module) != 0 : g_dl && ::dlclose(g_dl) == 0;
        g_module = nullptr;
        g_dl = nullptr;
        g_api = {};
        return ok ? "1" : "0";
    }
    if (cmd == "boxes") {
        // The count, then each text after a bar: two boxes "a" and "b" give "2|a|b".
        std::string out = std::to_string(g_boxes.size());
        for (const auto& b : g_boxes)
            out += "|" + b;
        return out;
    }
    if (cmd == "register")
        return std::to_string(RegisterWindowMessage(arg(1)));
    if (cmd == "pranvel-connect") {
        HMODULE pranvel = LoadLibrary("Pranvel.dll");
        // "no pranvel" answers both a library that failed to load and one without ConnectToWriter.
        auto connect = pranvel ? platform::GetProc<int (*)()>(pranvel, "ConnectToWriter") : nullptr;
        return connect ? std::to_string(connect()) : "no pranvel";
    }
    if (cmd == "section-set" || cmd == "section-get") {
        std::string error;
        if (!g_section)
            g_section = caddis::SharedSection::Open(error);
        if (!g_section)
            return "no section: " + error;
        if (cmd == "section-set") {
            g_section->SetPortType(static_cast<INT>(Number(arg(1))));
            g_section->SetExecMode(arg(2));
            return "1";
        }
        // The reply is the port type, the mode text and the owner count, e.g. "0 QZ19B0 0".
        return std::to_string(g_section->PortType()) + " " + g_section->ExecMode() + " " +
               std::to_string(g_section->Data().ownerCount);
    }
    if (cmd == "has") {
        const char* name = arg(1).c_str();
        return (g_module ? GetProcAddress(g_module, name) : g_dl ? ::dlsym(g_dl, name) : nullptr) ? "1" : "0";
    }
    if (!g_api.lock)
        return "not loaded";
    if (cmd == "lock")
        return std::to_string(g_api.lock(Number(arg(1))));
    if (cmd == "unlock")
        return std::to_string(g_api.unlock());
    if (cmd == "open") {
        HANDLE h = nullptr;
        const int r = g_api.open(Number(arg(1)), Number(arg(2)), &h, Number(arg(3)));
        char buf[64];
        // The # flag adds 0x to a non-zero handle; a null handle prints as "0".
        std::snprintf(buf, sizeof buf, "%d %#lx", r,
                      static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(h)));
        return buf;
    }
    if (cmd == "open-null")
        return std::to_string(g_api.open(Number(arg(1)), Number(arg(2)), nullptr, Number(arg(3))));
    if (cmd == "close")
        return std::to_string(g_api.close(Number(arg(1))));
    if (cmd == "read") {
        // The buffer is one byte longer than LEN; only LEN bytes are shown, and only when the read
        // returned non-zero, e.g. "read 0 1" gives "1 FF".
        std::vector<BYTE> buf(Number(arg(2)) + 1);
        const int r = g_api.read(Number(arg(1)), Number(arg(2)), buf.data(), Number(arg(3)));
        return std::to_string(r) + " " + (r ? Hex(buf.data(), Number(arg(2))) : "");
    }
    if (cmd == "write") {
        // The length passed is the number of bytes decoded, so "write 0 A55C" writes two bytes.
        const auto data = FromHex(arg(2));
        return std::to_string(
            g_api.write(Number(arg(1)), static_cast<DWORD>(data.size()), data.data(), Number(arg(3))));
    }
    if (cmd == "write-len") {
        const std::vector<BYTE> data(Number(arg(2)), 0x5A);
        return std::to_string(g_api.write(Number(arg(1)), Number(arg(2)), data.data(), Number(arg(3))));
    }
    if (cmd == "vidpid") {
        // Starting at 1 makes any value the call leaves unwritten show as 0001.
        WORD vid = 1, pid = 1;
        g_api.vidpid(&vid, &pid);
        char buf[32];
        std::snprintf(buf, sizeof buf, "%04X %04X", vid, pid);
        return buf;
    }
    return "unknown command " + cmd;
}

} // namespace

int main() {
    const pid_t parent = ::getppid();
    if (::getppid() != parent)
        return 1;
    // Records each text and returns 1 without showing anything.
    platform::SetMessageBoxHandler([](HWND, const std::string& text, const std::string&, UINT) {
        g_boxes.push_back(text);
        return 1;
    });
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::vector<std::string> words;
        for (std::string w; in >> w;)
            words.push_back(w);
        if (words.empty())
            continue;
        // Breaking out lets g_section be reset and the process end normally; "exit-now" skips both
        // through _exit.
        if (words[0] == "quit")
            break;
        if (words[0] == "exit-now")
            ::_exit(0);
        std::printf("%s\n", Run(words).c_str());
        // Flushed after each reply so the parent, reading a pipe, sees the line at once.
        std::fflush(stdout);
    }
    g_section.reset();
    return 0;
}
