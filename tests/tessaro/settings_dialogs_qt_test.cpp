// The user-data, calculator, value-table, expression-select, preview, code-edit and
// identification-code dialogs offscreen: their controls driven with QTest, the
// message boxes recorded, and the caller's data checked after OK and Cancel.
#include "settings_dialogs_fixture.h"

#include "tessaro/core/controls/CharEdit.h"
#include "tessaro/core/controls/HexEdit.h"
#include "tessaro/settings/SpecialData.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

namespace qtview::test {
namespace {

// ---- user-data editor -------------------------------------------------------------------

class SpecialDataDialog : public DialogTest {
protected:
    // Builds the editor over the fixture's `ic` and `sp`, using the 16-bit MCU below unless the
    // caller's context names an IC. The settings pointer is set after construction and before
    // `Open`, so `Open` and OK see the caller's `sp`.
    std::unique_ptr<CSpecialData> Make(userdata::EditorContext ctx = {}) {
        if (ctx.ic == nullptr)
            ctx.ic = &ic;
        // `Services()` wires this test's `boxes` and `asked`, so every message box and translated
        // text of this dialog is recorded on the fixture.
        auto dlg = std::make_unique<CSpecialData>(nullptr, Services(), ctx);
        // The dialog reads the stored settings from this pointer and stores into it on OK. That is
        // why the tests inspect `sp` itself after OK or Cancel.
        dlg->m_pSP = &sp;
        return dlg;
    }
    // 0x1000 program words of 16 bits and 0x100 data bytes, with no option area or lock groups.
    _stBODYINFO ic = Mcu(0x1000, 0x100, 16);
    // Starts with no entries. Tests that need stored entries assign `TwoEntrySettings()` before
    // calling `Make`.
    _SPECIAL_DATA sp;
};

TEST_F(SpecialDataDialog, NoEntryNeedsAnExpressionThenWritesACounter) {
    auto dlg = Make();
    ASSERT_TRUE(dlg->Open());
    dlg->show();
    EXPECT_TRUE(dlg->Ctl<QRadioButton>(1068)->isChecked());
    EXPECT_EQ(dlg->GetDlgItemText(1089), "");
    EXPECT_EQ(dlg->GetDlgItemText(1101), "");
    // With no entry chosen, OK refuses. The box names the entry heading and its fault, the dialog
    // stays open and `sp` keeps a count of 0.
    Click(dlg->Control(IDC_OK));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "\n[First]\n- No seed value or group number\n");
    EXPECT_EQ(boxes[0].caption, "Input Error");
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(sp.byTypeCnt, 0);

