// The console control: a plain-text editor that behaves as a terminal. Input is
// only ever typed after the prompt of the last line; each finished line goes to
// the parent, and the text saves itself to the log and starts afresh when it
// grows too long. While a prompt waits for a line, what is printed goes above it,
// so that the line being typed stays whole on the last line.
#pragma once

#include "platform/wintypes.h"
#include "sollum/core/CmdModeCore.h"

#include <QPlainTextEdit>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

namespace sollum {

class CCmdConsoleEdit : public QPlainTextEdit, public IConsole {
    Q_OBJECT

public:
    // A typed character is refused while the input line holds more than this.
    static constexpr int kMaxInputLine = 256;
    // The current command line is read with at most this many characters.
    static constexpr int kMaxReadLine = 300;
    static constexpr qsizetype kDefaultAutoSaveChars = 0x800000;

    using CommandSink =
        std::function<std::uint32_t(WPARAM wParam, const std::optional<std::string>& text, LPARAM lParam)>;

    explicit CCmdConsoleEdit(QWidget* parent = nullptr);

    void SetCommandSink(CommandSink sink) { m_sink = std::move(sink); }
    // Escape: ends the batch.
    void SetAbortSink(std::function<void()> abort) { m_abort = std::move(abort); }
    // True while a batch runs (not paused): keys other than Escape wait, in the order
    // they were typed, and are taken once the batch has ended; a pause takes only a
    // key pressed at it.
    void SetBatchBusyQuery(std::function<bool()> busy) { m_busy = std::move(busy); }
    void SetTitle(const std::string& title) { m_title = QString::fromStdString(title); }
    void SetAutoSaveLimit(qsizetype chars) { m_autoSaveLimit = chars; }
    void SetAutoSaveFailedText(const QString& text) { m_autoSaveFailed = text; }
    void SetLineFullText(const QString& text) { m_lineFull = text; }

    // The last line less its prompt, trimmed.
    std::string CurrentCommandLine() const;

    // IConsole
    void Print(std::string_view text, bool lineEnd) override;
    void PrintWithPrompt(std::string_view text) override;
    void Clear() override;
    std::vector<std::string> Lines() const override;
    void SetWaiting(bool waiting) override { m_waiting = waiting; }
    bool IsWaiting() const override { return m_waiting; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    // The keyboard's input, whether typed now or taken from the keys that waited.
    void HandleKey(QKeyEvent& event);
    bool BatchBusy() const { return m_busy && m_busy(); }
    // Takes the keys that waited while a batch ran, until none is left or a batch
    // runs again or pauses (its keys then wait behind them).
    void TakeWaitingInput();
    void TypeText(const QString& text);
    void Enter();
    void Paste(const QString& text);
    void RemoveLastCharacter();
    void InsertAtEnd(const QString& text);
    void InsertAboveInput(const QString& text);
    // Where the typed part of the last line begins: removing stops there.
    int InputStart() const;
    int LastLineLength() const;
    void CheckSize();
    void DropOlderHalf();
    std::uint32_t Send(WPARAM wParam, const std::optional<std::string>& text, LPARAM lParam = 0);

    // Input that came while a batch ran, in the order it came.
    std::deque<std::function<void()>> m_waitingInput;
    bool m_takingWaitingInput = false;
    bool m_lineFullSaid = false; // the hint of a full input line was given for this line
    QString m_lineFull;
    CommandSink m_sink;
    std::function<void()> m_abort;
    std::function<bool()> m_busy;
    QString m_title;
    QString m_autoSaveFailed;
    qsizetype m_autoSaveLimit = kDefaultAutoSaveChars;
    int m_inputStart = 0;     // where typed input begins when no prompt is open
    bool m_inputOpen = false; // the last line is a prompt the user types on
    bool m_waiting = false;
    bool m_autoSaving = false;
};

} // namespace sollum
