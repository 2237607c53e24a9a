// An outside host without Qt and without the platform library, as a development
// environment is: it loads Caddis and FennickIap from FOLDER with dlopen and calls
// exports that raise a box, each call on a new thread of its own:
//   library-threads-host FOLDER STEP...
//   speed    Caddis: xconnect(2) (the FTDI cable), then SetConnectionSpeed(3)
//   type     FennickIap, its reports shown: GetFennickType, which finds no adapter
//   ids      FennickIap, its reports shown: UpdateFW2 of ids fennick.ini does not name
//   A+B      the calls A and B on two threads at once
//   types:T:N  T threads at once, each calling GetFennickType N times (its reports
//            shown), every other thread switching the language between calls, then
//            "types: <calls that found no adapter> <odd texts>": a call must answer 0
//            with kind 0, and GetErrorMsg either empty (another call has just begun)
//            or the text of no adapter in one of the two languages
//   first:T  both libraries opened, nothing called yet; then T threads at once, each
//            making the first call of one library (Caddis's SetPollingDeviceID or
//            FennickIap's ShowMsg, every other thread), so both start-ups run
//            together; then "first: <threads whose call answered>"
//   unload   closes the libraries, then goes on for longer than any wait of theirs
// Each step's threads have ended before the next step starts; every call prints
// "<call> returned" once it has returned.
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using WORD = unsigned short;
using DWORD = unsigned int;

std::string g_folder;
std::mutex g_mutex;
void* g_caddis = nullptr;
void* g_iap = nullptr;

// A library of the folder, opened at its first call (FennickIap holds Caddis for
// good, so a host that never calls it can still unload Caddis whole).
void* Open(void*& library, const char* file) {
    std::lock_guard lock(g_mutex);
    if (library == nullptr) {
        library = ::dlopen((g_folder + "/" + file).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            std::fprintf(stderr, "%s\n", ::dlerror());
    }
    return library;
}

template <class F> F Bind(void* library, const char* name) {
    return library != nullptr ? reinterpret_cast<F>(::dlsym(library, name)) : nullptr;
}

bool Call(const std::string& call) {
    if (call == "speed") {
        void* caddis = Open(g_caddis, "libcaddis.so");
        const auto connect = Bind<int (*)(int)>(caddis, "xconnect");
        const auto setSpeed = Bind<void (*)(int)>(caddis, "SetConnectionSpeed");
        if (!connect || !setSpeed)
            return false;
        connect(2);
        setSpeed(3);
    } else if (call == "type") {
        void* iap = Open(g_iap, "libfennickiap.so");
        const auto showMsg = Bind<int (*)(int)>(iap, "ShowMsg");
        const auto getType = Bind<int (*)(WORD*)>(iap, "GetFennickType");
        if (!showMsg || !getType)
            return false;
        showMsg(1);
        WORD kind = 0xFFFF;
        getType(&kind);
    } else if (call == "ids") {
        void* iap = Open(g_iap, "libfennickiap.so");
        const auto showMsg = Bind<int (*)(int)>(iap, "ShowMsg");
        const auto update2 = Bind<int (*)(WORD, WORD, const char*, void*)>(iap, "UpdateFW2");
        if (!showMsg || !update2)
            return false;
        showMsg(1);
        update2(0x9999, 0x3A51, "fw.hex", nullptr);
    } else {
        std::fprintf(stderr, "unknown call %s\n", call.c_str());
        return false;
    }
    std::printf("%s returned\n", call.c_str());
    // The leak checker ends a sanitized process at its exit without flushing.
    std::fflush(stdout);
    return true;
}

constexpr const char* kNoAdapterText = "No Fennick adapter found!\nPlease plug in the adapter and try again.";
constexpr const char* kNoAdapterChinese = "未找到 Fennick 适配器！";

// T threads calling GetFennickType N times each, all at once.
bool TypeStorm(int threads, int calls) {
    void* iap = Open(g_iap, "libfennickiap.so");
    const auto showMsg = Bind<int (*)(int)>(iap, "ShowMsg");
    const auto getType = Bind<int (*)(WORD*)>(iap, "GetFennickType");
    const auto errorMsg = Bind<std::string (*)()>(iap, "GetErrorMsg");
    const auto setLang = Bind<int (*)(int)>(iap, "SetLang");
    if (!showMsg || !getType || !errorMsg || !setLang)
        return false;
    showMsg(1);
    std::atomic<int> nothing{0};
    std::atomic<int> odd{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            for (int c = 0; c < calls; ++c) {
                // Half the threads switch the language between English and Simplified
                // Chinese, so the texts the calls keep and show differ in length.
                if (t % 2)
                    setLang(c % 2 ? 936 : 1252);
                WORD kind = 0xFFFF;
                if (getType(&kind) == 0 && kind == 0)
                    ++nothing;
                const std::string text = errorMsg();
                if (!text.empty() && text != kNoAdapterText && text != kNoAdapterChinese)
                    ++odd;
            }
        });
    for (std::thread& thread : pool)
        thread.join();
    std::printf("types: %d %d\n", nothing.load(), odd.load());
    std::fflush(stdout);
    return true;
}

// Both libraries' first calls from T threads released together.
bool FirstCalls(int threads) {
    const auto showMsg = Bind<int (*)(int)>(Open(g_iap, "libfennickiap.so"), "ShowMsg");
    const auto polling = Bind<int (*)(DWORD, DWORD)>(Open(g_caddis, "libcaddis.so"), "SetPollingDeviceID");
    if (!showMsg || !polling)
        return false;
    std::atomic<bool> go{false};
    std::atomic<int> answered{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            while (!go)
                std::this_thread::yield();
            answered += (t % 2 ? showMsg(0) == 0 : polling(0, 0) == 1) ? 1 : 0;
        });
    go = true;
    for (std::thread& thread : pool)
        thread.join();
    std::printf("first: %d\n", answered.load());
    std::fflush(stdout);
    return true;
}

bool LibraryMapped(const char* name) {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find(name) != std::string::npos)
            return true;
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: library-threads-host FOLDER STEP...\n");
        return 2;
    }
    g_folder = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string step = argv[i];
        if (step == "unload") {
            for (void* library : {g_iap, g_caddis})
                if (library != nullptr)
                    ::dlclose(library);
            g_iap = g_caddis = nullptr;
            std::this_thread::sleep_for(std::chrono::milliseconds(2500));
            std::printf("unloaded, Caddis mapped %d\n", LibraryMapped("libcaddis.so") ? 1 : 0);
            std::fflush(stdout);
            continue;
        }
        if (int threads = 0; std::sscanf(step.c_str(), "first:%d", &threads) == 1) {
            if (!FirstCalls(threads))
                return 1;
            continue;
        }
        if (int threads = 0, calls = 0; std::sscanf(step.c_str(), "types:%d:%d", &threads, &calls) == 2) {
            if (!TypeStorm(threads, calls))
                return 1;
            continue;
        }
        std::vector<std::string> calls;
        for (std::size_t from = 0;;) {
            const std::size_t plus = step.find('+', from);
            calls.push_back(step.substr(from, plus == std::string::npos ? std::string::npos : plus - from));
            if (plus == std::string::npos)
                break;
            from = plus + 1;
        }
        std::vector<std::thread> threads;
        std::vector<char> ok(calls.size(), 0);
        for (std::size_t c = 0; c < calls.size(); ++c)
            threads.emplace_back([&, c] { ok[c] = Call(calls[c]) ? 1 : 0; });
        for (std::thread& thread : threads)
            thread.join();
        for (const char good : ok)
            if (!good)
                return 1;
    }
    return 0;
}
