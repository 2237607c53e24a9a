// WM_COPYDATA and FindWindow between two processes: this test process (B) and
// the peer program (A), each test in a runtime folder of its own.
#include "platform/winmsg.h"
#include "tests/support/child_process.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

class WinMsgProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        char templ[] = "/tmp/winmsg-proc-XXXXXX";
        ASSERT_NE(::mkdtemp(templ), nullptr);
        m_dir = templ;
        ::setenv("XDG_RUNTIME_DIR", m_dir.c_str(), 1);
    }

    void TearDown() override {
        m_peer.Stop();
        std::filesystem::remove_all(m_dir);
    }

    // Starts the peer and waits until its window is published.
    void StartPeer(const char* mode) {
        int out[2];
        ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
        m_peer = quillon_test::ChildProcess::Start({QUILLON_WINMSG_PEER, mode},
                                                   {.fds = {{out[1], STDOUT_FILENO}}});
        ::close(out[1]);
        const std::string line = quillon_test::ReadLine(out[0], std::chrono::seconds(60));
        ::close(out[0]);
        ASSERT_EQ(line, "ready");
    }

    // Waits for the peer to end; its exit status, or 128 + the signal that ended it.
    int WaitPeer() {
        const auto end = m_peer.Wait(std::chrono::seconds(60));
        if (!end)
            return -1;
        return end->Exited() ? end->Code() : 128 + end->Signal();
    }

    std::vector<fs::path> Sockets() const {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(m_dir + "/quillon")) {
            if (e.path().extension() == ".sock") {
                out.push_back(e.path());
            }
        }
        return out;
    }

    static LRESULT SendData(HWND to, ULONG_PTR code, const void* data, DWORD size) {
        COPYDATASTRUCT cds{code, size, const_cast<void*>(data)};
        return SendMessage(to, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
    }

    std::string m_dir;
    quillon_test::ChildProcess m_peer;
};

TEST_F(WinMsgProcessTest, CopyDataBothWaysInsideOneCall) {
    std::vector<std::string> received; // by this process's window, in order
    HWND self = CreateWindowHandle(
        [&](HWND, UINT msg, WPARAM, LPARAM lParam) -> LRESULT {
            if (msg != WM_COPYDATA) {
                return 0;
            }
            const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
            const auto* text = static_cast<const char*>(cds->lpData);
            received.push_back(std::to_string(cds->dwData) + " " + std::string(text, cds->cbData - 1));
            return 7;
        },
        "QuillonTestB", "B");
    StartPeer("serve");

    HWND peer = FindWindow("QuillonTest", nullptr);
    ASSERT_NE(peer, nullptr);
    EXPECT_NE(peer, self);
    EXPECT_EQ(FindWindow(nullptr, "Quillon Test Window"), peer);
    EXPECT_EQ(FindWindow("quillontest", "Quillon Test Window"), peer);
    EXPECT_EQ(FindWindow(nullptr, "quillon test window"), peer); // no case, as on Windows
    EXPECT_EQ(FindWindow(nullptr, "Quillon Test"), nullptr);
    EXPECT_TRUE(IsWindow(peer));
    EXPECT_EQ(GetWindowText(peer), "Quillon Test Window");

    // The peer's handler sends 765 back before it answers; ours runs inside our call.
    EXPECT_EQ(SendData(peer, 515, "QuillonTX", 9), 5157);
    EXPECT_EQ(received, (std::vector<std::string>{"765 hello from A"}));

    // Exactly cbData bytes arrive, none as a null pointer; other messages are not carried.
    EXPECT_EQ(SendData(peer, 600, nullptr, 0), 600);
    std::vector<unsigned char> big(300000);
    std::iota(big.begin(), big.end(), 0);
    EXPECT_EQ(SendData(peer, 600, big.data(), static_cast<DWORD>(big.size())),
              std::accumulate(big.begin(), big.end(), LRESULT{0}));
    EXPECT_EQ(SendMessage(peer, WM_USER, 1, 2), 0);
    EXPECT_FALSE(PostMessage(peer, WM_USER, 1, 2));
    EXPECT_FALSE(DestroyWindow(peer));

    // A peer that ended is gone for good.
    EXPECT_EQ(SendData(peer, 999, nullptr, 0), 1);
    EXPECT_EQ(WaitPeer(), 0);
    EXPECT_FALSE(IsWindow(peer));
    EXPECT_EQ(SendData(peer, 600, nullptr, 0), 0);
    EXPECT_EQ(FindWindow("QuillonTest", nullptr), nullptr);
    EXPECT_EQ(Sockets().size(), 1u); // only ours
    DestroyWindow(self);
}

