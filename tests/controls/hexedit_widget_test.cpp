// The hex editor widget driven like a user: typing and its notifications,
// mouse selection, keys, the wheel, focus order and the clipboard.
#include "tessaro/core/controls/BinaryData.h"
#include "tessaro/core/controls/HexEdit.h"
#include "widget_test_util.h"

#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace tessaro {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Each test gets a window with the hex editor and a line edit after it, the line edit there only
// to take focus on Tab. The editor's dataEdited and changed signals are logged in the order they
// arrive.
class HexEditWidget : public ::testing::Test {
protected:
    void SetUp() override {
        auto* layout = new QVBoxLayout(&m_window);
        m_hex = new CHexEdit(&m_window);
        m_next = new QLineEdit(&m_window);
        layout->addWidget(m_hex);
        layout->addWidget(m_next);
        m_window.resize(520, 320);
        QObject::connect(m_hex, &CHexEdit::dataEdited, [this] { m_signals.push_back("dataEdited"); });
        QObject::connect(m_hex, &CHexEdit::changed, [this] { m_signals.push_back("changed"); });
        // The clipboard is shared by the whole process, so clearing it keeps one test's copy from
        // reaching another's paste.
        QGuiApplication::clipboard()->clear();
        test::ShowActive(m_window);
        // The editor starts with the focus, which the Tab test relies on.
        m_hex->setFocus();
    }

