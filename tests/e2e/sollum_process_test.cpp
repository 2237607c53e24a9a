// The console program's own window, hosted in this process offscreen, driving the
// launcher's real main window (a process of its own, offscreen) and through it the
// writer simulator (a third process). QTest types into the console control as a
// user would; what the console shows and what the simulated chip holds are checked.
#include "MainWindowProcess.h"
#include "SampleFile.h"

#include "common/CmdModeCodes.h"
#include "sollum/core/MainWindowLink.h"
#include "sollum/gui/CmdConsoleEdit.h"
#include "sollum/gui/CmdModeDlg.h"
#include "sollum/gui/SollumStart.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <map>
#include <memory>

namespace {

using namespace e2e;

class SollumEndToEnd : public MainWindowProcess {
protected:
    void SetUp() override {
        MainWindowProcess::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // A stand-in console while the main window starts, so that any text it has
        // goes to a console and never to a message box.
        HWND standIn = CreateWindowHandle([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 1; }, {},
                                          std::string(kSwName) + std::string(kCommandModeTitleSuffix));
        ASSERT_NE(standIn, nullptr);
        StartMainWindow();
        DestroyWindow(standIn);
        if (HasFatalFailure()) {
            return;
        }

        // The console program's start, from the program folder's Config.ini.
        const sollum::StartCheck check = sollum::CheckStart(platform::ProgramFolder());
        ASSERT_TRUE(check.info.has_value()) << "refused: " << static_cast<int>(check.refusal);
        ASSERT_EQ(check.info->swName, kSwName);
        ASSERT_EQ(check.info->mainWindow, m_main);
        m_link = std::make_unique<sollum::CPlatformMainWindow>(check.info->mainWindow);
        m_dialog = std::make_unique<sollum::CCmdModeDlg>(check.info->swName, *m_link);
        m_dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_dialog.get()));
    }
    void TearDown() override {
        MainWindowProcess::TearDown(); // the main window first: it may still send to the console
        m_dialog.reset();
    }

    void TypeLine(const std::string& line) {
        QTest::keyClicks(m_dialog->Console(), QString::fromStdString(line));
        QTest::keyClick(m_dialog->Console(), Qt::Key_Return);
    }
    std::vector<std::string> Lines() const { return m_dialog->Console()->Lines(); }
    static std::string Batch(const std::string& name, const std::vector<std::string>& lines) {
        const fs::path file = platform::TempFolder() / name;
        std::ofstream out(file, std::ios::binary);
        for (const std::string& line : lines) {
            out << line << "\r\n";
        }
        return file.string();
    }

    std::unique_ptr<sollum::CPlatformMainWindow> m_link;
    std::unique_ptr<sollum::CCmdModeDlg> m_dialog;
    const std::string m_sample = (platform::ProgramFolder() / "samples" / "QZ20M8.MTP").string();
};

// The batch's echoed lines in order, each command's own texts between its echo and
// its result: the result text of each command, and the lines it printed between.
struct Step {
    std::string echo;
    std::vector<std::string> texts; // the main window's texts before the result
    std::string result;
};
std::vector<Step> StepsOf(const std::vector<std::string>& lines) {
    std::vector<Step> steps;
    for (const std::string& line : lines) {
        if (!line.empty() && line.front() == '>') {
            steps.push_back({line, {}, {}});
        } else if (!steps.empty() && (line == "Command Success !" || line == "Command Fail !")) {
            steps.back().result = line;
        } else if (!steps.empty()) {
            steps.back().texts.push_back(line);
        }
    }
    return steps;
}

