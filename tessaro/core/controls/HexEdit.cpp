/*
 * Wraps a CHexEditModel in a scrolling widget. It turns the owner's settings, keys, mouse, wheel,
 * scroll bars and clipboard into model calls, and it paints the model's words, characters,
 * selection and caret. Setters mark the layout stale through Invalidate. EnsureLayout then
 * recomputes the model's painting details from the font and viewport size, and hit tests, moves
 * and painting call it first, because the model's geometry comes only from that step.
 * SyncScrollBars copies the model's scroll position into the bars while m_syncing stops the bars'
 * change callback from writing it back.
 */
#include "tessaro/core/controls/HexEdit.h"

#include "tessaro/core/controls/BinaryData.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace tessaro {

namespace {

// The layout measures one '0' and uses that advance for every character cell, so the font is asked
// to be fixed-pitch.
QFont FixedPitchFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    return font;
}

} // namespace

CHexEdit::CHexEdit(QWidget* parent) : QAbstractScrollArea(parent) {
    setFont(FixedPitchFont());
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    // The paint event fills the whole viewport from an image, so Qt need not clear it first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

CHexEdit::~CHexEdit() = default;

// ---- the owner's operations ------------------------------------------------------

void CHexEdit::Invalidate(bool redraw) {
    // With redraw, the layout is computed and the viewport repainted at once. Otherwise only the
    // flag is set, and the layout waits for the next EnsureLayout, such as the one in the queued
    // paint.
    m_bRecalc = true;
    if (redraw) {
        EnsureLayout();
        viewport()->repaint();
    } else {
        viewport()->update();
    }
}

void CHexEdit::SetData(const std::uint8_t* data, std::size_t length, bool redraw) {
    m_model.SetData(data, length);
    Invalidate(redraw);
}

// The model keeps and writes through the caller's pointer, so that buffer must stay valid while it
// is set.
void CHexEdit::SetDirectDataPtr(std::uint8_t* data, std::size_t length, bool redraw) {
    m_model.SetDirectDataPtr(data, length);
    Invalidate(redraw);
}

void CHexEdit::SetBytesPerWord(int bytes, bool redraw) {
    m_model.SetBytesPerWord(bytes);
    Invalidate(redraw);
}

void CHexEdit::SetWordsPerRow(int words, bool redraw) {
    m_model.SetWordsPerRow(words);
    Invalidate(redraw);
}

void CHexEdit::SetAddressSize(int digits, bool redraw) {
    m_model.SetAddressSize(digits);
    Invalidate(redraw);
}

void CHexEdit::SetShowAddress(bool show, bool redraw) {
    m_model.SetShowAddress(show);
    Invalidate(redraw);
}

void CHexEdit::SetShowAscii(bool show, bool redraw) {
    m_model.SetShowAscii(show);
    Invalidate(redraw);
}

void CHexEdit::SetHexColor(QColor background, QColor text, bool redraw) {
    m_colors.hexBack = background;
    m_colors.hexText = text;
    Invalidate(redraw);
}

void CHexEdit::SetAsciiColor(QColor background, QColor text, bool redraw) {
    m_colors.asciiBack = background;
    m_colors.asciiText = text;
    Invalidate(redraw);
}

void CHexEdit::SetSelection(long long begin, long long end, bool makeVisible, bool redraw) {
    m_model.SetSelection(begin, end);
    // MakeVisible reads the layout, so it is made current first; the bars then take up the new
    // scroll position.
    if (makeVisible && m_model.HasSelection()) {
        EnsureLayout();
        m_model.MakeVisible(m_model.SelectionBegin(), m_model.SelectionEnd());
        SyncScrollBars();
    }
    Invalidate(redraw);
}

// These settings change only what the words show, not the geometry, so a repaint suffices without
// a new layout.
void CHexEdit::SetPartialLockData(bool enable, std::span<const HexLockPair> pairs) {
    m_model.SetPartialLockData(enable, pairs);
    viewport()->update();
}

void CHexEdit::SetBootLoaderSize(std::uint16_t words) {
    m_model.SetBootLoaderSize(words);
    viewport()->update();
}

void CHexEdit::SetEncodeData(bool encoded) {
    m_model.SetEncodeData(encoded);
    viewport()->update();
}

void CHexEdit::SetIgnorePoint(std::span<const _stIGNORE> ignore) {
    m_model.SetIgnorePoint(ignore);
    viewport()->update();
}

// The cap only governs later edits, so nothing is repainted.
void CHexEdit::SetMaskMax(std::uint16_t maskMax) {
    m_model.SetMaskMax(maskMax);
}

void CHexEdit::SetMultiline(bool multiline) {
    m_model.SetMultiline(multiline);
    // Without the multi-line style the bars are switched off. The layout, whose words per row
    // depend on the style, is redone.
    const Qt::ScrollBarPolicy policy = multiline ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    setVerticalScrollBarPolicy(policy);
    setHorizontalScrollBarPolicy(policy);
    Invalidate(false);
}

void CHexEdit::RedrawWindow() {
    Invalidate(true);
}

void CHexEdit::SetReadonly(bool readOnly) {
    m_model.SetReadonly(readOnly);
}

void CHexEdit::OnExtendContextMenu(QMenu* /*menu*/) {}

// ---- layout and scroll bars ------------------------------------------------------

const _PAINTING_DETAILS& CHexEdit::Details() {
    EnsureLayout();
    return m_model.Details();
}

void CHexEdit::EnsureLayout() {
    if (!m_bRecalc) {
        return;
    }
    // CalculatePaintingDetails also clamps the scroll position to the new ranges, which
    // SyncScrollBars then shows.
    m_bRecalc = false;
    const QFontMetrics metrics(font());
    m_model.CalculatePaintingDetails(metrics.horizontalAdvance(QLatin1Char('0')), metrics.height(),
                                     viewport()->width(), viewport()->height());
    SyncScrollBars();
}

void CHexEdit::SyncScrollBars() {
    const _PAINTING_DETAILS& d = m_model.Details();
    // setRange and setValue can make Qt call scrollContentsBy, and m_syncing makes that call
    // return, so half-updated bar values are not written back into the model. Rows are the
    // vertical unit and pixels the horizontal one; without the multi-line style both ranges are 0.
    m_syncing = true;
    QScrollBar* vertical = verticalScrollBar();
    vertical->setRange(0, m_model.IsMultiline() ? m_model.ScrollRangeY() : 0);
    vertical->setSingleStep(1);
    vertical->setPageStep(std::max(1, d.nFullVisibleLines));
    vertical->setValue(m_model.ScrollPositionY());
    QScrollBar* horizontal = horizontalScrollBar();
    horizontal->setRange(0, m_model.IsMultiline() ? m_model.ScrollRangeX() : 0);
    horizontal->setSingleStep(std::max(1, d.nCharacterWidth));
    horizontal->setPageStep(std::max(1, d.cPaintingRect.Width()));
    horizontal->setValue(m_model.ScrollPositionX());
    m_syncing = false;
}

void CHexEdit::scrollContentsBy(int /*dx*/, int /*dy*/) {
    // Qt calls this whenever a bar's value changes. Outside SyncScrollBars, the bars' values
    // become the model's scroll position, clamped to its ranges.
    if (m_syncing) {
        return;
    }
    m_model.SetScrollPositionY(verticalScrollBar()->value());
    m_model.SetScrollPositionX(horizontalScrollBar()->value());
    viewport()->update();
}

void CHexEdit::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    m_bRecalc = true;
    EnsureLayout();
}

