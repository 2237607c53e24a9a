// Test doubles of the smart-programming dialog's two seams: a view that records
// what the controllers showed, answers message boxes from a script and serves
// calls from a worker only on the test's own thread (counting any widget call made
// elsewhere), and a host that records what the main window was asked to do.
#pragma once

#include "platform/winmsg.h"
#include "tessaro/resources/StringTable.h"
#include "tessaro/settings/SmartDialogView.h"
#include "tessaro/settings/SmartWriterRun.h"
#include "writer/protocol/DataKinds.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tessaro::test {

// Stands in for the dialog's widgets. Each widget call stores its latest value in the public map
// for that control id, so a later call overwrites an earlier one. Every widget method calls OnGui
// first, so a call made from any thread other than the one that built the view adds one to
// offGuiCalls.
class FakeSmartView : public smartdlg::SmartView {
public:
    // One message box as it was asked for: its text, its caption and the MB_ style flags the
    // controller passed.
    struct Box {
        std::string text;
        std::string caption;
        UINT type = 0;
    };

    void SetText(int id, const std::string& text) override {
        OnGui();
        texts[id] = text;
    }
    void Enable(int id, bool enable) override {
        OnGui();
        enabled[id] = enable;
    }
    void Show(int id, bool show) override {
        OnGui();
        shown[id] = show;
    }
    void Check(int id, int state) override {
        OnGui();
        checks[id] = state;
    }
    void SetList(int id, const std::vector<std::string>& rows, int selected) override {
        OnGui();
        lists[id] = rows;
        listSel[id] = selected;
    }
    void SetProgressRange(int lower, int upper) override {
        OnGui();
        range = {lower, upper};
    }
    void SetProgressPos(int value) override {
        OnGui();
        pos = value;
    }
    void SetMark(int id, bool tick) override {
        OnGui();
        marks[id] = tick;
    }
    // Logs the box first, then answers from the front of the script. When the script has run out,
    // the button group in the low four bits decides the answer. MB_YESNO and MB_YESNOCANCEL get
    // IDYES and every other group gets IDOK, so an unscripted question is always accepted. For
    // example, MB_YESNO | MB_ICONQUESTION masks to MB_YESNO and returns IDYES.
    int MessageBox(const std::string& text, const std::string& caption, UINT type) override {
        OnGui();
        boxes.push_back({text, caption, type});
        if (answers.empty())
            return (type & 0x0F) == MB_YESNO || (type & 0x0F) == MB_YESNOCANCEL ? IDYES : IDOK;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    // Counts the question and returns whatever the test put in `folder`. If the test set nothing,
    // the empty optional comes back as if the user cancelled the chooser.
    std::optional<std::string> ChooseFolder(const std::string& /*title*/) override {
        OnGui();
        ++folderAsks;
        return folder;
    }
    // On the GUI thread the call runs inline. This matters when wait is true: queueing the call
    // there would block a thread that Serve itself must run on. From any other thread the call is
    // queued for Serve, and with wait the caller blocks on the future until Serve has run it.
    void RunOnGui(std::function<void()> fn, bool wait) override {
        if (std::this_thread::get_id() == m_gui) {
            fn();
            return;
        }
        auto task = std::make_shared<std::packaged_task<void()>>(std::move(fn));
        std::future<void> done = task->get_future();
        {
            std::lock_guard lock(m_mutex);
            // std::function needs a copyable target and packaged_task is move-only, so the queue
            // holds a lambda that owns a shared pointer to the task.
            m_queue.push_back([task] { (*task)(); });
        }
        m_cv.notify_one();
        if (wait)
            done.wait();
    }

    // Serves the worker's calls (and this thread's window messages) until it ends.
    void Serve(smartdlg::CSmartWriterRun& run) {
        // Each turn takes at most one queued call and runs it outside the lock, so that call may
        // queue further calls without deadlocking. A turn with nothing queued pumps this thread's
        // messages instead.
        for (;;) {
            std::function<void()> next;
            {
                std::unique_lock lock(m_mutex);
                // The 2 ms bound lets the loop reach PumpMessages and the WorkerRunning check even
                // when the worker queues nothing.
                m_cv.wait_for(lock, std::chrono::milliseconds(2), [this] { return !m_queue.empty(); });
                if (!m_queue.empty()) {
                    next = std::move(m_queue.front());
                    m_queue.pop_front();
                }
            }
            if (next) {
                next();
                continue;
            }
            PumpMessages();
            // The worker may queue a last call just before it ends, so the loop leaves only when
            // the queue is also found empty under the lock.
            if (!run.WorkerRunning()) {
                std::lock_guard lock(m_mutex);
                if (m_queue.empty())
                    break;
            }
        }
        // The loop has already seen the worker stop, so Join only reaps the thread and does not
        // wait on further GUI work.
        run.Join();
    }

    // The box texts in the order they were asked, ready to compare with an expected vector.
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> out;
        for (const Box& b : boxes)
            out.push_back(b.text);
        return out;
    }

