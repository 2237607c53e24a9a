// The libraries' boxes in an outside host that has no Qt application and no
// message-box handler of its own: the host started on the case's display, and
// each box it shows met as a user meets it: on the display, with its title and
// text, holding the host until it is answered.
#pragma once

#include "tests/support/xsession.h"

#include "tests/xsession/cases.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace xsession_cases {

// A box the host shows: its title and text, and what the host prints once the
// box is answered.
struct HostBox {
    const char* answered;
    const char* title;
    const char* text;
};

class HostBoxTest : public xsession::XSession {
protected:
    // A process of the case, ending with it, its standard output and error in `out`;
    // `env` changes ours ("NAME=value", "NAME" alone removes it).
    static quillon_test::ChildProcess Start(const std::vector<std::string>& argv,
                                            const std::vector<std::string>& env,
                                            const std::filesystem::path& out) {
        return quillon_test::ChildProcess::Start(argv, {.env = env, .out = out, .errToOut = true});
    }
    // Waits (bounded) until `file` holds `part`.
    static bool WaitForText(const std::filesystem::path& file, const std::string& part) {
        const auto deadline = std::chrono::steady_clock::now() + xsession::kPatience;
        while (Contents(file).find(part) == std::string::npos) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }
    // The host's environment: the case's display and private folders, and `more`.
    std::vector<std::string> HostEnv(std::vector<std::string> more) const {
        for (const std::string& own : {"DISPLAY=" + DisplayName(), "HOME=" + (CaseFolder() / "home").string(),
                                       "XDG_CONFIG_HOME=" + (CaseFolder() / "config").string(),
                                       "XDG_DATA_HOME=" + (CaseFolder() / "data").string(),
                                       "XDG_RUNTIME_DIR=" + (CaseFolder() / "run").string()})
            more.push_back(own);
        return more;
    }
    // Answers the host's boxes in turn with Return; each must come, read as `boxes`
    // says, and hold the host until answered. Then the host must exit with 0,
    // having written none of the texts to standard error in a box's place.
    void AnswerEachBox(quillon_test::ChildProcess& host, const std::filesystem::path& log,
                       const std::vector<HostBox>& boxes, const std::string& shotName) {
        ASSERT_GT(host.Pid(), 0);
        int n = 0;
        for (const HostBox& b : boxes) {
            // The box answered before is gone once the host went on (a new one may
            // take its window's number).
            const auto box = WaitFor([&](const xsession::XWindow& w) { return w.title == b.title; });
            ASSERT_TRUE(box.has_value()) << "no box \"" << b.text << "\":\n" << Contents(log);
            WaitUntilPainted(*box, shotName + "-" + std::to_string(++n));
            EXPECT_EQ(Contents(log).find(b.answered), std::string::npos)
                << "the host did not wait for the box";
            EXPECT_EQ(MessageBoxText(*box), b.text);
            Focus(*box);
            Key("Return");
            ASSERT_TRUE(WaitForText(log, b.answered)) << Contents(log);
        }
        const std::optional<quillon_test::ChildEnd> end = host.Wait(xsession::kPatience);
        ASSERT_TRUE(end.has_value()) << "the host did not end:\n" << Contents(log);
        EXPECT_TRUE(end->ExitedWith(0)) << end->Describe() << "\n" << Contents(log);
        for (const HostBox& b : boxes)
            EXPECT_EQ(Contents(log).find(std::string(b.title) + ": " + b.text), std::string::npos)
                << Contents(log);
    }
};

} // namespace xsession_cases