void CHexEdit::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        m_bRecalc = true;
        viewport()->update();
    }
    QAbstractScrollArea::changeEvent(event);
}

// ---- painting --------------------------------------------------------------------

void CHexEdit::paintEvent(QPaintEvent* /*event*/) {
    EnsureLayout();
    // The image is sized in device pixels and tagged with the ratio, so painting uses logical
    // coordinates and stays sharp on high-density screens. The finished frame reaches the viewport
    // in one draw.
    const qreal ratio = viewport()->devicePixelRatioF();
    QImage buffer(viewport()->size() * ratio, QImage::Format_RGB32);
    buffer.setDevicePixelRatio(ratio);
    {
        QPainter painter(&buffer);
        painter.setFont(font());
        painter.fillRect(QRect(QPoint(0, 0), viewport()->size()), m_colors.notUsedBack);
        PaintRows(painter);
    }
    QPainter screen(viewport());
    screen.drawImage(0, 0, buffer);
}

void CHexEdit::PaintRows(QPainter& painter) {
    const _PAINTING_DETAILS& d = m_model.Details();
    const auto& r = d.cPaintingRect;
    // Clipping to the painting rectangle, widened by 2 pixels on each side, keeps horizontally
    // scrolled text out of the border around it.
    painter.setClipRect(QRect(r.left - 2, r.top, r.Width() + 4, r.Height()));
    const QFontMetrics metrics(font());
    const int cw = d.nCharacterWidth;
    const int lh = d.nLineHeight;
    const int ascent = metrics.ascent();
    const int digits = 2 * m_model.BytesPerWord();
    // A word's cell is its digits plus one blank. With 2-byte words and an 8-pixel digit, the 4
    // digits take 32 pixels and the cell 40.
    const int cell = (digits + 1) * cw;
    const int left = r.left - m_model.ScrollPositionX();
    // Without focus the selection is still drawn in multi-line mode, in the button colour instead
    // of the highlight.
    const bool showSelection = hasFocus() || m_model.IsMultiline();
    const QColor selBack =
        hasFocus() ? palette().color(QPalette::Highlight) : palette().color(QPalette::Button);
    const QColor selText =
        hasFocus() ? palette().color(QPalette::HighlightedText) : palette().color(QPalette::WindowText);

    for (long long row = m_model.FirstDrawnRow(); row < m_model.EndDrawnRow(); ++row) {
        const int y = r.top + static_cast<int>(row - m_model.ScrollPositionY()) * lh;
        const long long first = row * d.nWordsPerRow;
        const long long last = std::min(first + d.nWordsPerRow, m_model.Words()); // one past

        if (d.nAddressLen > 0) {
            painter.fillRect(left + d.nAddressPos, y, d.nAddressLen, lh, m_colors.addrBack);
            painter.setPen(m_colors.addrText);
            painter.drawText(left + d.nAddressPos, y + ascent,
                             QString::fromStdString(m_model.AddressText(row)));
        }

        // The hex background runs 10 pixels past the hex text, the same tail that the model's hit
        // test counts as part of the hex zone.
        painter.fillRect(left + d.nHexPos, y, d.nHexLen + 10, lh, m_colors.hexBack);
        if (d.nAsciiLen > 0) {
            painter.fillRect(left + d.nAsciiPos, y, d.nAsciiLen, lh, m_colors.asciiBack);
        }
        // Each word is placed on its own cell, so that the text stays
        // on the grid that the hit test and the caret use whatever the font's advance.
        const long long selFirst = std::min(m_model.SelectionBegin(), m_model.SelectionEnd());
        const long long selLast = std::max(m_model.SelectionBegin(), m_model.SelectionEnd());
        const bool anySelection = showSelection && m_model.HasSelection();
        const int bytes = m_model.BytesPerWord();
        for (long long word = first; word < last; ++word) {
            const int column = static_cast<int>(word - first);
            const int x = left + d.nHexPos + column * cell;
            const bool selected = anySelection && word >= selFirst && word <= selLast;
            if (selected) {
                // The blank before a selected word belongs to the selection too.
                const bool joined = word > selFirst && column > 0;
                painter.fillRect(x - (joined ? cw : 0), y, digits * cw + (joined ? cw : 0), lh, selBack);
            }
            const std::string text = m_model.WordText(word);
            for (int digit = 0; digit < digits; ++digit) {
                // Masked digits are shaded behind the text unless the word is selected.
                if (!selected && m_model.IsDigitIgnored(word, digit)) {
                    painter.fillRect(x + digit * cw, y, cw, lh, m_colors.ignoredBack);
                }
            }
            painter.setPen(selected ? selText : m_colors.hexText);
            painter.drawText(x, y + ascent,
                             QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
            if (d.nAsciiLen > 0) {
                const std::string chars = m_model.AsciiText(word);
                // Character cells carry one byte each and have no blank between words.
                const int ax = left + d.nAsciiPos + column * bytes * cw;
                if (selected) {
                    painter.fillRect(ax, y, bytes * cw, lh, selBack);
                }
                painter.setPen(selected ? selText : m_colors.asciiText);
                painter.drawText(ax, y + ascent,
                                 QString::fromLatin1(chars.data(), static_cast<qsizetype>(chars.size())));
            }
        }
    }

    HexCaret caret;
    if (hasFocus() && m_model.CaretRect(caret)) {
        // XOR with white inverts the pixels under the caret, so the digit beneath shows in
        // inverted colours. Clipping is turned off first so the caret is not cut.
        painter.setClipping(false);
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        painter.fillRect(caret.x, caret.y, caret.width, caret.height, Qt::white);
    }
}

// ---- focus, mouse, wheel ---------------------------------------------------------

void CHexEdit::focusInEvent(QFocusEvent* event) {
    // Focus changes the selection colours and whether the caret is drawn, hence the repaint.
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void CHexEdit::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void CHexEdit::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    setFocus(Qt::MouseFocusReason);
    // The hit test reads the layout, so it is made current first. The clicked word becomes both
    // the caret and the selection anchor.
    EnsureLayout();
    const QPoint p = event->position().toPoint();
    const HexHit hit = m_model.GetAddressFromPoint(p.x(), p.y());
    m_model.SetCurrent(hit);
    m_model.SetSelectionBegin(hit.word);
    // From here, mouseMoveEvent extends the selection until the button is released.
    m_selecting = true;
    viewport()->update();
}

void CHexEdit::mouseMoveEvent(QMouseEvent* event) {
    if (!m_selecting || !(event->buttons() & Qt::LeftButton)) {
        return;
    }
    EnsureLayout();
    const QPoint p = event->position().toPoint();
    m_model.SetSelectionEnd(m_model.GetAddressFromPoint(p.x(), p.y()).word);
    viewport()->update();
}

void CHexEdit::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_selecting) {
        return;
    }
    m_selecting = false;
    // A click without a drag leaves no selection: either no end was set, or the end is on the
    // anchor word.
    if (m_model.SelectionEnd() < 0 || m_model.SelectionBegin() == m_model.SelectionEnd()) {
        m_model.ClearSelection();
    }
    viewport()->update();
}