    std::map<int, std::string> texts;
    std::map<int, bool> enabled;
    std::map<int, bool> shown;
    std::map<int, int> checks;
    std::map<int, std::vector<std::string>> lists;
    std::map<int, int> listSel;
    std::map<int, bool> marks;
    std::pair<int, int> range{0, 0};
    int pos = 0;
    std::vector<Box> boxes;
    // Replies that MessageBox uses up front first, one per box.
    std::deque<int> answers;
    std::optional<std::string> folder;
    int folderAsks = 0;
    int offGuiCalls = 0; // widget calls made off the GUI thread

private:
    // Compares the calling thread with the thread that built the view; nothing else is checked.
    void OnGui() {
        if (std::this_thread::get_id() != m_gui)
            ++offGuiCalls;
    }
    // Set when the view is constructed, so the thread that built the view counts as the GUI thread
    // for the whole test.
    std::thread::id m_gui = std::this_thread::get_id();
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::function<void()>> m_queue;
};

// The application and main window as a record of requests.
class FakeSmartHost : public smartdlg::SmartDialogHost {
public:
    // Keeps a reference to the test's global info, which must outlive the host. FunOperate reads
    // the buffers that the controllers placed in it and writes back into them.
    explicit FakeSmartHost(_GLOBAL_INFO& info) : m_info(info) {}