    // Choosing this source fills in the defaults the empty fields lacked: the expression "N+1" and
    // the start value 1.
    Click(dlg->Control(1068));
    EXPECT_EQ(dlg->GetDlgItemText(1089), "N+1");
    EXPECT_EQ(dlg->GetDlgItemText(1101), "1");
    Click(dlg->Control(IDC_OK));
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    ASSERT_EQ(sp.byTypeCnt, 1);
    // Byte 0 of a stored record is its type, 4 here as for the "N+1" entry of `TwoEntrySettings`.
    const auto rec = smart::RecordBytes(sp.spRecord[0]);
    EXPECT_EQ(rec[0], 4);
    // Bytes 8..11 hold the start value low byte first. 1 gives {1,0,0,0}, just as the fixture's
    // 1000 (0x03E8) gives E8 03 00 00.
    EXPECT_EQ(std::vector<BYTE>(rec.begin() + 8, rec.begin() + 12), (std::vector<BYTE>{1, 0, 0, 0}));
}

TEST_F(SpecialDataDialog, EntryCheckBoxesInterlock) {
    auto dlg = Make();
    ASSERT_TRUE(dlg->Open());
    dlg->show();
    auto* second = dlg->Ctl<QCheckBox>(1122);
    auto* third = dlg->Ctl<QCheckBox>(1123);
    // Clicking First does not uncheck it, and until Second is checked, Third and Second's own
    // controls stay disabled.
    Click(dlg->Control(1173));
    EXPECT_TRUE(dlg->Ctl<QCheckBox>(1173)->isChecked()); // First stays in use
    EXPECT_TRUE(second->isEnabled());
    EXPECT_FALSE(third->isEnabled());
    EXPECT_FALSE(dlg->Control(1081)->isEnabled()); // Second's Field
    // Checking Second enables Third and Second's Field and gives Second the default expression
    // "N+1".
    Click(second);
    EXPECT_TRUE(third->isEnabled());
    EXPECT_TRUE(dlg->Control(1081)->isEnabled());
    EXPECT_EQ(dlg->GetDlgItemText(1090), "N+1");
    // While Third is checked, Second cannot be unchecked, so no gap opens between entries.
    // Unchecking Third gives Second back and disables Third's Field again.
    Click(third);
    EXPECT_FALSE(second->isEnabled());
    Click(third);
    EXPECT_TRUE(second->isEnabled());
    EXPECT_FALSE(dlg->Control(1082)->isEnabled());
}

TEST_F(SpecialDataDialog, TemplateHiddenControlsStayHidden) {
    auto dlg = Make();
    ASSERT_TRUE(dlg->Open());
    dlg->show();
    // Each entry's controls have consecutive IDs (1089 is the first entry's expression, 1090 the
    // second's), so `id + k` walks the three entries.
    for (int k = 0; k < 3; ++k) {
        for (int id : {1071, 1095, 1164, 1167, 1170, 1140, 1143, 1116, 1110, 1146, 1119, 1149})
            EXPECT_FALSE(dlg->Control(id + k)->isVisible()) << id + k;
        for (int id : {1065, 1068, 1092, 1098, 1158, 1089, 1307, 1101})
            EXPECT_TRUE(dlg->Control(id + k)->isVisible()) << id + k;
    }
    // Control 3 is checked as one control, outside the per-entry loop.
    EXPECT_FALSE(dlg->Control(3)->isVisible());
    // A calculator expression keeps "Record" enabled, yet hidden.
    dlg->Model().SetCalculatorResult(0, "N*2", "N,2,*");
    // After the model changes, `Refresh` brings the controls up to date. Enabling a control here
    // must not show it.
    dlg->Refresh();
    EXPECT_TRUE(dlg->Control(1164)->isEnabled());
    EXPECT_FALSE(dlg->Control(1164)->isVisible());
}

TEST_F(SpecialDataDialog, CancelLeavesTheSettingsByteIdentical) {
    sp = TwoEntrySettings();
    // The serialized bytes cover every stored field, so any write through the pointer, even of an
    // unused byte, would show up.
    const auto before = Serialize(sp);
    auto dlg = Make();
    ASSERT_TRUE(dlg->Open());
    dlg->show();
    Click(dlg->Control(1123)); // Third
    // Edits in the dialog that Cancel must discard: Third is checked and "7" is typed into the
    // first entry's start value.
    QTest::keyClicks(dlg->Control(1101), "7");
    Click(dlg->Control(IDC_CANCEL));
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
    EXPECT_EQ(Serialize(sp), before);
}

TEST_F(SpecialDataDialog, StoredPreloadSurvivesOk) {
    sp = TwoEntrySettings();
    const auto data = sp.pbyDataBuf[0];
    auto dlg = Make();
    ASSERT_TRUE(dlg->Open());
    dlg->show();
    // With two stored entries, 1496 shows the count "2", and the first entry's stored preload
    // source comes up selected.
    EXPECT_EQ(dlg->GetDlgItemText(1496), "2");
    EXPECT_TRUE(dlg->Ctl<QRadioButton>(1065)->isChecked());
    Click(dlg->Control(IDC_OK));
    // On failure the first recorded message is printed, which tells why OK refused the stored
    // settings.
    ASSERT_EQ(dlg->result(), QDialog::Accepted) << (boxes.empty() ? "" : boxes[0].text);
    // OK must store the same ten preload bytes that were loaded and not rebuild them from the
    // shown text.
    EXPECT_EQ(sp.pbyDataBuf[0], data);
}

TEST_F(SpecialDataDialog, StoredExpressionRecordWarns) {
    sp.byTypeCnt = 1;
    sp.spRecord[0].byRecType = 2;
    sp.spRecord[0].byDataType = 1;
    sp.spRecord[0].byDataSize = 8;
    // Record type 2 is an expression record. 42 sits in the low byte of the start value.
    sp.spRecord[0].byReserved[2] = 42; // start value, bytes 10..13
    auto dlg = Make();
    ASSERT_TRUE(dlg->Open());
    // The warning comes during `Open`, before `show`. The dialog then falls back to "N+1" and
    // keeps the stored start value.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Now only support \"N+1\" and \"N-1\" expression !");
    EXPECT_EQ(boxes[0].caption, "Warning");
    EXPECT_EQ(dlg->GetDlgItemText(1089), "N+1");
    EXPECT_EQ(dlg->GetDlgItemText(1101), "42");
}

TEST_F(SpecialDataDialog, DebugModeShowsTheBlockAtOpeningAndAfterOk) {
    // Set before `Make`, because `Services()` copies `debugMode` into the services when the dialog
    // is built.
    debugMode = true;
    sp = TwoEntrySettings();
    auto dlg = Make();
    ASSERT_TRUE(dlg->Open());
    dlg->show();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Debug Dialog");
    // One debug box while opening, then exactly one more after OK (checked below). Both dump the
    // block, starting with the header section.
    EXPECT_TRUE(boxes[0].text.starts_with(" -Header- \n"));
    Click(dlg->Control(IDC_OK));
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].caption, "Debug Dialog");
    EXPECT_TRUE(boxes[1].text.starts_with(" -Header- \n"));
}

TEST_F(SpecialDataDialog, SelectAndPreviewGoThroughTheirDialogs) {
    auto dlg = Make();
    ASSERT_TRUE(dlg->Open());
    dlg->show();
    Click(dlg->Control(1068));
    QRect seen;
    // Hook for the expression chooser. It receives the entry, its current expression and the
    // label's rectangle in global coordinates, and its return value replaces the expression. An
    // empty optional would leave it unchanged.
    dlg->selectExpression = [&](int, const std::string& exp,
                                const QRect& label) -> std::optional<std::string> {
        EXPECT_EQ(exp, "N+1");
        seen = label;
        return "N-5";
    };
    Click(dlg->Control(1307));
    EXPECT_EQ(dlg->GetDlgItemText(1089), "N-5");
    // The rectangle handed to the chooser starts at 1104's global top-left, so the chooser can be
    // placed against that label.
    EXPECT_EQ(seen.topLeft(), dlg->Control(1104)->mapToGlobal(QPoint(0, 0)));

    const auto before = Serialize(sp);
    std::string preview;
    // Hook for the preview window. It receives the settings built for preview, here turned into
    // the same text `CShowRealProgram` shows.
    dlg->showPreview = [&](const _SPECIAL_DATA& shown) { preview = userdata::PreviewText(shown); };
    dlg->OnPreview();
    EXPECT_TRUE(preview.starts_with("1st IC:\r\nOn Program ROM\r\n0000H:FCH\r\n"))
        << preview.substr(0, 60); // 1 - 5
    // Previewing builds settings from the fields shown, but the caller's `sp` must stay exactly as
    // it was until OK.
    EXPECT_EQ(Serialize(sp), before);
}

