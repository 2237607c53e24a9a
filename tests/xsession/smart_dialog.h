// The main window's smart-programming dialog as a user drives it in the real window:
// where its controls sit (its layout files) and the steps the cases share, for any
// session fixture.
#pragma once

#include "tests/support/xsession.h"

#include "writer/protocol/AutoCommand.h"
#include "writer/protocol/DataKinds.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <string>
#include <thread>

namespace smart_dialog {

constexpr int kSetWriterX = 505, kAutoX = 605, kButtonsY = 327;
constexpr int kLoadConfigX = 512, kSaveConfigX = 605, kConfigY = 355;
constexpr int kQuitX = 605, kQuitY = 383;
// The rows of the two operation lists and the arrows between them.
constexpr int kAvailableX = 60, kProgramRowY = 123, kLockRowY = 165;
constexpr int kChosenX = 320, kChosenLockRowY = 123; // after Program and Verify
constexpr int kArrowsX = 236, kAddY = 139, kRemoveY = 167;
// The add arrow where the dialog of a voice IC places it.
constexpr int kVoiceAddY = 150;
constexpr char kTitle[] = "Smart Programming Setting";
// The set the cases choose: Program, which brings Verify with it.
constexpr int kProgramVerify = writer::AUTO_OP_PROGRAM | writer::AUTO_OP_VERIFY;

template <class Session> class Driver : public Session {
protected:
    // Ctrl+D in the main window, its package question answered, until the writer
    // has taken the whole download and the window polls it again.
    void Download() {
        this->Sim("trace-clear");
        const xsession::XWindow package = this->PressForWindow("ctrl+d", "Select IC Connection Method");
        this->Focus(package);
        this->Key("Return");
        ASSERT_TRUE(this->WaitForTrace("> [8] 01 06")) << "the download did not reach its last area";
        ASSERT_TRUE(this->WaitUntilWindowPollsWriter()) << "the download never ended";
    }
    // Smart takes a click only once the window shows its writer connected, which on a
    // busy machine may come well after the start; a click before is ignored, as it is
    // for a user, who clicks again. A click the window took opens the dialog within a
    // few seconds; one more while it opens meets the window blocked by it.
    xsession::XWindow OpenSmart(const std::string& shot) {
        const auto isSmart = [](const xsession::XWindow& w) {
            return w.title.find(kTitle) != std::string::npos;
        };
        const auto deadline = std::chrono::steady_clock::now() + xsession::kPatience;
        do {
            this->Click(this->MainWindow(), 226, 177); // Smart
        } while (!this->WaitFor(isSmart, std::chrono::seconds(5)) &&
                 std::chrono::steady_clock::now() < deadline && !this->HasFailure());
        const xsession::XWindow smart = this->WaitForWindow(kTitle, std::chrono::milliseconds(0));
        if (smart.id == 0)
            ADD_FAILURE() << "Smart never opened its dialog; the writer's last frames:\n"
                          << this->Sim("trace last=20") << "\nthe window's log:\n"
                          << this->QuillonLog();
        this->WaitUntilPainted(smart, shot);
        return smart;
    }
    // A row of the available list, then the arrow that moves it into the chosen list.
    // A busy machine may paint the dialog before it takes clicks: a pair that changed
    // nothing in its picture is made again, as a user makes it. One that changed it is
    // not, as the arrow would move the next row too; a row click taken is followed by
    // the arrow's, since the dialog takes its clicks in order.
    void AddOperation(const xsession::XWindow& smart, int row, int addY = kAddY) {
        const QImage before = this->Grab(smart);
        const auto deadline = std::chrono::steady_clock::now() + xsession::kPatience;
        do {
            this->Click(smart, kAvailableX, row);
            this->Click(smart, kArrowsX, addY);
            const auto pairDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (this->Grab(smart) == before && std::chrono::steady_clock::now() < pairDeadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        } while (this->Grab(smart) == before && std::chrono::steady_clock::now() < deadline);
        ASSERT_NE(this->Grab(smart), before) << "the dialog never took the operation's row";
    }
    void AddProgram(const xsession::XWindow& smart, int addY = kAddY) {
        AddOperation(smart, kProgramRowY, addY);
    }
    // The titles of the windows shown, for a failure's message (a box a step raised).
    std::string WindowTitles() const {
        std::string titles;
        for (const xsession::XWindow& w : this->Windows())
            titles += "\"" + w.title + "\" ";
        return titles;
    }
    // Set Writer, until the writer has taken the programme and the window polls again.
    void SetWriter(const xsession::XWindow& smart) {
        this->Sim("trace-clear");
        this->Click(smart, kSetWriterX, kButtonsY);
        ASSERT_TRUE(this->WaitForTrace("> [8] 01 05"))
            << "Set Writer sent nothing:\n"
            << this->Sim("trace last=20") << "\nwindows: " << this->WindowTitles();
        ASSERT_TRUE(this->WaitUntilWindowPollsWriter()) << "Set Writer never ended";
    }
    // Save Config, its question answered Yes, then Quit: the set stays with the file.
    void SaveConfigAndQuit(const xsession::XWindow& smart) {
        this->Click(smart, kSaveConfigX, kConfigY);
        const xsession::XWindow question = this->WaitForWindow("Save Prompt");
        this->Focus(question);
        this->Key("Return"); // Yes
        this->WaitForWindowGone("Save Prompt");
        this->Click(smart, kQuitX, kQuitY);
        this->WaitForWindowGone(kTitle);
    }
    // Auto is clicked, then Set Writer: only the second may reach the writer, and
    // it sends the set the dialog shows (`what` names it in a failure).
    void AutoThenSetWriter(const xsession::XWindow& smart, const std::string& what) {
        using namespace std::chrono_literals;
        this->Sim("trace-clear");
        this->Click(smart, kAutoX, kButtonsY);
        this->Click(smart, kSetWriterX, kButtonsY);
        const bool sent = this->WaitForTrace("> [8] 01 05", 20s);
        EXPECT_EQ(this->Sim("trace").find("> [8] 0E"), std::string::npos)
            << "Auto ran the download's programme";
        ASSERT_TRUE(sent) << what << " was not sent:\n" << this->Sim("trace last=20");
        ASSERT_TRUE(this->WaitUntilWindowPollsWriter()) << "Set Writer never ended";
    }
    // The operation bits of the programme the writer holds, -1 when none is stored.
    int HeldOperations() {
        const std::string reply =
            this->Sim("store writer=1 kind=" + std::to_string(int{writer::DATA_TYPE_AUTO_COMMAND}) +
                      " offset=2 length=1");
        if (reply.size() < 2 || !std::isxdigit(static_cast<unsigned char>(reply[0])) ||
            !std::isxdigit(static_cast<unsigned char>(reply[1])))
            return -1;
        return std::stoi(reply.substr(0, 2), nullptr, 16);
    }
};

} // namespace smart_dialog
