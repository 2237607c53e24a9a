#include "sollum/gui/CmdConsoleEdit.h"

#include "sollum/core/CmdModeCodes.h"

#include <algorithm>
#include <memory>

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

namespace sollum {
namespace {

int EndPosition(const QTextDocument* doc) {
    return doc->characterCount() - 1;
}

bool IsTypable(QChar c) {
    return c.isPrint() || c == QLatin1Char(' ');
}

} // namespace

CCmdConsoleEdit::CCmdConsoleEdit(QWidget* parent) : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setUndoRedoEnabled(false);
    setAcceptDrops(false);
    viewport()->setAcceptDrops(false);
    setContextMenuPolicy(Qt::NoContextMenu);
    m_autoSaveFailed =
        QStringLiteral("The console log could not be saved; the older half of the console was dropped.");
    m_lineFull = QStringLiteral(
        "The line holds more than 256 characters: no more is taken, Enter included ! Remove some to go on.");
}

std::uint32_t CCmdConsoleEdit::Send(WPARAM wParam, const std::optional<std::string>& text, LPARAM lParam) {
    return m_sink ? m_sink(wParam, text, lParam) : 0;
}

void CCmdConsoleEdit::InsertAtEnd(const QString& text) {
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    setTextCursor(cursor);
    ensureCursorVisible();
}

void CCmdConsoleEdit::InsertAboveInput(const QString& text) {
    QTextCursor cursor(document());
    cursor.setPosition(document()->lastBlock().position());
    cursor.insertText(text);
    InsertAtEnd(QString()); // the caret stays at the end of the line being typed
}

int CCmdConsoleEdit::InputStart() const {
    return m_inputOpen ? document()->lastBlock().position() + 1 : m_inputStart;
}

void CCmdConsoleEdit::Print(std::string_view text, bool lineEnd) {
    QString out = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (!lineEnd && text == ">") {
        // One prompt at a time: a line the user may be typing on is already open.
        if (!m_inputOpen) {
            InsertAtEnd(out);
            m_inputStart = EndPosition(document());
            m_inputOpen = true;
        }
        return;
    }
    if (lineEnd) {
        out += QLatin1Char('\n');
    }
    if (m_inputOpen) {
        // Whatever the window prints meanwhile goes above the line being typed, on lines
        // of its own, so that the line reaches Enter whole.
        if (!lineEnd) {
            out += QLatin1Char('\n');
        }
        InsertAboveInput(out);
    } else {
        InsertAtEnd(out);
        m_inputStart = EndPosition(document());
    }
    CheckSize();
}

void CCmdConsoleEdit::PrintWithPrompt(std::string_view text) {
    if (m_inputOpen) {
        Print(text, true); // above the prompt that is already there
        return;
    }
    IConsole::PrintWithPrompt(text);
}

void CCmdConsoleEdit::Clear() {
    QPlainTextEdit::clear();
    m_inputStart = 0;
    m_inputOpen = false;
    Print(m_title.toStdString(), true);
}

std::vector<std::string> CCmdConsoleEdit::Lines() const {
    QStringList lines = toPlainText().split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(lines.size()));
    for (const QString& line : lines) {
        out.push_back(line.toStdString());
    }
    return out;
}

int CCmdConsoleEdit::LastLineLength() const {
    return document()->lastBlock().length() - 1;
}

std::string CCmdConsoleEdit::CurrentCommandLine() const {
    const QString line = document()->lastBlock().text().left(kMaxReadLine);
    return line.mid(1).trimmed().toStdString();
}

void CCmdConsoleEdit::CheckSize() {
    if (m_autoSaving || document()->characterCount() <= m_autoSaveLimit) {
        return;
    }
    m_autoSaving = true;
    // The line being typed survives the clearing whole.
    const std::optional<QString> typing =
        m_inputOpen ? std::optional<QString>(document()->lastBlock().text()) : std::nullopt;
    if (Send(CONSOLE_AUTO_SAVE, std::nullopt, static_cast<LPARAM>(CMDMODE_SAVE_LOG)) != 0) {
        Clear();
        if (typing) {
            InsertAtEnd(*typing);
            m_inputOpen = true;
        }
    } else {
        // Nothing is lost that was not saved: keep the newer half and say so.
        Print(m_autoSaveFailed.toStdString(), true);
        DropOlderHalf();
    }
    m_autoSaving = false;
}

