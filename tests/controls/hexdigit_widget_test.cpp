// The two hex-digit fields driven like a user: every way text can come in goes
// through their rules.
#include "tessaro/core/controls/EditForID.h"
#include "tessaro/core/controls/HexadecimalEdit.h"
#include "widget_test_util.h"

#include <QClipboard>
#include <QMenu>
#include <QMimeData>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace tessaro {
namespace {

// Searches only the menu's own actions, by object name. A missing name gives nullptr, so callers
// can assert on it before they trigger anything.
QAction* MenuAction(QMenu& menu, const char* name) {
    for (QAction* action : menu.actions()) {
        if (action->objectName() == QLatin1String(name)) {
            return action;
        }
    }
    return nullptr;
}

// The enter event goes first, as in a real drag, and then the drop. Both are sent synchronously,
// so the local mime data outlives both events.
void DropText(QLineEdit& edit, const QString& text, QPoint at) {
    QMimeData mime;
    mime.setText(text);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&edit, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&edit, &drop);
}

// Both fields sit in one window that is shown and active before each test, so key clicks reach
// them. The window is their parent and deletes them, so the test never frees the pointers.
class HexDigitWidget : public ::testing::Test {
protected:
    void SetUp() override {
        m_hex = new CHexadecimalEdit(&m_window);
        m_id = new CEditForID(&m_window);
        m_hex->setGeometry(10, 10, 200, 28);
        m_id->setGeometry(10, 50, 200, 28);
        m_window.resize(240, 100);
        test::ShowActive(m_window);
    }
    QWidget m_window;
    CHexadecimalEdit* m_hex = nullptr;
    CEditForID* m_id = nullptr;
};

// ---- CHexadecimalEdit ---------------------------------------------------------------

TEST_F(HexDigitWidget, HexEditTypingKeepsTheLimitAndTheDigits) {
    const struct {
        const char* name;
        const char* before;
        std::uint32_t limit;
        bool hexOnly;
        int selectFrom, selectLength; // -1: caret at the end
        Qt::Key key;
        const char* typed;
        const char* after;
    } cases[] = {
        {"digit at the limit", "ABCD", 4, true, -1, 0, Qt::Key_E, "E", "ABCD"},
        {"backspace at the limit", "ABCD", 4, true, -1, 0, Qt::Key_Backspace, "", "ABC"},
        {"hex flag drops g", "", kNoCharLimit, true, -1, 0, Qt::Key_G, "g", ""},
        {"flag off takes g", "", 4, false, -1, 0, Qt::Key_G, "g", "g"},
        {"typing over a selection at the limit replaces it", "ABCD", 4, true, 1, 1, Qt::Key_1, "1", "A1CD"},
        {"a digit over a selected full field", "5", 1, true, 0, 1, Qt::Key_7, "7", "7"},
        {"no letter over a selection with the hex flag", "AB", 2, true, 0, 2, Qt::Key_G, "g", "AB"},
        {"typing over a selection below the limit", "ABC", 4, true, 1, 1, Qt::Key_1, "1", "A1C"},
    };
    // All the cases drive the same widget. Each one sets the text, limit and flag again first, so
    // no case depends on the one before.
    for (const auto& c : cases) {
        m_hex->setText(QString::fromLatin1(c.before));
        m_hex->SetMaxChar(c.limit);
        m_hex->SetHexOnly(c.hexOnly);
        // A selection is replaced by what is typed; otherwise end(false) puts the caret after the
        // last character and selects nothing.
        if (c.selectFrom >= 0) {
            m_hex->setSelection(c.selectFrom, c.selectLength);
        } else {
            m_hex->end(false);
        }
        QTest::keyClick(m_hex, c.key, Qt::NoModifier);
        EXPECT_EQ(m_hex->text().toStdString(), c.after) << c.name;
    }
}

// The same cases run through four paste routes, so any route that skips the filter shows up. With
// limit 4, "AB" plus "CDEF" leaves room for 2 and gives "ABCD".
TEST_F(HexDigitWidget, HexEditFiltersEveryPasteRoute) {
    const std::function<void(CHexadecimalEdit&, const QString&)> routes[] = {
        [](CHexadecimalEdit& e, const QString& t) {
            QGuiApplication::clipboard()->setText(t);
            QTest::keyClick(&e, Qt::Key_V, Qt::ControlModifier);
        },
        [](CHexadecimalEdit& e, const QString& t) {
            QGuiApplication::clipboard()->setText(t);
            QTest::keyClick(&e, Qt::Key_Insert, Qt::ShiftModifier);
        },
        [](CHexadecimalEdit& e, const QString& t) {
            QGuiApplication::clipboard()->setText(t);
            // The test takes ownership of the menu, and the unique_ptr deletes it when the lambda
            // returns.
            std::unique_ptr<QMenu> menu(e.CreateContextMenu());
            QAction* paste = MenuAction(*menu, "edit-paste");
            // In a lambda that returns void, a failed ASSERT ends only this route, not the whole
            // test.
            ASSERT_NE(paste, nullptr);
            paste->trigger();
        },
        [](CHexadecimalEdit& e, const QString& t) {
            DropText(e, t, QPoint(e.width() - 4, e.height() / 2)); // behind the text
        },
    };
    const char* names[] = {"Ctrl+V", "Shift+Insert", "context menu", "drop"};
    const struct {
        const char* before;
        const char* pasted;
        const char* after;
    } cases[] = {{"", "12xy34", "1234"}, {"AB", "CDEF", "ABCD"}};
    for (std::size_t r = 0; r < std::size(routes); ++r) {
        for (const auto& c : cases) {
            // The caret is put at the end, so each paste appends to the text before it.
            m_hex->SetMaxChar(4);
            m_hex->SetHexOnly(true);
            m_hex->setText(QString::fromLatin1(c.before));
            m_hex->end(false);
            routes[r](*m_hex, QString::fromLatin1(c.pasted));
            EXPECT_EQ(m_hex->text().toStdString(), c.after) << names[r] << " " << c.pasted;
        }
    }
}

