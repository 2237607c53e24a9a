// Message boxes by MB_* type: the buttons with their answers, the icon, the
// default button and what Escape answers, checked on the built Qt box and on
// boxes a user answers.
#include "qtplatform/MessageBoxes.h"

#include "tests/support/named_case.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qtplatform::BuildMessageBox;
using qtplatform::MessageBoxResult;

// One row per MB_* type. Both lists are matched by label, not by position, so results[i] is the
// answer of the button whose text is labels[i].
struct BoxCase {
    const char* name;
    UINT type;
    std::vector<std::string> labels; // in order
    std::vector<int> results;        // in the same order
    QMessageBox::Icon icon;
    int enter;  // the answer of Enter (the default button)
    int escape; // the answer of Escape
};
using quillon_test::PrintTo;

// Escape answers Cancel wherever the set has one. Otherwise it answers No for Yes/No, Abort for
// Abort/Retry/Ignore, and OK for a lone OK. MB_DEFBUTTONn picks the nth button in label order, so
// MB_DEFBUTTON2 on Yes/No/Cancel makes No the Enter answer.
const BoxCase kBoxes[] = {
    {"Ok", MB_OK, {"OK"}, {IDOK}, QMessageBox::NoIcon, IDOK, IDOK},
    {"OkWarning", MB_OK | MB_ICONWARNING, {"OK"}, {IDOK}, QMessageBox::Warning, IDOK, IDOK},
    {"OkError", MB_OK | MB_ICONERROR, {"OK"}, {IDOK}, QMessageBox::Critical, IDOK, IDOK},
    {"OkInformation", MB_OK | MB_ICONINFORMATION, {"OK"}, {IDOK}, QMessageBox::Information, IDOK, IDOK},
    {"OkCancel", MB_OKCANCEL, {"OK", "Cancel"}, {IDOK, IDCANCEL}, QMessageBox::NoIcon, IDOK, IDCANCEL},
    {"OkCancelSecondDefault",
     MB_OKCANCEL | MB_DEFBUTTON2,
     {"OK", "Cancel"},
     {IDOK, IDCANCEL},
     QMessageBox::NoIcon,
     IDCANCEL,
     IDCANCEL},
    {"AbortRetryIgnore",
     MB_ABORTRETRYIGNORE | MB_ICONERROR,
     {"Abort", "Retry", "Ignore"},
     {IDABORT, IDRETRY, IDIGNORE},
     QMessageBox::Critical,
     IDABORT,
     IDABORT},
    {"AbortRetryIgnoreThirdDefault",
     MB_ABORTRETRYIGNORE | MB_DEFBUTTON3,
     {"Abort", "Retry", "Ignore"},
     {IDABORT, IDRETRY, IDIGNORE},
     QMessageBox::NoIcon,
     IDIGNORE,
     IDABORT},
    {"YesNoCancel",
     MB_YESNOCANCEL | MB_ICONQUESTION,
     {"Yes", "No", "Cancel"},
     {IDYES, IDNO, IDCANCEL},
     QMessageBox::Question,
     IDYES,
     IDCANCEL},
    {"YesNoCancelSecondDefault",
     MB_YESNOCANCEL | MB_DEFBUTTON2,
     {"Yes", "No", "Cancel"},
     {IDYES, IDNO, IDCANCEL},
     QMessageBox::NoIcon,
     IDNO,
     IDCANCEL},
    {"YesNo", MB_YESNO | MB_ICONWARNING, {"Yes", "No"}, {IDYES, IDNO}, QMessageBox::Warning, IDYES, IDNO},
    {"RetryCancel",
     MB_RETRYCANCEL | MB_ICONWARNING,
     {"Retry", "Cancel"},
     {IDRETRY, IDCANCEL},
     QMessageBox::Warning,
     IDRETRY,
     IDCANCEL},
    // A default button the set does not have is the first one.
    {"YesNoThirdDefault",
     MB_YESNO | MB_DEFBUTTON3,
     {"Yes", "No"},
     {IDYES, IDNO},
     QMessageBox::NoIcon,
     IDYES,
     IDNO},
    // An unknown button set shows OK alone.
    {"UnknownSet", 0x0007 | MB_ICONERROR, {"OK"}, {IDOK}, QMessageBox::Critical, IDOK, IDOK},
};

class MessageBoxTable : public ::testing::TestWithParam<BoxCase> {};

// The test looks each button up by its text, so the order buttons() returns does not matter to the
// checks.
std::vector<QAbstractButton*> ButtonsInOrder(QMessageBox& box) {
    std::vector<QAbstractButton*> out;
    for (QAbstractButton* button : box.buttons()) {
        out.push_back(button);
    }
    return out;
}

