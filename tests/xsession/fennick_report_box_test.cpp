// FennickIap in an outside host that has no Qt application, on a display, with its
// reports shown (ShowMsg(1)): against fennick-sim with its adapter unplugged, the
// question which adapter is there and an update of ids the model table does not name
// each report in a box on the display, with the text fennick.ini gives the report;
// each box holds the host until it is answered.
#include "tests/support/xsession.h"

#include "tests/xsession/cases.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using xsession::XSession;
using xsession::XWindow;

class FennickReportBoxTest : public XSession {
protected:
    void TearDown() override {
        for (pid_t pid : m_children) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        XSession::TearDown();
    }

    // A process of the case, ending with it, its output in `out`; `env` added to ours.
    pid_t Start(std::vector<std::string> argv, const std::vector<std::string>& env, const fs::path& out) {
        std::vector<std::string> environment = env;
        for (char** e = environ; *e != nullptr; ++e)
            environment.emplace_back(*e);
        std::vector<char*> args, envp;
        for (std::string& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        for (std::string& e : environment)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const pid_t parent = ::getpid();
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent)
                ::_exit(127);
            ::dup2(fd, STDOUT_FILENO);
            ::dup2(fd, STDERR_FILENO);
            ::execve(args[0], args.data(), envp.data()); // the environment's first entry of a name wins
            ::_exit(127);
        }
        ::close(fd);
        if (pid > 0)
            m_children.push_back(pid);
        return pid;
    }
    // Waits (bounded) until `file` holds `part`.
    static bool WaitForText(const fs::path& file, const std::string& part) {
        const auto deadline = std::chrono::steady_clock::now() + xsession::kPatience;
        while (xsession_cases::Contents(file).find(part) == std::string::npos) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }
    // The host's standard output and error.
    fs::path HostLog() const { return CaseFolder() / "host.log"; }

    std::vector<pid_t> m_children;
};

TEST_F(FennickReportBoxTest, AHostWithoutQtSeesEachReportInABox) {
    const fs::path bin = std::getenv("QUILLON_BIN_DIR");
    const std::string socket = (CaseFolder() / "fennick.sock").string();
    const fs::path simLog = CaseFolder() / "fennick-sim.log";
    ASSERT_GT(Start({(bin / "fennick-sim").string(), "--socket", socket}, {}, simLog), 0);
    ASSERT_TRUE(WaitForText(simLog, socket)) << xsession_cases::Contents(simLog);
    const fs::path ctlLog = CaseFolder() / "fennick-simctl.log";
    const pid_t ctl =
        Start({(bin / "fennick-simctl").string(), "--socket", socket, "unplug", "adapter=1"}, {}, ctlLog);
    int status = 0;
    ASSERT_EQ(::waitpid(ctl, &status, 0), ctl);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << xsession_cases::Contents(ctlLog);

    const pid_t host = Start(
        {FENNICK_REPORT_HOST, (bin / "libfennickiap.so").string(), (CaseFolder() / "fw.hex").string()},
        {"DISPLAY=" + DisplayName(), "QT_QPA_PLATFORM=xcb", "PINDLE_SIM=" + socket,
         "HOME=" + (CaseFolder() / "home").string(), "XDG_CONFIG_HOME=" + (CaseFolder() / "config").string(),
         "XDG_DATA_HOME=" + (CaseFolder() / "data").string(),
         "XDG_RUNTIME_DIR=" + (CaseFolder() / "run").string()},
        HostLog());
    ASSERT_GT(host, 0);

    const struct {
        const char* answered; // what the host prints once the box is answered
        const char* text;     // the box's text: fennick.ini's English text of the report
    } reports[] = {
        {"GetFennickType 0 kind 0", "No Fennick adapter found!\nPlease plug in the adapter and try again."},
        {"UpdateFW2 11", "The adapter is not in fennick.ini!"},
    };
    xclient::WindowId answeredBox = 0;
    for (const auto& r : reports) {
        const auto box =
            WaitFor([&](const XWindow& w) { return w.title == "FennickIap" && w.id != answeredBox; });
        ASSERT_TRUE(box.has_value()) << "no box for \"" << r.text << "\":\n"
                                     << xsession_cases::Contents(HostLog());
        WaitUntilPainted(*box, std::string("xsession-fennick-report-") +
                                   (r.answered[0] == 'G' ? "type" : "update"));
        // The host waits for the answer.
        EXPECT_EQ(xsession_cases::Contents(HostLog()).find(r.answered), std::string::npos);
        EXPECT_EQ(MessageBoxText(*box), r.text);
        Focus(*box);
        Key("Return");
        ASSERT_TRUE(WaitForText(HostLog(), r.answered)) << xsession_cases::Contents(HostLog());
    }
    ASSERT_EQ(::waitpid(host, &status, 0), host);
    m_children.erase(std::find(m_children.begin(), m_children.end(), host));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << xsession_cases::Contents(HostLog());
    // Nothing went to standard error in the boxes' place.
    EXPECT_EQ(xsession_cases::Contents(HostLog()).find("FennickIap:"), std::string::npos)
        << xsession_cases::Contents(HostLog());
}

} // namespace