TEST_F(SpecialDataDialog, OpenFileReadsAndOffersTheRange) {
    // Four decimal values, one per line, in a file under `HOME/dialogs` that no other test program
    // shares.
    const auto file = WriteFile("Values.TXT", "1\n2\n3\n4\n");
    auto dlg = Make();
    ASSERT_TRUE(dlg->Open());
    dlg->show();
    Click(dlg->Control(1065));
    // Replaces the file chooser. It always returns the written file.
    dlg->choosePreloadFile = [&] { return std::optional<std::string>(file); };
    bool ranged = false;
    // Replaces the value table. The middle argument is not used here. This hook keeps values 2 and
    // 3 (indices 1 and 2 of {1,2,3,4}) and reports whether the range controls were offered.
    dlg->checkValues = [&](std::vector<DWORD> values, int, bool r) -> std::optional<std::vector<DWORD>> {
        ranged = r;
        return std::vector<DWORD>(values.begin() + 1, values.begin() + 3);
    };
    Click(dlg->Control(1098));
    EXPECT_TRUE(ranged);
    EXPECT_EQ(dlg->GetDlgItemText(1092), file);
    // The model holds what the table returned, not the whole file.
    EXPECT_EQ(dlg->Model().Entry(0).values, (std::vector<DWORD>{2, 3}));
    Click(dlg->Control(IDC_OK));
    ASSERT_EQ(dlg->result(), QDialog::Accepted);
    // One byte per value: {2,3} becomes the two bytes 02 03.
    EXPECT_EQ(sp.pbyDataBuf[0], (std::vector<BYTE>{2, 3}));
}

// ---- calculator, value table, expression select, preview ----------------------------------

TEST_F(DialogTest, CalculatorKeysAndOk) {
    // The calculator starts from an empty expression, so only the keys build the text.
    SPCalculator dlg(nullptr, Services(), "");
    dlg.show();
    auto key = [&](int id) { Click(dlg.Control(id)); };
    key(1191); // N
    key(1192); // <<
    EXPECT_EQ(dlg.GetDlgItemText(1174), "N<<");
    // BS takes back the whole "<<" token, not one character: "N<<" becomes "N".
    key(1194); // BS
    EXPECT_EQ(dlg.GetDlgItemText(1174), "N");
    key(1187); // +
    Click(dlg.Control(IDC_OK));
    // "N+" ends in an operator. OK refuses with a format error and the dialog stays open.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Incorrect expression format !");
    EXPECT_EQ(boxes[0].caption, "Error");
    EXPECT_TRUE(dlg.isVisible());
    key(1195); // CE
    EXPECT_EQ(dlg.GetDlgItemText(1174), "");
    // Keys N, *, 2, + and 1 in turn, which the text check below spells out as "N*2+1".
    for (int id : {1191, 1189, 1177, 1187, 1176})
        key(id);
    EXPECT_EQ(dlg.GetDlgItemText(1174), "N*2+1");
    Click(dlg.Control(IDC_OK));
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // OK also stores the postfix form, operands and operators separated by commas.
    EXPECT_EQ(dlg.m_strExpPF, "N,2,*,1,+");
}

TEST_F(DialogTest, CalculatorTooLongAndCancel) {
    SPCalculator dlg(nullptr, Services(), "N+1");
    dlg.show();
    // Starting from "N+1", these presses push the text past the 64 characters named in the
    // message.
    for (int i = 0; i < 62; ++i)
        Click(dlg.Control(1175));
    Click(dlg.Control(IDC_OK));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Expression is too long ! 64)");
    Click(dlg.Control(IDC_CANCEL));
    // Cancel restores both the stored expression and the shown text to what the dialog opened
    // with.
    EXPECT_EQ(dlg.m_strExp, "N+1");
    EXPECT_EQ(dlg.GetDlgItemText(1174), "N+1");
}

// The value table's Start and End as a person fills them: each key lands as typed, and
// the range rules apply when the field is finished (Tab leaves it).
class CheckValueTyping : public DialogTest {
protected:
    // The window has to be active, otherwise typed keys and Tab don't reach the focused field. The
    // ASSERT inside this helper is why callers wrap it in `ASSERT_NO_FATAL_FAILURE`.
    void Open(CSPCheckValue& dlg) {
        dlg.show();
        dlg.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
        start = dlg.Ctl<QLineEdit>(1508);
        end = dlg.Ctl<QLineEdit>(1509);
    }
    // Types `keys` into `field` one key at a time over what it held, and returns the
    // field's text after each key.
    std::vector<std::string> Type(QLineEdit* field, const std::string& keys) {
        field->setFocus();
        // Selecting all means the first key replaces the old text: End holding "20" becomes "1"
        // and then "12" as "12" is typed.
        field->selectAll();
        std::vector<std::string> seen;
        for (const char key : keys) {
            QTest::keyClick(field, key);
            seen.push_back(field->text().toStdString());
        }
        return seen;
    }
    // Tab: the field is finished and the focus moves on.
    static void Finish(QLineEdit* field) { QTest::keyClick(field, Qt::Key_Tab); }
    QLineEdit* start = nullptr;
    QLineEdit* end = nullptr;
};