// Runs the box as a user answers it: `key` pressed once it shows.
int Answer(UINT type, Qt::Key key) {
    // A fresh box is built for each key, because exec() on an already answered box would not start
    // from the state BuildMessageBox sets.
    QMessageBox box;
    BuildMessageBox(box, "text", "caption", type);
    // A zero-delay timer parented to the box fires only once exec() has entered its event loop, so
    // the key reaches the box while it is shown. The key must close the box, or exec() does not
    // return.
    QTimer::singleShot(0, &box, [&box, key] { QTest::keyClick(&box, key); });
    box.exec();
    // The clicked button is turned back into an ID by MessageBoxResult, which is given the same
    // type the box was built with.
    return MessageBoxResult(box, type);
}

TEST_P(MessageBoxTable, ButtonsIconAndAnswers) {
    const BoxCase& c = GetParam();
    QMessageBox box;
    // The caption must come back as the window title whatever the icon, so "Warning" is used for
    // every row, error and information boxes included.
    BuildMessageBox(box, "Do you want to open it again?", "Warning", c.type);
    EXPECT_EQ(box.icon(), c.icon);
    EXPECT_EQ(box.windowTitle(), "Warning");
    const std::vector<QAbstractButton*> buttons = ButtonsInOrder(box);
    // This stops the test before the loops below index labels and results past the number of
    // buttons the row expects.
    ASSERT_EQ(buttons.size(), c.labels.size());
    std::vector<std::string> labels;
    std::vector<int> results;
    for (QAbstractButton* button : buttons) {
        labels.push_back(button->text().toStdString());
        results.push_back(button->property("result").toInt());
    }
    EXPECT_EQ(labels.size(), c.labels.size());
    for (const std::string& label : c.labels) {
        EXPECT_NE(std::find(labels.begin(), labels.end(), label), labels.end()) << label;
    }
    // For OkCancelSecondDefault, the button reading "Cancel" sits at index 1 of c.labels, so its
    // "result" property must be c.results[1], IDCANCEL.
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        // Each label answers its own code.
        const auto at = std::find(c.labels.begin(), c.labels.end(), labels[i]) - c.labels.begin();
        EXPECT_EQ(results[i], c.results[static_cast<std::size_t>(at)]) << labels[i];
    }
    // The default button is checked before it is used, since the dereference on the next line
    // needs it.
    ASSERT_NE(box.defaultButton(), nullptr);
    EXPECT_EQ(box.defaultButton()->property("result").toInt(), c.enter);

    // Each row also runs two live boxes. In AbortRetryIgnoreThirdDefault, Return answers IDIGNORE
    // while Escape still answers IDABORT.
    EXPECT_EQ(Answer(c.type, Qt::Key_Return), c.enter);
    EXPECT_EQ(Answer(c.type, Qt::Key_Escape), c.escape);
}

// The lambda names each instance after its row, for example
// Types/MessageBoxTable.ButtonsIconAndAnswers/OkCancel. Row names must stay unique and hold only
// letters, digits or underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(Types, MessageBoxTable, ::testing::ValuesIn(kBoxes),
                         [](const auto& row) { return std::string(row.param.name); });

// Only yes and cancel are given, so No must keep its English label. Texts are checked for
// presence, not position.
TEST(MessageBoxLabels, TranslatedLabelsReplaceEnglishOnesButtonByButton) {
    qtplatform::ButtonLabels labels;
    labels.yes = "Tak";
    labels.cancel = "Anuluj";
    QMessageBox box;
    BuildMessageBox(box, "text", "caption", MB_YESNOCANCEL, labels);
    std::vector<std::string> texts;
    for (QAbstractButton* button : box.buttons()) {
        texts.push_back(button->text().toStdString());
    }
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Tak"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "No"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Anuluj"), texts.end());
}

// Clicking the second button of an OK/Cancel box declines.
TEST(MessageBoxAnswer, CancelOfOkCancelDeclines) {
    QMessageBox box;
    BuildMessageBox(box, "This file has been opened already.\nDo you want to open it again?", "Warning",
                    MB_OKCANCEL);
    // The button is found by its "result" property rather than its text, so the click lands on
    // Cancel whatever its label.
    QTimer::singleShot(0, &box, [&box] {
        for (QAbstractButton* button : box.buttons()) {
            if (button->property("result").toInt() == IDCANCEL) {
                QTest::mouseClick(button, Qt::LeftButton);
            }
        }
    });
    box.exec();
    EXPECT_EQ(MessageBoxResult(box, MB_OKCANCEL), IDCANCEL);
}

} // namespace