// A peer's handler that lets its sender go before it serves anything else, while it
// waits for this process inside the call: as long as it serves nothing there, this
// call gets the handler's own answer; when this process sends it a command meanwhile,
// the peer answers the first call before it serves the second.
TEST_F(WinMsgProcessTest, APeerLetsItsSenderGoBeforeItServesAnythingElse) {
    std::vector<std::string> received;
    HWND peer = nullptr;
    bool sendBack = false;
    LRESULT nested = 0;
    HWND self = CreateWindowHandle(
        [&](HWND, UINT msg, WPARAM, LPARAM lParam) -> LRESULT {
            if (msg == WM_COPYDATA) {
                const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
                const auto* text = static_cast<const char*>(cds->lpData);
                received.push_back(std::to_string(cds->dwData) + " " + std::string(text, cds->cbData - 1));
                if (sendBack) {
                    nested = SendData(peer, 600, nullptr, 0);
                }
            }
            return 1;
        },
        "QuillonTestB", "B");
    StartPeer("serve");
    peer = FindWindow("QuillonTest", nullptr);
    ASSERT_NE(peer, nullptr);

    EXPECT_EQ(SendData(peer, 602, nullptr, 0), -1);
    sendBack = true;
    EXPECT_EQ(SendData(peer, 602, nullptr, 0), 6020);
    EXPECT_EQ(nested, 600);
    EXPECT_EQ(received, (std::vector<std::string>{"765 serve me", "765 serve me"}));
    EXPECT_EQ(SendData(peer, 999, nullptr, 0), 1);
    EXPECT_EQ(WaitPeer(), 0);
    DestroyWindow(self);
}

// Registered messages and show requests reach a window of another process of
// the user, with their values; ordinary messages still do not.
TEST_F(WinMsgProcessTest, RegisteredMessagesAndShowRequestsCrossProcesses) {
    StartPeer("serve");
    HWND peer = FindWindow("QuillonTest", nullptr);
    ASSERT_NE(peer, nullptr);
    const UINT ping = RegisterWindowMessage("QUILLON_PEER_PING");
    ASSERT_GE(ping, 0xC000u);
    EXPECT_EQ(SendMessage(peer, ping, 40, -2), 39);
    EXPECT_EQ(SendMessage(peer, RegisterWindowMessage("QUILLON_OTHER"), 40, 2), 0); // not handled there
    EXPECT_EQ(SendData(peer, 601, nullptr, 0), -1);
    EXPECT_TRUE(ShowWindow(peer, SW_SHOWMINNOACTIVE));
    EXPECT_EQ(SendData(peer, 601, nullptr, 0), SW_SHOWMINNOACTIVE);
    EXPECT_EQ(SendMessage(peer, WM_SHOWWINDOW, SW_RESTORE, 0), 0); // only as a show request
    EXPECT_EQ(SendData(peer, 601, nullptr, 0), SW_SHOWMINNOACTIVE);

    EXPECT_EQ(SendData(peer, 999, nullptr, 0), 1);
    EXPECT_EQ(WaitPeer(), 0);
    EXPECT_EQ(SendMessage(peer, ping, 1, 1), 0);
    EXPECT_FALSE(ShowWindow(peer, SW_MINIMIZE));
}

// A show request to a window of this process reaches its handler too.
TEST(WinMsgShowTest, ShowRequestReachesALocalWindow) {
    WPARAM shown = 99;
    HWND w = CreateWindowHandle([&](HWND, UINT msg, WPARAM wParam, LPARAM) -> LRESULT {
        if (msg == WM_SHOWWINDOW)
            shown = wParam;
        return 0;
    });
    EXPECT_TRUE(ShowWindow(w, SW_MINIMIZE));
    EXPECT_EQ(shown, static_cast<WPARAM>(SW_MINIMIZE));
    DestroyWindow(w);
    EXPECT_FALSE(ShowWindow(w, SW_MINIMIZE));
}

// Without a runtime folder from the session, processes of this user still meet, in
// a private folder under their own home rather than at a name in /tmp that another
// user could have made first.
TEST_F(WinMsgProcessTest, WithoutXdgRuntimeDirPeersMeetUnderTheHome) {
    ::unsetenv("XDG_RUNTIME_DIR");
    for (const bool cacheSet : {true, false}) {
        const fs::path home = fs::path(m_dir) / (cacheSet ? "home1" : "home2");
        const fs::path run =
            cacheSet ? fs::path(m_dir) / "cache" / "quillon" / "run" : home / ".cache" / "quillon" / "run";
        fs::create_directories(home);
        ::setenv("HOME", home.c_str(), 1);
        if (cacheSet)
            ::setenv("XDG_CACHE_HOME", (fs::path(m_dir) / "cache").c_str(), 1);
        else
            ::unsetenv("XDG_CACHE_HOME");
        StartPeer("serve");
        HWND peer = FindWindow("QuillonTest", nullptr);
        ASSERT_NE(peer, nullptr) << run;
        EXPECT_EQ(SendData(peer, 600, nullptr, 0), 600);
        struct stat st {};
        ASSERT_EQ(::lstat(run.c_str(), &st), 0) << run;
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(st.st_uid, ::getuid());
        EXPECT_EQ(SendData(peer, 999, nullptr, 0), 1);
        EXPECT_EQ(WaitPeer(), 0);
    }
}