// ---- CEditForID --------------------------------------------------------------------

TEST_F(HexDigitWidget, IdSetAndGetValue) {
    // The field starts with "AA", so a failing SetValue is seen to leave the text alone. 0x100 in
    // 8 bits returns 0 and the field still reads "AA", and the later failing bit counts keep
    // "00-00-01-23".
    m_id->setText("AA");
    const struct {
        std::uint64_t value;
        unsigned long bits;
        int result;
        const char* text;
    } sets[] = {
        {0x100, 8, 0, "AA"},      {~std::uint64_t{0}, 64, 1, "FF-FF-FF-FF-FF-FF-FF-FF"},
        {0x123, 12, 1, "1-23"},   {0x123, 32, 1, "00-00-01-23"},
        {1, 0, 0, "00-00-01-23"}, {1, 65, 0, "00-00-01-23"},
    };
    for (const auto& s : sets) {
        EXPECT_EQ(m_id->SetValue(s.value, s.bits), s.result) << s.bits;
        EXPECT_EQ(m_id->text().toStdString(), s.text) << s.bits;
    }
    const struct {
        const char* text;
        unsigned long bits;
        int result;
        std::uint64_t value;
    } gets[] = {
        {"00-00-01-23", 32, 1, 0x123}, {"01-23", 8, 0, 0x77}, {"0Z-10", 16, 1, 0x10}, {"12", 65, 0, 0x77}};
    for (const auto& g : gets) {
        m_id->setText(QString::fromLatin1(g.text));
        // The value is preset to 0x77, so a failing GetValue (result 0) is seen to leave it
        // unchanged.
        std::uint64_t value = 0x77;
        EXPECT_EQ(m_id->GetValue(value, g.bits), g.result) << g.text;
        EXPECT_EQ(value, g.value) << g.text;
    }
}

// The steps run in order on one field, each starting from the text and caret the step before left.
// 'B' at 1 moves the caret over the hyphen to 3, Backspace from there clears position 1, and 'G'
// and Delete change nothing.
TEST_F(HexDigitWidget, IdTypingOverwritesAndMovesOverHyphens) {
    m_id->setText("00-00");
    m_id->setCursorPosition(0);
    const struct {
        Qt::Key key;
        const char* text;
        int caret;
    } steps[] = {
        {Qt::Key_A, "A0-00", 1}, {Qt::Key_B, "AB-00", 3},      {Qt::Key_Backspace, "A0-00", 1},
        {Qt::Key_G, "A0-00", 1}, {Qt::Key_Delete, "A0-00", 1},
    };
    for (const auto& s : steps) {
        QTest::keyClick(m_id, s.key);
        EXPECT_EQ(m_id->text().toStdString(), s.text) << s.key;
        EXPECT_EQ(m_id->cursorPosition(), s.caret) << s.key;
    }
    // At the end of the text there is no digit to overwrite, so a typed digit is dropped.
    m_id->end(false);
    QTest::keyClick(m_id, Qt::Key_1);
    EXPECT_EQ(m_id->text().toStdString(), "A0-00");
}

TEST_F(HexDigitWidget, IdTextLengthNeverChangesAndCopyWorks) {
    m_id->setText("12-34");
    m_id->selectAll();
    QTest::keyClick(m_id, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "12-34");

    // The clipboard holds a longer ID, so a paste that got through would change the text.
    QGuiApplication::clipboard()->setText("99-99-99");
    const std::function<void()> attempts[] = {
        [&] { QTest::keyClick(m_id, Qt::Key_Delete); },
        [&] { QTest::keyClick(m_id, Qt::Key_X, Qt::ControlModifier); },
        [&] { QTest::keyClick(m_id, Qt::Key_V, Qt::ControlModifier); },
        [&] { QTest::keyClick(m_id, Qt::Key_Insert, Qt::ShiftModifier); },
        [&] { QTest::keyClick(m_id, Qt::Key_Backspace, Qt::ControlModifier); },
        [&] { QTest::keyClick(m_id, Qt::Key_Z, Qt::ControlModifier); },
        [&] {
            std::unique_ptr<QMenu> menu(m_id->CreateContextMenu());
            // The actions are triggered even though they are disabled, so the text check below
            // also covers the menu route.
            for (const char* name : {"edit-cut", "edit-paste", "edit-delete"}) {
                QAction* action = MenuAction(*menu, name);
                ASSERT_NE(action, nullptr) << name;
                EXPECT_FALSE(action->isEnabled()) << name;
                action->trigger();
            }
        },
        [&] { DropText(*m_id, QStringLiteral("77"), QPoint(5, m_id->height() / 2)); },
    };
    int n = 0;
    for (const auto& attempt : attempts) {
        // Every attempt starts with the whole text selected, the case in which a cut, delete,
        // paste or drop would replace all of it.
        m_id->selectAll();
        attempt();
        EXPECT_EQ(m_id->text().toStdString(), "12-34") << "attempt " << n++;
    }
}

} // namespace
} // namespace tessaro