TEST_F(CheckValueTyping, EachKeyStaysAsTypedAndTheRulesApplyWhenTheFieldIsFinished) {
    // Values 1..20, so value n sits at index n-1, and a range Start..End returns exactly those
    // numbers.
    std::vector<DWORD> values(20);
    for (DWORD i = 0; i < values.size(); ++i)
        values[i] = i + 1;
    CSPCheckValue dlg(nullptr, Services(), values, 2, true);
    ASSERT_NO_FATAL_FAILURE(Open(dlg));
    ASSERT_EQ(dlg.Ctl<QListWidget>(1220)->count(), 20);
    // Each row is the index and the value in hex. With the 2 passed here the hex has four digits,
    // against two for the 1 passed in the view-mode test.
    EXPECT_EQ(dlg.Ctl<QListWidget>(1220)->item(0)->text().toStdString(), "    1  :  0001h");
    EXPECT_EQ(start->text(), "1");
    EXPECT_EQ(end->text(), "20");

    // A hexadecimal number, key by key, and a number the rules keep stays in its form.
    EXPECT_EQ(Type(start, "0x5"), (std::vector<std::string>{"0", "0x", "0x5"}));
    Finish(start);
    // 0x5 is within 1..20, so finishing keeps the hexadecimal form rather than rewriting it as
    // "5".
    EXPECT_EQ(start->text(), "0x5");
    // End below Start, key by key: no key is taken back while End is typed; finished,
    // End is brought up to Start.
    EXPECT_EQ(Type(end, "12"), (std::vector<std::string>{"1", "12"}));
    Finish(end);
    EXPECT_EQ(end->text(), "12");
    EXPECT_EQ(Type(end, "3"), (std::vector<std::string>{"3"}));
    Finish(end);
    // End 3 lies below Start 5, so finishing raises End to 5.
    EXPECT_EQ(end->text(), "5");
    // Below the first value and past the last (past 32 bits too): the first, the last.
    const struct {
        QLineEdit* field;
        const char* typed;
        const char* finished;
    } clamps[] = {{start, "0", "1"}, {end, "21", "20"}, {end, "99999999999", "20"}, {start, "0x0", "1"}};
    for (const auto& c : clamps) {
        EXPECT_EQ(Type(c.field, c.typed).back(), c.typed);
        Finish(c.field);
        EXPECT_EQ(c.field->text().toStdString(), c.finished) << c.typed;
    }
    // The spins start from what was typed last.
    Type(start, "0xA");
    // The spin reads the unfinished "0xA" (10) and steps to 11, not from the last finished Start.
    Click(dlg.findChild<QToolButton*>("startUp"));
    EXPECT_EQ(start->text(), "11");
    Type(end, "12");
    Click(dlg.findChild<QToolButton*>("endDown"));
    EXPECT_EQ(end->text(), "11");
    // Start 11 already equals End 11, so Up has no room and Start stays at 11.
    Click(dlg.findChild<QToolButton*>("startUp"));
    EXPECT_EQ(start->text(), "11") << "never past End";
    // OK takes a number typed and not yet finished.
    Type(start, "9");
    Click(dlg.Control(IDC_OK));
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // OK reads the unfinished "9" with End 11. Since value equals index plus one here, the range
    // is {9,10,11}.
    EXPECT_EQ(dlg.Result(), (std::vector<DWORD>{9, 10, 11}));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(DialogTest, CheckValueRangeMode) {
    std::vector<DWORD> values{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    CSPCheckValue dlg(nullptr, Services(), values, 2, true);
    dlg.show();
    auto* start = dlg.Ctl<QLineEdit>(1508);
    auto* end = dlg.Ctl<QLineEdit>(1509);
    // Start is already at the first value 1, so Down leaves it there.
    Click(dlg.findChild<QToolButton*>("startDown"));
    EXPECT_EQ(start->text(), "1");
    start->clear();
    QTest::keyClicks(start, "3");
    end->clear();
    QTest::keyClicks(end, "5");
    Click(dlg.findChild<QToolButton*>("startUp"));
    Click(dlg.findChild<QToolButton*>("startUp"));
    Click(dlg.findChild<QToolButton*>("startUp"));
    // Three Ups from 3 go 4, 5 and then stop at End 5.
    EXPECT_EQ(start->text(), "5"); // never past End
    Click(dlg.findChild<QToolButton*>("startDown"));
    Click(dlg.findChild<QToolButton*>("startDown"));
    Click(dlg.Control(IDC_OK));
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // The two Downs bring Start back from 5 to 3, giving 3..5.
    EXPECT_EQ(dlg.Result(), (std::vector<DWORD>{3, 4, 5}));
}

// A Start or End that is no number is kept as typed, never taken as 0, and OK names it.
TEST_F(CheckValueTyping, AFieldThatIsNoNumberStaysAsTypedAndOkNamesIt) {
    CSPCheckValue dlg(nullptr, Services(), {1, 2, 3, 4, 5}, 1, true);
    ASSERT_NO_FATAL_FAILURE(Open(dlg));
    Type(start, "3");
    Finish(start);
    // A non-number is kept as typed while End is typed and also after it is finished, and Start is
    // not touched.
    EXPECT_EQ(Type(end, "x"), (std::vector<std::string>{"x"}));
    Finish(end);
    EXPECT_EQ(end->text(), "x");
    EXPECT_EQ(start->text(), "3");
    Click(dlg.Control(IDC_OK));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "The field \"End NO.\" holds \"x\", which is not a number !");
    EXPECT_EQ(boxes[0].caption, "Input Error");
    EXPECT_TRUE(dlg.isVisible()) << "the dialog stays open";
    EXPECT_EQ(end->text(), "x");
    // `Type` selects all first, so "4" replaces "x" and the range becomes 3..4.
    Type(end, "4");
    Click(dlg.Control(IDC_OK));
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.Result(), (std::vector<DWORD>{3, 4}));
}