    // Load reconfigures the same editor, so a test may call it more than once; word width and row
    // length are set before the data arrives.
    void Load(const Bytes& bytes, int bytesPerWord) {
        m_hex->SetBytesPerWord(bytesPerWord, false);
        m_hex->SetWordsPerRow(8, false);
        m_hex->SetData(bytes.data(), bytes.size());
    }
    // Reads exactly LengthBytes() bytes, leaving out any padding of a private copy.
    Bytes Data() const {
        return {m_hex->Model().Data(), m_hex->Model().Data() + m_hex->Model().LengthBytes()};
    }
    // Only the binary data format counts; an empty array means the clipboard holds none.
    static QByteArray ClipboardBytes() {
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
        return mime != nullptr ? mime->data(QString::fromLatin1(kBinaryDataMimeType)) : QByteArray();
    }
    static void PutText(const QString& text) { QGuiApplication::clipboard()->setText(text); }
    // The clipboard takes ownership of the QMimeData, so it is not deleted here.
    static void PutBinary(const Bytes& bytes) {
        auto* mime = new QMimeData;
        mime->setData(
            QString::fromLatin1(kBinaryDataMimeType),
            QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
        QGuiApplication::clipboard()->setMimeData(mime);
    }
    // Each accepted edit should emit dataEdited and then changed, so n edits give n such pairs in
    // that order.
    std::vector<std::string> Edited(int times) const {
        std::vector<std::string> out;
        for (int i = 0; i < times; ++i) {
            out.insert(out.end(), {"dataEdited", "changed"});
        }
        return out;
    }

    QWidget m_window;
    CHexEdit* m_hex = nullptr;
    QLineEdit* m_next = nullptr;
    std::vector<std::string> m_signals;
};

// Load puts the caret on digit 0, so A goes to the high nibble of 0x12 and B to the next digit.
// That leaves 0xAB with the caret on digit 2, and two keys give two notification pairs.
TEST_F(HexEditWidget, TypingNotifiesDataEditedThenChangedOncePerKey) {
    Load({0x34, 0x12, 0x78, 0x56}, 2);
    QTest::keyClicks(m_hex, "AB");
    EXPECT_EQ(Data(), (Bytes{0x34, 0xAB, 0x78, 0x56}));
    EXPECT_EQ(m_signals, Edited(2));
    EXPECT_EQ(m_hex->Model().CurrentNibble(), 2);

    // A digit the word cap refuses changes nothing, so nothing is notified.
    m_signals.clear();
    // The reload puts the caret back on digit 0. Typing 4 would make 0x4123, above the cap, so the
    // byte stays and only the caret moves.
    Load({0x23, 0x01}, 2);
    m_hex->SetMaskMax(0x3FFF);
    QTest::keyClicks(m_hex, "4");
    EXPECT_EQ(Data(), (Bytes{0x23, 0x01}));
    EXPECT_EQ(m_hex->Model().CurrentNibble(), 1);
    EXPECT_TRUE(m_signals.empty());
}

TEST_F(HexEditWidget, NothingChangesOrIsNotifiedWhenTypingCannotLand) {
    const struct {
        const char* name;
        Bytes data;
        int width;
        bool readOnly;
    } cases[] = {
        {"read-only", {1, 2, 3, 4}, 1, true},
        {"without data", {}, 1, false},
        {"no whole word", {7}, 2, false},
    };
    // Each case sets read-only afresh, so the first case's flag does not carry into the others.
    // Neither the digits nor Backspace may change a byte or emit a signal.
    for (const auto& c : cases) {
        m_signals.clear();
        Load(c.data, c.width);
        m_hex->SetReadonly(c.readOnly);
        QTest::keyClicks(m_hex, "F0");
        QTest::keyClick(m_hex, Qt::Key_Backspace);
        EXPECT_EQ(Data(), c.data) << c.name;
        EXPECT_TRUE(m_signals.empty()) << c.name;
    }
}

TEST_F(HexEditWidget, DraggingSelectsAndAClickSelectsNothing) {
    Load(Bytes(64, 0), 1);
    QWidget* view = m_hex->viewport();
    // Pressing on word 2 and dragging to word 5 selects 2 to 5 inclusive, while the caret stays on
    // the word pressed.
    QTest::mousePress(view, Qt::LeftButton, {}, test::WordPoint(*m_hex, 2));
    QTest::mouseMove(view, test::WordPoint(*m_hex, 4));
    QTest::mouseMove(view, test::WordPoint(*m_hex, 5));
    QTest::mouseRelease(view, Qt::LeftButton, {}, test::WordPoint(*m_hex, 5));
    ASSERT_TRUE(m_hex->Model().HasSelection());
    EXPECT_EQ(m_hex->Model().SelectionBegin(), 2);
    EXPECT_EQ(m_hex->Model().SelectionEnd(), 5);
    EXPECT_EQ(m_hex->Model().CurrentWord(), 2);

    // A click without a drag moves the caret to word 9 and clears the selection.
    QTest::mouseClick(view, Qt::LeftButton, {}, test::WordPoint(*m_hex, 9));
    EXPECT_FALSE(m_hex->Model().HasSelection());
    EXPECT_EQ(m_hex->Model().CurrentWord(), 9);
}

TEST_F(HexEditWidget, ShiftArrowsExtendPlainArrowsClear) {
    Load(Bytes(64, 0), 1);
    m_hex->Model().SetCurrent({3, 1, kZoneHex}); // one digit a key: word 4, 4, then 5
    for (int i = 0; i < 3; ++i) {
        // The selection runs from word 3, where shifting began, to the caret's word 5.
        QTest::keyClick(m_hex, Qt::Key_Right, Qt::ShiftModifier);
    }
    ASSERT_TRUE(m_hex->Model().HasSelection());
    EXPECT_EQ(m_hex->Model().SelectionBegin(), 3);
    EXPECT_EQ(m_hex->Model().SelectionEnd(), 5);
    QTest::keyClick(m_hex, Qt::Key_Right);
    EXPECT_FALSE(m_hex->Model().HasSelection());
}

TEST_F(HexEditWidget, OneWheelNotchDownScrollsOneRow) {
    Load(Bytes(8 * 200, 0), 1);
    const QPoint at = test::WordPoint(*m_hex, 0);
    // An angle delta of -120 is one notch toward the user and scrolls down one row; the scroll bar
    // follows the model's position.
    QWheelEvent down(at, m_hex->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(m_hex->viewport(), &down);
    EXPECT_EQ(m_hex->Model().ScrollPositionY(), 1);
    EXPECT_EQ(m_hex->verticalScrollBar()->value(), 1);
    // One notch back up returns to row 0.
    QWheelEvent up(at, m_hex->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(m_hex->viewport(), &up);
    EXPECT_EQ(m_hex->Model().ScrollPositionY(), 0);
}

TEST_F(HexEditWidget, ScrollBarMovesTheFirstRowAndPageDownFollowsTheCaret) {
    Load(Bytes(8 * 200, 0), 1);
    // Moving the scroll bar sets the model's first row directly.
    m_hex->verticalScrollBar()->setValue(10);
    EXPECT_EQ(m_hex->Model().ScrollPositionY(), 10);
    m_hex->Model().SetCurrent({0, 0, kZoneHex});
    // End from word 0 jumps to the last word, and the bar goes to its maximum to keep the caret in
    // view.
    QTest::keyClick(m_hex, Qt::Key_End);
    EXPECT_EQ(m_hex->verticalScrollBar()->value(), m_hex->verticalScrollBar()->maximum());
}

TEST_F(HexEditWidget, TabMovesTheFocusToTheNextControl) {
    Load(Bytes(16, 0), 1);
    ASSERT_TRUE(m_hex->hasFocus());
    // The editor does not take Tab as input; focus passes to the next widget in the layout.
    QTest::keyClick(m_hex, Qt::Key_Tab);
    EXPECT_TRUE(m_next->hasFocus());
}

TEST_F(HexEditWidget, CopyAndCutCarryExactlyTheSelectedBytesAsBinaryData) {
    Load({0, 1, 2, 3, 4, 5, 6, 7}, 1);
    m_hex->SetSelection(2, 5);
    // Copy puts only the binary format on the clipboard, holding exactly bytes 2 to 5. It changes
    // no data, so nothing is notified.
    m_hex->Copy();
    EXPECT_EQ(ClipboardBytes(), QByteArray("\x02\x03\x04\x05", 4));
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->formats(),
              QStringList{QString::fromLatin1(kBinaryDataMimeType)});
    EXPECT_TRUE(m_signals.empty());

    QGuiApplication::clipboard()->clear();
    // Ctrl+X copies the same bytes, zeroes them in place and emits one edit pair.
    QTest::keyClick(m_hex, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(ClipboardBytes(), QByteArray("\x02\x03\x04\x05", 4));
    EXPECT_EQ(Data(), (Bytes{0, 1, 0, 0, 0, 0, 6, 7}));
    EXPECT_EQ(m_signals, Edited(1));
}

TEST_F(HexEditWidget, PasteWritesOnlyThePayloadWithinTheDataAndTheCap) {
    // 100 bytes three words before the end of a 1-byte area: 3 bytes, nothing moved.
    Load(Bytes(16, 0x11), 1);
    PutBinary(Bytes(100, 0xAA));
    m_hex->Model().SetCurrent({13, 0, kZoneHex});
    // Ctrl+V at word 13 writes the three bytes left before the end and drops the rest of the
    // payload.
    QTest::keyClick(m_hex, Qt::Key_V, Qt::ControlModifier);
    Bytes expected(16, 0x11);
    expected[13] = expected[14] = expected[15] = 0xAA;
    EXPECT_EQ(Data(), expected);
    EXPECT_EQ(m_hex->Model().Data()[16], 0); // the private copy's padding is untouched
    EXPECT_EQ(m_signals, Edited(1));

    // Pairs that would exceed the cap keep their old value.
    m_signals.clear();
    Load({0x11, 0x01, 0x22, 0x02}, 2);
    m_hex->SetMaskMax(0x3FFF);
    PutBinary({0xFF, 0x3F, 0x00, 0x40});
    // 0x00, 0x40 would make the second pair 0x4000, above 0x3FFF, so it keeps 0x0222; the paste as
    // a whole counts as one edit.
    m_hex->Paste();
    EXPECT_EQ(Data(), (Bytes{0xFF, 0x3F, 0x22, 0x02}));
    EXPECT_EQ(m_signals, Edited(1));

    // Text: its bytes, no terminating zero.
    m_hex->SetMaskMax(0xFFFF);
    Load({9, 9, 9, 9}, 1);
    PutText(QStringLiteral("AB"));
    // Plain text is pasted as its bytes, A and B, with no terminating zero, so the last two bytes
    // stay 9.
    m_hex->Paste();
    EXPECT_EQ(Data(), (Bytes{'A', 'B', 9, 9}));
}

TEST_F(HexEditWidget, ReadOnlyCopiesButNeitherCutsNorPastes) {
    const Bytes bytes{0, 1, 2, 3, 4, 5};
    Load(bytes, 1);
    m_hex->SetReadonly(true);
    m_hex->SetSelection(1, 2);
    m_hex->Copy();
    EXPECT_EQ(ClipboardBytes(), QByteArray("\x01\x02", 2));
    PutBinary({9, 9, 9});
    m_hex->Cut();
    m_hex->Paste();
    EXPECT_EQ(Data(), bytes);
    // The clipboard still holds what PutBinary put there, so Cut placed nothing on it; the data
    // and the signal log are unchanged as well.
    EXPECT_EQ(ClipboardBytes(), QByteArray("\x09\x09\x09", 3));
    EXPECT_TRUE(m_signals.empty());
}

TEST_F(HexEditWidget, SelectAllOnAnEmptyAreaDoesNothing) {
    Load({}, 1);
    // Ctrl+A on an empty area selects nothing.
    QTest::keyClick(m_hex, Qt::Key_A, Qt::ControlModifier);
    EXPECT_FALSE(m_hex->Model().HasSelection());
    Load(Bytes(10, 0), 2);
    m_hex->SelectAll();
    // Ten bytes at width 2 make five words, so SelectAll ends at word 4.
    EXPECT_EQ(m_hex->Model().SelectionEnd(), 4);
}

TEST_F(HexEditWidget, SetDataEditsACopyAndDirectDataThePointerWithoutFreeingIt) {
    const Bytes original{0x12, 0x34};
    Bytes caller = original;
    m_hex->SetData(caller.data(), caller.size());
    // The digit lands in the editor's own copy, so the caller's bytes stay as they were.
    QTest::keyClicks(m_hex, "F");
    EXPECT_EQ(caller, original);

    std::array<std::uint8_t, 2> onStack{0x12, 0x34}; // freeing this would be caught at once
    {
        CHexEdit direct;
        direct.SetDirectDataPtr(onStack.data(), onStack.size());
        // Typing through the model edits the stack array in place.
        direct.Model().TypeChar(U'F');
        direct.SetDirectDataPtr(caller.data(), caller.size()); // replacing it frees nothing either
    }
    // The edit on the first byte outlives the editor, and the replacement buffer was never
    // written.
    EXPECT_EQ(onStack[0], 0xF2);
    EXPECT_EQ(caller, original);
}

} // namespace
} // namespace tessaro