TEST_F(SollumEndToEnd, BatchOpensDownloadsProgramsAndPatchesTheRealMainWindow) {
    EXPECT_EQ(m_dialog->windowTitle(), QStringLiteral("Quillon - Wendle"));
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Quillon - Wendle", ">"}));

    // The main window polls for the writer once a file is open; its download
    // needs the poll's device information.
    TypeLine("Open " + m_sample);
    EXPECT_EQ(Lines().at(2), "Command Success !");
    WaitForWriterPoll([](DWORD ms) { QTest::qWait(static_cast<int>(ms)); });
    ASSERT_FALSE(HasFatalFailure());

    const std::string batch = Batch("job.txt", {
                                                   "DECL [v]",
                                                   "DECL [n]",
                                                   "Open " + m_sample + " // the shipped sample",
                                                   "Download",
                                                   "Program",
                                                   "Verify",
                                                   "ModifyROM Program=5:7",
                                                   "GET [v] = ReadROM Program=5",
                                                   "REPEAT 2",
                                                   "Download",
                                                   "Program",
                                                   "SET [n] = [n]+1",
                                                   "NEXT",
                                                   "Verify",
                                                   "PRINT \"v =\",,[v]",
                                                   "PRINT \"n =\",,[n]",
                                               });
    TypeLine("Run " + batch);
    const std::vector<std::string> all = Lines();
    std::string shown;
    for (const std::string& line : all) {
        shown += line + "\n";
    }
    const auto run = std::find(all.begin(), all.end(), ">Run " + batch);
    ASSERT_NE(run, all.end()) << shown;
    // The printed values end the batch, and the prompt comes back.
    ASSERT_GE(all.end() - run, 4) << shown;
    EXPECT_EQ(std::vector<std::string>(all.end() - 3, all.end()),
              (std::vector<std::string>{"v =7", "n =2", ">"}))
        << shown;
    const std::vector<Step> steps = StepsOf(std::vector<std::string>(run + 1, all.end() - 3));
    std::vector<std::string> echoes;
    for (const Step& step : steps) {
        echoes.push_back(step.echo);
        EXPECT_EQ(step.result, "Command Success !") << step.echo << "\n" << shown;
    }
    EXPECT_EQ(echoes, (std::vector<std::string>{">Open " + m_sample, ">Download", ">Program", ">Verify",
                                                ">ModifyROM Program=5:7", ">ReadROM Program=5", ">Download",
                                                ">Program", ">Download", ">Program", ">Verify"}))
        << shown;
    // The main window's texts of each operation come before its result.
    const std::map<std::string, std::string> operationText{
        {">Download", "Downloading Driver and File ......"},
        {">Program", "Programming ......"},
        {">Verify", "Verifying ......"}};
    for (const Step& step : steps) {
        if (const auto text = operationText.find(step.echo); text != operationText.end()) {
            EXPECT_NE(std::find(step.texts.begin(), step.texts.end(), text->second), step.texts.end())
                << step.echo << "\n"
                << shown;
        }
    }

    // The chip holds the file's code, as the file's bytes give it, with the word the
    // script patched.
    const std::string state = Control("state");
    EXPECT_NE(state.find("ddf ic=QZ20M8"), std::string::npos) << state;
    std::vector<BYTE> code = FileCode(m_sample);
    ASSERT_GT(code.size(), 11u);
    code[10] = 7; // word 5, low byte first
    code[11] = 0;
    EXPECT_TRUE(ChipHolds(code));
}

// The main window dies in the middle of a command: that command fails, the batch
// goes on to its end, and the console stays usable.
TEST_F(SollumEndToEnd, MainWindowKilledDuringACommandFailsItAndTheBatchGoesOn) {
    TypeLine("Open " + m_sample);
    WaitForWriterPoll([](DWORD ms) { QTest::qWait(static_cast<int>(ms)); });
    ASSERT_FALSE(HasFatalFailure());
    TypeLine("Download");
    ASSERT_EQ(Lines().back(), ">");

    // The first text of Program shows the operation runs: the main window is
    // killed right then, while the console waits for the command's result.
    pid_t app = m_app.Pid();
    QObject::connect(m_dialog->Console(), &QPlainTextEdit::textChanged, m_dialog.get(), [this, &app] {
        if (app > 0 && m_dialog->Console()->toPlainText().contains(QStringLiteral("Erasing"))) {
            ::kill(app, SIGKILL);
            app = -1;
        }
    });
    const std::string batch = Batch("dies.txt", {"Program", "Verify", "PRINT \"end\""});
    TypeLine("Run " + batch);
    const std::vector<std::string> all = Lines();
    std::string shown;
    for (const std::string& line : all) {
        shown += line + "\n";
    }
    EXPECT_EQ(app, -1) << "the program never started\n" << shown;
    const auto run = std::find(all.begin(), all.end(), ">Run " + batch);
    ASSERT_NE(run, all.end()) << shown;
    ASSERT_GE(all.end() - run, 3) << shown;
    const std::vector<Step> steps = StepsOf(std::vector<std::string>(run + 1, all.end() - 2));
    ASSERT_EQ(steps.size(), 2u) << shown;
    EXPECT_EQ(steps[0].echo, ">Program");
    EXPECT_EQ(steps[0].result, "Command Fail !") << shown;
    EXPECT_EQ(steps[1].echo, ">Verify");
    EXPECT_EQ(steps[1].result, "Command Fail !") << shown;
    EXPECT_EQ(std::vector<std::string>(all.end() - 2, all.end()), (std::vector<std::string>{"end", ">"}))
        << shown;
}

} // namespace