TEST_F(DialogTest, CheckValueViewMode) {
    CSPCheckValue dlg(nullptr, Services(), {7, 8, 9}, 1, false);
    dlg.show();
    // Without range mode, the Start, End and spin controls are all hidden.
    for (int id : {1506, 1507, 1508, 1509, 1510, 1511})
        EXPECT_FALSE(dlg.Control(id)->isVisible()) << id;
    EXPECT_EQ(dlg.Ctl<QListWidget>(1220)->item(2)->text().toStdString(), "  09h");
    // OK and Cancel sit side by side, centred.
    const QRect ok = dlg.Control(IDC_OK)->geometry();
    const QRect cancel = dlg.Control(IDC_CANCEL)->geometry();
    EXPECT_EQ(ok.top(), cancel.top());
    // Centred means OK's left margin equals Cancel's right margin, to within 2 pixels.
    EXPECT_NEAR(ok.left() - 0, dlg.width() - cancel.right() - 1, 2);
    Click(dlg.Control(IDC_OK));
    // View mode returns the values unchanged.
    EXPECT_EQ(dlg.Result(), (std::vector<DWORD>{7, 8, 9}));
}

TEST_F(DialogTest, ExpressionSelectParsesChoosesAndRefuses) {
    const QRect label(100, 300, 40, 20);
    CSPSetExpression dlg(nullptr, Services(), "N-5", &label);
    // The dialog is placed at the label's left edge, 40 pixels above its top: 300 - 40 = 260.
    EXPECT_EQ(dlg.pos(), QPoint(100, 260));
    dlg.show();
    // "N-5" is parsed into the minus choice with 5 in both step fields.
    EXPECT_TRUE(dlg.Ctl<QRadioButton>(1307)->isChecked());
    EXPECT_EQ(dlg.GetDlgItemText(1460), "5");
    EXPECT_EQ(dlg.GetDlgItemText(1461), "5");
    // Escape does not close this dialog. A choice has to be made.
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_TRUE(dlg.isVisible());
    for (const char* bad : {"256", "-1"}) {
        dlg.SetDlgItemText(1460, bad);
        // 256 lies above the range and -1 below it, so choosing with either is refused and the
        // dialog stays open.
        Click(dlg.Control(1306));
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.back().text, "Please fill in the integer between 0 and 255");
        EXPECT_EQ(boxes.back().caption, "Input Error");
        EXPECT_TRUE(dlg.isVisible());
    }
    // A blank is no step, whether the choice is clicked or Return takes the default button.
    for (const char* blank : {" ", "  "}) {
        CSPSetExpression plus(nullptr, Services(), "N+5", nullptr);
        plus.show();
        plus.SetDlgItemText(1460, blank);
        boxes.clear();
        // Return in the step field triggers the default button. A blank must not be read as step
        // 0. If it is, the message shows the expression it produced.
        QTest::keyClick(plus.Control(1460), Qt::Key_Return);
        ASSERT_FALSE(boxes.empty()) << "\"" << blank << "\" taken as " << plus.m_strUserExp;
        EXPECT_EQ(boxes.back().text, "Please fill in the integer between 0 and 255");
        EXPECT_TRUE(plus.isVisible());
    }
    dlg.SetDlgItemText(1460, "5");
    Click(dlg.Control(1306));
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // Choosing 1306 with step 5 stores the plus form "N+5", though the dialog opened on "N-5".
    EXPECT_EQ(dlg.m_strUserExp, "N+5");
}

TEST_F(DialogTest, PreviewShowsThePreviewText) {
    _SPECIAL_DATA sp = TwoEntrySettings();
    CShowRealProgram dlg(nullptr, Services(), &sp);
    // The dialog shows the preview text with CRLF line ends turned into LF.
    QString expected = QString::fromStdString(userdata::PreviewText(sp)).replace("\r\n", "\n");
    EXPECT_EQ(QString::fromStdString(dlg.Text()), expected);
    CShowRealProgram none(nullptr, Services(), nullptr);
    // With no settings, `exec` returns Rejected without running the dialog.
    EXPECT_EQ(none.exec(), QDialog::Rejected);
}

// ---- code edit -------------------------------------------------------------------------------