void CHexEdit::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    EnsureLayout();
    const QPoint p = event->position().toPoint();
    m_model.SetCurrent(m_model.GetAddressFromPoint(p.x(), p.y()));
    viewport()->update();
}

void CHexEdit::wheelEvent(QWheelEvent* event) {
    constexpr int kNotch = 120;
    // Deltas are summed so that wheels reporting fractions of a 120-unit notch still scroll. Three
    // events of 40 make one notch, and the remainder keeps its sign for the next event.
    m_wheelRemainder += event->angleDelta().y();
    const int notches = m_wheelRemainder / kNotch;
    m_wheelRemainder %= kNotch;
    if (notches != 0) {
        EnsureLayout();
        m_model.ScrollRows(-notches); // a downward turn scrolls down
        SyncScrollBars();
        viewport()->update();
    }
    // The event is always accepted, so an enclosing scroll area does not scroll as well.
    event->accept();
}

void CHexEdit::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
}

// ---- keys ------------------------------------------------------------------------

void CHexEdit::AfterMove() {
    SyncScrollBars();
    viewport()->update();
}

void CHexEdit::NotifyEdited() {
    viewport()->update();
    emit dataEdited();
    emit changed();
}

void CHexEdit::keyPressEvent(QKeyEvent* event) {
    EnsureLayout();
    if (event->matches(QKeySequence::Copy)) {
        return Copy();
    }
    if (event->matches(QKeySequence::Cut)) {
        return Cut();
    }
    if (event->matches(QKeySequence::Paste)) {
        return Paste();
    }
    if (event->matches(QKeySequence::SelectAll)) {
        return SelectAll();
    }
    using Key = CHexEditModel::Key;
    static constexpr struct {
        int qtKey;
        Key key;
    } kMoves[] = {
        {Qt::Key_Left, Key::Left}, {Qt::Key_Right, Key::Right},   {Qt::Key_Up, Key::Up},
        {Qt::Key_Down, Key::Down}, {Qt::Key_PageUp, Key::PageUp}, {Qt::Key_PageDown, Key::PageDown},
        {Qt::Key_Home, Key::Home}, {Qt::Key_End, Key::End},
    };
    for (const auto& move : kMoves) {
        if (event->key() == move.qtKey) {
            // Shift keeps the selection anchor and moves its end; without Shift the selection is
            // cleared.
            m_model.MoveByKey(move.key, (event->modifiers() & Qt::ShiftModifier) != 0);
            return AfterMove();
        }
    }
    if (event->key() == Qt::Key_Backspace) {
        // Backspace is consumed and changes nothing.
        return;
    }
    if ((event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0) {
        return QAbstractScrollArea::keyPressEvent(event); // a shortcut, not a typed character
    }
    // A key can carry several characters. Each goes to the model in turn, and one repositioning at
    // the end covers them all.
    const QList<uint> chars = event->text().toUcs4();
    bool moved = false;
    for (uint ch : chars) {
        const HexEditResult result = m_model.TypeChar(static_cast<char32_t>(ch));
        // Moved counts too: a byte refused by the cap still advances the caret.
        moved = moved || result != HexEditResult::Ignored;
        if (result == HexEditResult::Changed) {
            NotifyEdited();
        }
    }
    if (moved) {
        AfterMove();
    } else if (chars.isEmpty()) {
        QAbstractScrollArea::keyPressEvent(event);
    }
}

// ---- clipboard -------------------------------------------------------------------

namespace {

void PutOnClipboard(const std::vector<std::uint8_t>& bytes) {
    // Only the binary format is offered, so other programs see no text on the clipboard.
    // setMimeData takes ownership, hence the release.
    auto mime = std::make_unique<QMimeData>();
    mime->setData(
        QString::fromLatin1(kBinaryDataMimeType),
        QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
    QGuiApplication::clipboard()->setMimeData(mime.release());
}

} // namespace

void CHexEdit::Copy() {
    const std::vector<std::uint8_t> bytes = m_model.SelectedBytes();
    if (!bytes.empty()) {
        PutOnClipboard(bytes);
    }
}

void CHexEdit::Cut() {
    // The model zero-fills the selected bytes and returns them. Nothing is emitted when it returns
    // none, as when editing is off or nothing is selected.
    const std::vector<std::uint8_t> bytes = m_model.Cut();
    if (bytes.empty()) {
        return;
    }
    PutOnClipboard(bytes);
    NotifyEdited();
}

void CHexEdit::Paste() {
    if (!m_model.CanEdit()) {
        return;
    }
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    if (mime == nullptr) {
        return;
    }
    QByteArray payload;
    const QString binary = QString::fromLatin1(kBinaryDataMimeType);
    // The binary format wins over text. Text is written as its raw UTF-8 bytes, not parsed as hex.
    if (mime->hasFormat(binary)) {
        payload = mime->data(binary);
    } else if (mime->hasText()) {
        payload = mime->text().toUtf8(); // the text's bytes, no terminator
    } else {
        return;
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(payload.constData());
    // The model overwrites from the caret and returns how many bytes it took, which may be fewer
    // than offered.
    if (m_model.Paste({bytes, static_cast<std::size_t>(payload.size())}) > 0) {
        NotifyEdited();
    }
}

void CHexEdit::SelectAll() {
    m_model.SelectAll();
    viewport()->update();
}

} // namespace tessaro