void CCmdConsoleEdit::DropOlderHalf() {
    QTextCursor cursor(document());
    const QTextBlock middle = document()->findBlock(document()->characterCount() / 2);
    // Cut at a line start; a single huge line is cut in its middle.
    cursor.setPosition(middle.next().isValid() ? middle.next().position() : document()->characterCount() / 2,
                       QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    InsertAtEnd(QString());
    m_inputStart = EndPosition(document());
}

void CCmdConsoleEdit::RemoveLastCharacter() {
    const int end = EndPosition(document());
    if (end <= InputStart()) {
        return; // the prompt and everything before it stay
    }
    m_lineFullSaid = false;
    QTextCursor cursor(document());
    cursor.setPosition(end);
    cursor.deletePreviousChar();
    setTextCursor(cursor);
}

void CCmdConsoleEdit::Enter() {
    const std::string command = CurrentCommandLine();
    m_inputOpen = false; // the line ends here: the command's texts follow it
    m_lineFullSaid = false;
    Print("", true);
    if (!command.empty()) {
        Send(CONSOLE_FROM_KEYBOARD, command);
    }
    if (!m_waiting) {
        Print(">", false);
    }
}

void CCmdConsoleEdit::TypeText(const QString& text) {
    for (const QChar c : text) {
        if (LastLineLength() > kMaxInputLine) {
            // Refused, Enter included; said once for the line, above it, so that the
            // keys do not seem dead.
            if (!m_lineFullSaid) {
                m_lineFullSaid = true;
                Print(m_lineFull.toStdString(), true);
            }
            return;
        }
        if (m_waiting) {
            // The key resumes the paused batch; it is shown, never taken as input.
            m_inputOpen = false;
            Print(IsTypable(c) ? QString(c).toStdString() : std::string{}, true);
            Send(CONSOLE_FROM_KEYBOARD, std::nullopt);
            if (!m_waiting) {
                Print(">", false);
            }
            return;
        }
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            Enter();
            return;
        }
        if (IsTypable(c)) {
            InsertAtEnd(QString(c));
        }
    }
}

void CCmdConsoleEdit::Paste(const QString& text) {
    if (m_waiting || BatchBusy()) {
        return;
    }
    // One line, and no more of it than typing could add.
    QString line = text.section(QRegularExpression(QStringLiteral("[\r\n]")), 0, 0);
    line.replace(QLatin1Char('\t'), QLatin1Char(' '));
    line.removeIf([](QChar c) { return !IsTypable(c); });
    const int room = kMaxInputLine + 1 - LastLineLength();
    if (room > 0) {
        InsertAtEnd(line.left(room));
    }
}

void CCmdConsoleEdit::keyPressEvent(QKeyEvent* event) {
    event->accept();
    if (event->key() == Qt::Key_Escape) {
        const bool paused = m_waiting;
        if (m_abort) {
            m_abort();
        }
        if (paused && !m_waiting) {
            Print(">", false); // the ended batch gives the console back
            TakeWaitingInput();
        }
        return;
    }
    if (BatchBusy()) {
        // A running batch owns the console (Escape ends it). What is typed meanwhile
        // waits, as in a message queue, and is taken in order once the batch has
        // ended or paused: a line typed now runs after it.
        std::shared_ptr<QKeyEvent> waiting(static_cast<QKeyEvent*>(event->clone()));
        m_waitingInput.push_back([this, waiting] { HandleKey(*waiting); });
        return;
    }
    TakeWaitingInput();
    HandleKey(*event);
    TakeWaitingInput();
}

void CCmdConsoleEdit::TakeWaitingInput() {
    if (m_takingWaitingInput) {
        return;
    }
    m_takingWaitingInput = true;
    // A batch paused at WAIT waits for a key pressed at the pause: keys typed ahead
    // stay behind the batch, so a line typed during it runs after it, whole.
    while (!m_waitingInput.empty() && !BatchBusy() && !m_waiting) {
        const std::function<void()> input = std::move(m_waitingInput.front());
        m_waitingInput.pop_front();
        input();
    }
    m_takingWaitingInput = false;
}

void CCmdConsoleEdit::HandleKey(QKeyEvent& event) {
    if (event.matches(QKeySequence::Paste)) {
        Paste(QApplication::clipboard()->text());
        return;
    }
    if (event.matches(QKeySequence::SelectAll)) {
        // To copy what the console says; typing still goes to the end, never over it.
        selectAll();
        return;
    }
    if (event.matches(QKeySequence::Copy)) {
        QPlainTextEdit::keyPressEvent(&event);
        return;
    }
    const bool chord = (event.modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) != 0;
    switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!chord) {
            TypeText(QStringLiteral("\r"));
        }
        return;
    case Qt::Key_Backspace:
    case Qt::Key_Left:
    case Qt::Key_Delete:
        if (chord) {
            return; // word deletes
        }
        if (m_waiting && event.key() == Qt::Key_Backspace) {
            TypeText(QStringLiteral("\b"));
        } else if (!m_waiting) {
            RemoveLastCharacter();
        }
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return;
    default:
        break;
    }
    // Only characters; every other editing chord (cut, undo, word deletes) would
    // reach the history or the prompt.
    const QString text = event.text();
    if (!chord && !text.isEmpty() && std::all_of(text.begin(), text.end(), IsTypable)) {
        TypeText(text);
    }
}

void CCmdConsoleEdit::inputMethodEvent(QInputMethodEvent* event) {
    event->accept();
    const QString text = event->commitString();
    if (text.isEmpty()) {
        return;
    }
    if (BatchBusy()) {
        m_waitingInput.push_back([this, text] { TypeText(text); });
        return;
    }
    TakeWaitingInput();
    TypeText(text);
    TakeWaitingInput();
}

// The caret stays at the end: clicks, drags and menus never move it.
void CCmdConsoleEdit::mousePressEvent(QMouseEvent* event) {
    event->accept();
}
void CCmdConsoleEdit::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
}
void CCmdConsoleEdit::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
}
void CCmdConsoleEdit::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}
void CCmdConsoleEdit::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
}

bool CCmdConsoleEdit::canInsertFromMimeData(const QMimeData* source) const {
    return source != nullptr && source->hasText();
}

void CCmdConsoleEdit::insertFromMimeData(const QMimeData* source) {
    if (source != nullptr && source->hasText()) {
        Paste(source->text());
    }
}

} // namespace sollum