TEST_F(DialogTest, CodeEditOnFourteenBitWords) {
    Qz20m8 q;
    // 0x2000 code bytes hold the IC's 0x1000 words at two bytes each. The 64 option bytes are more
    // than the IC's 0x20.
    const CMemBuffer image = Image(0x2000, 64, 256, 0);
    CModifyCodeUI dlg(nullptr, Services(), image, Input(q.ic, 1));
    dlg.show();
    auto* tabs = dlg.Ctl<QTabBar>(1420);
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(0), "Code");
    EXPECT_EQ(tabs->tabText(1), "Option");
    EXPECT_EQ(tabs->tabText(2), "Data");
    EXPECT_EQ(dlg.Warning(),
              "Warning: Current IC storage cell is 14bits, the largest data cannot be more than 3FFF!");
    tessaro::CHexEdit& hex = dlg.Editor();
    hex.setFocus();
    QTest::keyClicks(&hex, "4000");
    // "4000" exceeds 14 bits, so the first word's bytes stay zero.
    EXPECT_EQ(dlg.m_oMemBuffer.m_pMemCode[0], 0x00);
    EXPECT_EQ(dlg.m_oMemBuffer.m_pMemCode[1], 0x00);
    QTest::keyClicks(&hex, "3FFF");
    EXPECT_EQ(dlg.m_oMemBuffer.m_pMemCode[2], 0xFF);
    // 3FFF is stored low byte first: FF, then 3F.
    EXPECT_EQ(dlg.m_oMemBuffer.m_pMemCode[3], 0x3F);
    dlg.SelectTab(1);
    // The option editor spans the IC's 0x20 bytes, not the 64 in the image.
    EXPECT_EQ(hex.Model().LengthBytes(), 32u);
    EXPECT_EQ(dlg.Warning(), "");
    dlg.SelectTab(2);
    EXPECT_EQ(hex.Model().BytesPerWord(), 1);
    Click(dlg.Control(IDC_CANCEL));
    // Edits go to the dialog's `m_oMemBuffer`, and Cancel leaves the opener's image all zero.
    EXPECT_EQ(image.m_pMemCode, std::vector<BYTE>(0x2000, 0)); // the opener's image is untouched
}

TEST_F(DialogTest, CodeEditShowsLockRangesAndHiddenCode) {
    Qz20m8 q;
    std::vector<BYTE> map(64, 0);
    // 0x78 sets bits 3 to 6 of byte 0, matching groups 0.3 to 0.6 of `Qz20m8`.
    map[0] = 0x78; // the writer's map marks all four groups
    auto in = Input(q.ic, 0);
    in.lockMap = map;
    CMemBuffer image = Image(0x2000, 64, 0, 0);
    image.m_pMemCode[2] = 0x34;
    // Word 1 is bytes 2 and 3, low byte first, so it reads "1234".
    image.m_pMemCode[3] = 0x12;
    const CModifyCodeUI open(nullptr, Services(), image, in);
    EXPECT_EQ(open.Editor().Model().WordText(1), "1234"); // no lock bit set: nothing hidden
    EXPECT_FALSE(open.Editor().Model().IsPartiallyLocked(0));
    // Bit 3 of option byte 0 is set, which locks the first group only.
    image.m_pMemOption[0] = 0x08; // the first group's lock bit
    CModifyCodeUI dlg(nullptr, Services(), image, in);
    const auto& model = dlg.Editor().Model();
    EXPECT_TRUE(model.IsPartiallyLocked(0));
    EXPECT_EQ(model.WordText(1), "----");
    EXPECT_TRUE(model.IsPartiallyLocked(0x3FF));
    // The first group covers words 0 through 0x3FF and ends before 0x400.
    EXPECT_FALSE(model.IsPartiallyLocked(0x400));
    EXPECT_EQ(dlg.Ctl<QTabBar>(1420)->count(), 1); // no Option tab without "To Modify Option?"

    _stBODYINFO hidden = Mcu(0x1000, 0, 12);
    hidden.bHideCode = 1; // QZ83C2
    // With `bHideCode` set, every word shows as "****" whatever the image holds.
    CModifyCodeUI enc(nullptr, Services(), Image(0x2000, 32, 0, 0), Input(hidden, 1));
    EXPECT_EQ(enc.Editor().Model().WordText(0), "****");
}

TEST_F(DialogTest, CodeEditOkKeepsTheEditedCopy) {
    _stBODYINFO ic = Mcu(0x1000, 0, 16);
    CMemBuffer image = Image(0x2000, 0, 0x100, 0);
    CModifyCodeUI dlg(nullptr, Services(), image, Input(ic, 0));
    dlg.show();
    // With no Option tab there are only two tabs, so tab 1 is the data tab here.
    dlg.SelectTab(1);
    dlg.Editor().setFocus();
    QTest::keyClicks(&dlg.Editor(), "AB");
    Click(dlg.Control(IDC_OK));
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.m_oMemBuffer.m_pMemData[0], 0xAB);
    // OK stores 0xAB into the dialog's copy, and the caller's image keeps 0x00.
    EXPECT_EQ(image.m_pMemData[0], 0x00);
}

// ---- identification code ----------------------------------------------------------------------