TEST_F(WinMsgProcessTest, ManyThreadsSendWhileTheOwnerPumps) {
    // Worker threads send at once; each call makes the peer send back to our
    // window, which this thread serves by pumping.
    constexpr int kThreads = 4;
    constexpr int kCalls = 20;
    std::atomic<int> callsBack = 0;
    HWND self = CreateWindowHandle(
        [&](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT { return msg == WM_COPYDATA ? ++callsBack, 7 : 0; },
        "QuillonTestB");
    StartPeer("serve");
    HWND peer = FindWindow("QuillonTest", nullptr);
    ASSERT_NE(peer, nullptr);
    std::atomic<int> finished = 0;
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&] {
            for (int i = 0; i < kCalls; ++i) {
                EXPECT_EQ(SendData(peer, 515, "QuillonTX", 9), 5157);
            }
            ++finished;
        });
    }
    while (finished < kThreads) {
        WaitAndPumpMessages(50);
    }
    for (auto& w : workers) {
        w.join();
    }
    EXPECT_EQ(callsBack, kThreads * kCalls);
    DestroyWindow(self);
}

TEST_F(WinMsgProcessTest, PeerKilledDuringTheCallGivesZero) {
    // The peer, inside our call, sends 766 back and then hangs; our handler kills
    // it, and our pending send must end with 0 instead of waiting for ever.
    HWND self = CreateWindowHandle(
        [&](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
            if (msg == WM_COPYDATA) {
                m_peer.Signal(SIGKILL);
            }
            return 1;
        },
        "QuillonTestB");
    StartPeer("die");
    HWND peer = FindWindow("QuillonTest", nullptr);
    ASSERT_NE(peer, nullptr);
    EXPECT_EQ(SendData(peer, 515, "QuillonTX", 9), 0);
    EXPECT_EQ(WaitPeer(), 128 + SIGKILL);

    // Its socket is left behind; the next search ignores and removes it.
    EXPECT_EQ(Sockets().size(), 2u);
    EXPECT_EQ(FindWindow("QuillonTest", nullptr), nullptr);
    EXPECT_EQ(Sockets().size(), 1u);
    DestroyWindow(self);
}

TEST_F(WinMsgProcessTest, MalformedRequestsAreDroppedAndThePeerStaysUsable) {
    StartPeer("serve");
    auto sockets = Sockets();
    ASSERT_EQ(sockets.size(), 1u);
    auto request = [&](std::vector<std::uint32_t> words) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, sockets[0].c_str(), sizeof addr.sun_path - 1);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ::send(fd, words.data(), words.size() * sizeof words[0], MSG_NOSIGNAL);
        char c;
        ssize_t n = ::recv(fd, &c, 1, 0);
        ::close(fd);
        return n > 0; // answered, rather than closed (or reset) by the peer
    };
    constexpr std::uint32_t kMagic = 0x314D5751;
    EXPECT_FALSE(request({kMagic, 2, 0xFFFFFFF0u})); // an absurd length
    EXPECT_FALSE(request({kMagic, 2, 4, 0}));        // shorter than its fixed part
    EXPECT_FALSE(request({0xDEADBEEF, 1, 0}));       // not our protocol
    EXPECT_FALSE(request({kMagic, 7, 0}));           // an unknown request

    HWND peer = FindWindow("QuillonTest", nullptr);
    ASSERT_NE(peer, nullptr);
    EXPECT_EQ(SendData(peer, 600, "\x01\x02", 2), 3);
}

TEST_F(WinMsgProcessTest, APeerThatAcceptsNothingCostsABoundedWait) {
    // A live process whose connection queue is full (stopped, say) sorts first; a
    // search must give up on it and still find the peer behind it.
    FindWindow("Nothing", nullptr); // makes the runtime folder
    const std::string stuck = m_dir + "/quillon/0-stuck.sock";
    int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, stuck.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    std::vector<int> queued;
    for (int i = 0; i < 64; ++i) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        const int r = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        queued.push_back(fd);
        if (r != 0) {
            ASSERT_EQ(errno, EAGAIN);
            break;
        }
    }
    StartPeer("serve");
    HWND peer = FindWindow("QuillonTest", nullptr);
    EXPECT_NE(peer, nullptr);
    EXPECT_TRUE(fs::exists(stuck)); // alive: its socket stays
    for (int fd : queued) {
        ::close(fd);
    }
    ::close(listener);
}

} // namespace