    std::string Translate(const std::string& english) override { return english; }
    // Only this one key gets a format of its own; the test's status check expects "Range PROGRAM
    // is null". Every other key falls back to the English format it came with.
    std::string TranslateFormat(const std::string& key, const std::string& englishFormat) override {
        return key == "IDS_PARTIAL_IS_NULL" ? "Range %s is null" : englishFormat;
    }
    // Reads the real string table, so boxes built from string ids show the texts the product
    // ships.
    std::string StringById(int id) override { return std::string(tessaro::LoadStringResource(id)); }
    // The brackets let a test see that writer text went through this call before it reached the
    // status line.
    std::string DecorateWriterText(const std::string& raw) override { return "[" + raw + "]"; }
    DWORD SWState() override { return swState; }
    bool SecurityMode() override { return security; }
    bool K770Mode() override { return k770; }
    bool NoCheckID() override { return noCheckID; }
    bool CanCloseProgram() override { return canClose; }
    void SetCanCloseProgram(bool can) override { canClose = can; }
    // Each counter update is logged as (mode, ok), in the order the controllers asked for them.
    void UpdatePC(DWORD mode, int ok) override { pcCalls.push_back({static_cast<int>(mode), ok}); }
    // The busy flag is atomic because the test thread and the run's worker both read and set it
    // through this reference.
    std::atomic<int>& BusyFlag() override { return busy; }
    void StopPoll() override {
        ++pollStops;
        pollOn = false;
    }
    void StartPoll() override {
        ++pollStarts;
        pollOn = true;
    }
    void SetBrisaltMsgWnd(bool toDialog) override { msgWndDialog = toDialog; }
    // Logs the call together with bIsShowMsg at that moment, then plays the writer's memory. A
    // quick-sequence download keeps the command and data buffers that info points to. The
    // auto-command and user-specified-data uploads copy the kept bytes back into info's buffers,
    // and the current-user-data upload copies currentSP.
    int FunOperate(unsigned fun, int p1, int p2, int p3, int p4, int p5) override {
        calls.push_back({static_cast<int>(fun), p1, p2, p3, p4, p5});
        showMsgDuringCall.push_back(m_info.bIsShowMsg);
        // The writer keeps the programme Set Writer sent and reads it back as it is (only
        // uploads name these two kinds alone).
        if (p1 == writer::DATA_TYPE_QUICK_SEQUENCE) {
            heldCommand.assign(m_info.pbyAutocommand, m_info.pbyAutocommand + m_info.dwAutocommandLen);
            heldData.assign(m_info.pbySpecialData, m_info.pbySpecialData + m_info.dwSpecialDataLen);
        }
        // Copies the smaller of the held size and the buffer length. A shorter programme leaves
        // the buffer's tail as it was, and a longer one is cut to fit.
        if (p1 == writer::DATA_TYPE_AUTO_COMMAND && m_info.pbyAutocommand != nullptr)
            std::copy_n(heldCommand.begin(),
                        std::min<std::size_t>(heldCommand.size(), m_info.dwAutocommandLen),
                        m_info.pbyAutocommand);
        if (p1 == writer::DATA_TYPE_USER_SPECIFIED_DATA && m_info.pbySpecialData != nullptr)
            std::copy_n(heldData.begin(), std::min<std::size_t>(heldData.size(), m_info.dwSpecialDataLen),
                        m_info.pbySpecialData);
        // Only the current-user-data upload hands in a buffer of its own.
        if (p1 == writer::DATA_TYPE_CURRENT_USER_SPECIFIED_DATA && m_info.pbyCurrentSP != nullptr)
            std::copy_n(currentSP.begin(), std::min<std::size_t>(currentSP.size(), m_info.dwCurrentSPLen),
                        m_info.pbyCurrentSP);
        // A function with no scripted result returns 0.
        const auto it = results.find(fun);
        return it != results.end() ? it->second : 0;
    }
    // Counts how many times the range question was asked and gives the scripted answer.
    bool ConfirmRange() override {
        ++rangeAsks;
        return rangeAnswer;
    }
    bool ConfirmLock(const std::string& info) override {
        lockQuestions.push_back(info);
        return lockAnswer;
    }
    // Counts saves and always reports success.
    bool SaveConfig() override {
        ++saves;
        return true;
    }
    // These steps append to `order`, so a test can check their sequence, such as "3V", "fw",
    // "lcd", "open", "download" for a security run.
    void CheckOption3V() override { order.push_back("3V"); }
    bool CheckFWUpdate() override {
        order.push_back("fw");
        return fwOk;
    }
    int WarningColor() override { return 0; }
    void SetPassword(const std::array<BYTE, 6>& transformed) override { password = transformed; }
    void SetFileCode(const std::array<BYTE, 4>& transformed) override { fileCode = transformed; }
    void SetCustomMcuName(const std::string& name) override { customName = name; }
    bool DownloadLCDData(DWORD burnLimit) override {
        order.push_back("lcd");
        lcdLimit = burnLimit;
        return lcdOk;
    }
    bool OpenMainFile() override {
        order.push_back("open");
        return true;
    }
    void SetOptBit(unsigned word, unsigned firstBit, unsigned count, unsigned value) override {
        optBits.push_back({word, firstBit, count, value});
    }
    smartdlg::IdentifyCode GetIdentifyCode() override { return identify; }
    void SetIdentifyCode(const smartdlg::IdentifyCode& code) override { identify = code; }
    bool DownloadAll() override {
        order.push_back("download");
        return true;
    }
    // The mode is stored as decimal text, so each record is five strings in the order of the
    // parameters.
    void SaveSnInfo(const std::string& folder, const std::string& code, const std::string& pw, int mode,
                    const std::string& passMode) override {
        snRecords.push_back({folder, code, pw, std::to_string(mode), passMode});
    }

    // The values a freshly opened dialog sees; tests overwrite them before they act.
    DWORD swState = 1;
    bool security = false, k770 = false, noCheckID = false;
    bool canClose = true;
    std::vector<std::pair<int, int>> pcCalls;
    std::atomic<int> busy{0};
    int pollStops = 0, pollStarts = 0;
    bool pollOn = true;
    bool msgWndDialog = false;
    // Each row holds the function number followed by the five parameters, as ints.
    std::vector<std::array<int, 6>> calls;
    // bIsShowMsg as it stood during each call, kept in step with `calls`.
    std::vector<int> showMsgDuringCall;
    // Scripted return values, keyed by function number.
    std::map<unsigned, int> results;
    std::vector<BYTE> currentSP;
    std::vector<BYTE> heldCommand, heldData; // the programme the writer holds
    int rangeAsks = 0;
    bool rangeAnswer = true;
    std::vector<std::string> lockQuestions;
    bool lockAnswer = true;
    int saves = 0;
    std::vector<std::string> order;
    bool fwOk = true, lcdOk = true;
    DWORD lcdLimit = 0;
    std::array<BYTE, 6> password{};
    std::array<BYTE, 4> fileCode{};
    std::string customName;
    std::vector<std::array<unsigned, 4>> optBits;
    smartdlg::IdentifyCode identify;
    std::vector<std::vector<std::string>> snRecords;

private:
    _GLOBAL_INFO& m_info;
};

} // namespace tessaro::test