TEST_F(DialogTest, CharEditTakesPrintableAsciiOnly) {
    CIdentifyCodeL dlg(nullptr, Services());
    // The function is enabled before `Open`, so the code field takes input.
    dlg.m_model.m_bEnable = 1;
    dlg.Open(false);
    dlg.show();
    auto* code = dlg.Ctl<tessaro::CCharEdit>(1443);
    EXPECT_FALSE(code->testAttribute(Qt::WA_InputMethodEnabled));
    code->setFocus();
    QTest::keyClicks(code, " ");
    // A non-ASCII key with the text "é" is sent directly, since `keyClicks` would not produce it.
    QKeyEvent accented(QEvent::KeyPress, Qt::Key_Eacute, Qt::NoModifier, QString::fromUtf8("\xC3\xA9"));
    QApplication::sendEvent(code, &accented);
    EXPECT_EQ(code->text(), "");
    QTest::keyClicks(code, "~");
    EXPECT_EQ(code->text(), "~");
    QGuiApplication::clipboard()->setText("a b");
    QTest::keySequence(code, QKeySequence::Paste);
    // A paste that contains a space is refused whole and not filtered.
    EXPECT_EQ(code->text(), "~");
    QGuiApplication::clipboard()->setText("ab");
    QTest::keySequence(code, QKeySequence::Paste);
    EXPECT_EQ(code->text(), "~ab");
    QTest::keyClicks(code, "c");
    EXPECT_EQ(code->text(), "~ab"); // at most 3
    EXPECT_FALSE(code->testAttribute(Qt::WA_InputMethodEnabled));
}

TEST_F(DialogTest, IdentifyCountdownOnInjectedTicks) {
    CIdentifyCodeL dlg(nullptr, Services());
    // A wait of 3 needs four ticks: three counting down 2s, 1s and 0s, and a fourth that restores
    // "OK".
    dlg.m_model.m_nTimeWait = 3;
    dlg.Open(false);
    auto* ok = dlg.Ctl<QPushButton>(IDC_OK);
    EXPECT_FALSE(ok->isEnabled());
    for (const char* caption : {"2s", "1s", "0s"}) {
        // Ticks are delivered by calling `OnTimer` directly, so the test does not wait on a real
        // timer.
        dlg.OnTimer();
        EXPECT_EQ(ok->text().toStdString(), caption);
        EXPECT_FALSE(ok->isEnabled());
    }
    dlg.OnTimer();
    EXPECT_EQ(ok->text(), "OK");
    EXPECT_TRUE(ok->isEnabled());
}

TEST_F(DialogTest, IdentifyOkChecks) {
    const struct {
        int box; // 0 none
        const char* code;
        const char* message; // nullptr: closes
    } cases[] = {
        {1008, "", "Recognition code function must contain 1 to 3 characters"},
        {1009, "AB", "Password function must contain 3 characters"},
        {1010, "ABC", nullptr},
        {1008, "A", nullptr},
        {0, "", nullptr},
    };
    // A fresh dialog per case, because accepted cases close their dialog.
    for (const auto& c : cases) {
        boxes.clear();
        CIdentifyCodeL dlg(nullptr, Services());
        dlg.m_model.m_bPasswordMode = 1;
        dlg.m_model.m_bType31 = 1;
        dlg.m_model.m_bEnable = 0;
        dlg.Open(false);
        dlg.show();
        // Clicking a box enables the function. Without a click it stays disabled, so an empty code
        // is accepted (last case).
        if (c.box != 0)
            Click(dlg.Control(c.box));
        dlg.Ctl<QLineEdit>(1443)->setText(c.code);
        Click(dlg.Control(IDC_OK));
        if (c.message != nullptr) {
            ASSERT_EQ(boxes.size(), 1u) << c.box;
            EXPECT_EQ(boxes[0].text, c.message);
            EXPECT_TRUE(dlg.isVisible());
        } else {
            EXPECT_TRUE(boxes.empty()) << c.box;
            EXPECT_EQ(dlg.result(), QDialog::Accepted) << c.box;
            // `m_bEnable` follows whether a box was checked.
            EXPECT_EQ(dlg.m_model.m_bEnable, c.box != 0 ? 1 : 0);
        }
    }
}

TEST_F(DialogTest, IdentifyBoxesAndPasswordView) {
    CIdentifyCodeL dlg(nullptr, Services());
    dlg.m_model.m_bPasswordMode = 1;
    dlg.m_model.m_bType31 = 1;
    dlg.m_model.m_bEnable = 1;
    dlg.m_model.m_nType = 1;
    dlg.m_model.m_sIdenty = "XYZ";
    dlg.Open(false);
    dlg.show();
    // In password mode the stored type and code are not shown: every box is unchecked and the
    // field is empty.
    for (int id : {1008, 1009, 1010})
        EXPECT_FALSE(dlg.Ctl<QCheckBox>(id)->isChecked()) << id;
    EXPECT_EQ(dlg.GetDlgItemText(1443), "");
    Click(dlg.Control(1009));
    EXPECT_TRUE(dlg.Ctl<QCheckBox>(1009)->isChecked());
    EXPECT_TRUE(dlg.Control(1503)->isVisible());
    EXPECT_FALSE(dlg.Ctl<QCheckBox>(1503)->isChecked());
    auto* code = dlg.Ctl<QLineEdit>(1443);
    code->setText("PQR");
    // The checked 1503 box starts unchecked, which masks the code.
    EXPECT_EQ(code->displayText(), "***");
    Click(dlg.Control(1503));
    EXPECT_EQ(code->displayText(), "PQR");
    // Clicking the checked box clears the choice.
    Click(dlg.Control(1009));
    // Clicking the checked box again sets type -1, disables the function and clears and disables
    // the code.
    EXPECT_EQ(dlg.m_model.m_nType, -1);
    EXPECT_EQ(dlg.m_model.m_bEnable, 0);
    EXPECT_EQ(code->text(), "");
    EXPECT_FALSE(code->isEnabled());
}

TEST_F(DialogTest, IdentifyWithoutPasswordChoicesMovesTheCodeUp) {
    CIdentifyCodeL dlg(nullptr, Services());
    dlg.m_model.m_bType31 = 1; // offered by the IC, not by the opener
    dlg.m_model.m_bEnable = 1;
    dlg.m_model.m_sIdenty = "Q1";
    // Positions are taken before `Open`, because `Open` moves the code field and its label.
    const QRect box1009 = dlg.Control(1009)->geometry();
    const int labelLeft = dlg.Control(1500)->x();
    dlg.Open(false);
    dlg.show();
    for (int id : {1009, 1010, 1503})
        EXPECT_FALSE(dlg.Control(id)->isVisible()) << id;
    // The code field moves into 1009's place, one row below its top, so no gap is left where the
    // hidden boxes were.
    EXPECT_EQ(dlg.Control(1443)->pos(), QPoint(box1009.left(), box1009.y() + box1009.height()));
    EXPECT_EQ(dlg.Control(1500)->pos(), QPoint(labelLeft, box1009.y() + box1009.height()));
    EXPECT_TRUE(dlg.Ctl<QCheckBox>(1008)->isChecked());
    EXPECT_EQ(dlg.GetDlgItemText(1443), "Q1");
    // Without password mode the stored code shows in plain text.
    EXPECT_EQ(dlg.Ctl<QLineEdit>(1443)->echoMode(), QLineEdit::Normal);
}

// ---- texts ------------------------------------------------------------------------------------

// Every caption and message the dialogs have translated is a key of the English
// language file, so that each language can translate it.
TEST_F(DialogTest, EveryTranslatedTextHasALanguageKey) {
    {
        _stBODYINFO ic = Mcu(0x1000, 0x100, 16);
        _SPECIAL_DATA sp;
        CSpecialData dlg(nullptr, Services(), {.ic = &ic});
        dlg.m_pSP = &sp;
        ASSERT_TRUE(dlg.Open());
        // Each step below drives a path that translates at least one caption or message, so
        // `asked` collects them.
        Click(dlg.Control(IDC_OK)); // "Input Error", the entry heading and its fault
        dlg.Model().MutableEntry(0).length = "5";
        dlg.Model().SetCalculatorResult(0, "N*2", "N,2,*");
        // A start value that the entry's length cannot hold, checked by `CheckUserInput`.
        dlg.Model().MutableEntry(0).seed = "99999";
        dlg.Model().CheckUserInput();
        dlg.Model().ChooseSource(0, userdata::kSourcePreload);
        dlg.OnCheckValue(0);
        dlg.OnCheckCalculated(0);
    }
    {
        SPCalculator calc(nullptr, Services(), "N+");
        // `accept` on an incomplete expression makes the calculator report its format error.
        calc.accept();
        CSPCheckValue values(nullptr, Services(), {1}, 1, true);
        CSPSetExpression select(nullptr, Services(), "", nullptr);
        // 300 is outside 0..255, so `accept` translates the range message.
        select.SetDlgItemText(1460, "300");
        select.accept();
        _SPECIAL_DATA sp;
        CShowRealProgram preview(nullptr, Services(), &sp);
        Qz20m8 q;
        auto in = Input(q.ic, 1);
        in.emulated = 1;
        // The emulated flag and a voice area of 16 bytes exercise the code editor's other texts.
        CModifyCodeUI code(nullptr, Services(), Image(0x2000, 64, 256, 16), in);
        CIdentifyCodeL id(nullptr, Services());
        id.m_model.m_bPasswordMode = id.m_model.m_bType31 = 1;
        id.m_model.m_bEnable = 1;
        id.Open(false);
        id.accept();
    }
    std::set<std::string> keys;
    std::ifstream lang(std::filesystem::path(QUILLON_SOURCE_DIR) / "data/languages/English.lang");
    // A key is the text before the first "=". Lines without one are not keys.
    for (std::string line; std::getline(lang, line);) {
        const auto eq = line.find('=');
        if (eq != std::string::npos)
            keys.insert(line.substr(0, eq));
    }
    auto trim = [](std::string t) {
        // Strips leading and trailing spaces only: "  Error " becomes "Error", and a text of only
        // spaces becomes empty.
        t.erase(0, t.find_first_not_of(' '));
        t.erase(t.find_last_not_of(' ') + 1);
        return t;
    };
    // A floor on the count, so the test cannot pass when the dialogs translated nothing.
    ASSERT_GT(asked.size(), 40u);
    for (const std::string& text : asked) {
        if (text.size() <= 2 || text.find('=') != std::string::npos)
            continue; // "H", "~", "N+" are no words, and no profile key holds "="
        EXPECT_TRUE(keys.count(trim(text))) << "no language key for \"" << text << "\"";
    }
}

} // namespace
} // namespace qtview::test
