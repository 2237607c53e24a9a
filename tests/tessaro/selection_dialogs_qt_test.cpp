// The package, range/lock-map, IC-select and warning dialogs driven by QTest offscreen.
#include "selection_dialogs_fixture.h"

#include "tessaro/core/controls/HexadecimalEdit.h"
#include "tessaro/mainwindow/WriterDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>

namespace qtview::test {
namespace {

using smart::Range;
using Ranges = std::vector<Range>;

// ---------------------------------------------------------------- warnings

struct WordCase {
    // Each row names the dialog under test (lock when true, range warning otherwise), the exact
    // text typed into its edit box, and whether OK should then close it as accepted.
    bool lock;
    const char* typed;
    bool accepted;
};

// Parameterised over WordCase; the inherited fixture supplies Services() and records every message
// box the dialogs raise in boxes.
class WarningWord : public SelectionDialogTest, public ::testing::WithParamInterface<WordCase> {};

TEST_P(WarningWord, AcceptsOnlyTheWord) {
    const auto& c = GetParam();
    std::unique_ptr<CDialogView> dlg;
    int edit;
    // Each dialog is reached through its own edit id: 1452 for the lock dialog, 1505 for the range
    // warning. The rest of the test is shared between the two.
    if (c.lock) {
        dlg = std::make_unique<CLockWarningDlg>(nullptr, Services(),
                                                "No programming operation detected, confirm lock operation?");
        edit = 1452;
    } else {
        dlg = std::make_unique<CRangeWarningDlg>(nullptr, Services());
        edit = 1505;
    }
    // Shown first, so the visibility check below can tell whether OK closed the dialog or left it
    // open.
    dlg->show();
    QTest::keyClicks(dlg->Ctl<QLineEdit>(edit), c.typed);
    Click(dlg->Ctl<QPushButton>(IDC_OK));
    // An accepted word both sets Accepted and hides the dialog. A refused word keeps it on screen.
    EXPECT_EQ(dlg->result() == QDialog::Accepted, c.accepted);
    EXPECT_EQ(dlg->isVisible(), !c.accepted);
    if (c.accepted) {
        EXPECT_TRUE(boxes.empty());
    } else {
        ASSERT_EQ(boxes.size(), 1u);
        // The lock dialog's error text comes out translated, while the range dialog's is still its
        // key. Under plain Services() the untranslated key is what shows.
        EXPECT_EQ(boxes[0].text, c.lock ? "Invalid input" : "IDS_INTPUT_ERROR");
        EXPECT_EQ(boxes[0].caption, "Error");
        // Only the icon bit is tested, so other flags OR-ed into the box type don't affect the
        // result.
        EXPECT_EQ(boxes[0].type & MB_ICONERROR, UINT{MB_ICONERROR});
    }
}

// The lock dialog takes "lock" in any case. The range dialog takes only "Partial" exactly as
// written, so lowercase "partial" is refused. An empty edit is refused by both.
INSTANTIATE_TEST_SUITE_P(Table, WarningWord,
                         ::testing::Values(WordCase{true, "lock", true}, WordCase{true, "LOCK", true},
                                           WordCase{true, "Lock", true}, WordCase{true, "", false},
                                           WordCase{true, "lck", false}, WordCase{false, "Partial", true},
                                           WordCase{false, "partial", false}, WordCase{false, "", false}));

TEST_F(SelectionDialogTest, WarningsTranslateAndCancelQuietly) {
    CLockWarningDlg lock(nullptr, Services(), "Detected that PROM is empty, confirm lock operation?");
    EXPECT_EQ(lock.GetDlgItemText(1451), "Detected that PROM is empty, confirm lock operation?");
    EXPECT_EQ(lock.GetDlgItemText(1453), "please Enter \"Lock\" in the edit box below");
    EXPECT_EQ(lock.GetDlgItemText(IDC_OK), "Lock");
    // The prompt handed to the constructor is one of the strings the services were asked to
    // translate, not shown as given without a lookup.
    EXPECT_TRUE(asked.count("Detected that PROM is empty, confirm lock operation?"));
    lock.show();
    Click(lock.Ctl<QPushButton>(IDC_CANCEL));
    EXPECT_EQ(lock.result(), QDialog::Rejected);
    CRangeWarningDlg range(nullptr, Services());
    EXPECT_EQ(range.GetDlgItemText(1504), "IDS_RANGE_WARNING_MSG"); // the key when untranslated
    // With a shipped language file the range message is translated, and it names "Partial", the
    // word the dialog demands.
    for (const char* lang : {"English.lang", "Polski.lang"}) {
        CRangeWarningDlg shipped(nullptr, LanguageServices(LangFile(lang)));
        EXPECT_NE(shipped.GetDlgItemText(1504), "IDS_RANGE_WARNING_MSG") << lang;
        EXPECT_NE(shipped.GetDlgItemText(1504).find("Partial"), std::string::npos) << lang;
    }
    range.show();
    // Closing a shown dialog counts as Rejected and, unlike a wrong word, raises no message box.
    range.close();
    EXPECT_EQ(range.result(), QDialog::Rejected);
    EXPECT_TRUE(boxes.empty());
}

// ---------------------------------------------------------------- IC select

TEST_F(SelectionDialogTest, IcSelectRecentAllAndClear) {
    // Only these two names count as supported, so "VOICE" in the stored list is an unknown IC.
    auto known = [](const std::string& n) { return n == "QZ20M8" || n == "QZ12S5"; };
    // The same string goes to the model and to the dialog by reference. On OK the dialog rewrites
    // it, as checked below.
    std::string stored = "QZ20M8,QZ12S5,VOICE";
    CICSelect dlg(nullptr, Services(), icselect::CICSelectModel({"QZ20M8", "QZ12S5"}, stored, known), stored);
    dlg.show();
    auto* recent = dlg.Ctl<QComboBox>(1258);
    // Two entries, not three: the unknown "VOICE" is dropped from the recent list.
    ASSERT_EQ(recent->count(), 2);
    EXPECT_EQ(recent->itemText(1), "QZ12S5");
    // While recent ICs exist, the every-IC box starts disabled.
    EXPECT_FALSE(dlg.Ctl<QComboBox>(1259)->isEnabled());
    recent->setCurrentIndex(1);
    // setCurrentIndex does not raise activated (Qt sends that only for user picks), so the signal
    // is emitted by hand for the dialog to react to the choice.
    emit recent->activated(1);
    Click(dlg.Ctl<QPushButton>(IDC_OK));
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.m_strChooseIC, "QZ12S5");
    // The chosen IC moves to the front of the stored list and "VOICE" is gone:
    // "QZ20M8,QZ12S5,VOICE" becomes "QZ12S5,QZ20M8".
    EXPECT_EQ(stored, "QZ12S5,QZ20M8");

    // The only stored name is unsupported, so OK must refuse it and keep the dialog open.
    std::string bad = "QZ99X9";
    CICSelect refuse(nullptr, Services(), icselect::CICSelectModel({"QZ20M8"}, bad, known), bad);
    refuse.show();
    Click(refuse.Ctl<QPushButton>(IDC_OK));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Does not support this IC");
    EXPECT_EQ(boxes[0].caption, "Error");
    EXPECT_TRUE(refuse.isVisible());
    Click(refuse.Ctl<QPushButton>(1263)); // Clear on the last row acts as Clear All
    // After clearing, the recent-IC choice is disabled and the every-IC choice is checked with its
    // box enabled.
    EXPECT_FALSE(refuse.Ctl<QWidget>(1261)->isEnabled());
    EXPECT_TRUE(refuse.IsDlgButtonChecked(1262));
    EXPECT_TRUE(refuse.Ctl<QComboBox>(1259)->isEnabled());

    // With nothing stored, the dialog opens in that same state: recent choice and Clear disabled,
    // every-IC choice checked.
    std::string none;
    CICSelect fresh(nullptr, Services(), icselect::CICSelectModel({"QZ20M8"}, none, known), none);
    EXPECT_FALSE(fresh.Ctl<QWidget>(1261)->isEnabled());
    EXPECT_FALSE(fresh.Ctl<QWidget>(1263)->isEnabled());
    EXPECT_TRUE(fresh.IsDlgButtonChecked(1262));
}

// The every-IC box is built once and kept while the list stays the same: each
// dialog still shows its own list, whether the dialog before it showed the same one
// or another, and the row chosen there is the IC taken.
TEST_F(SelectionDialogTest, TheEveryIcBoxShowsTheListOfItsOwnOpening) {
    // The first two openings repeat one list to hit the reused box. The third lengthens it and the
    // fourth shortens it, so stale contents would show up.
    const std::vector<std::vector<std::string>> openings = {
        {"QZ12S5", "QZ20M8"}, {"QZ12S5", "QZ20M8"}, {"QZ12S5", "QZ20M8", "QZ88S1"}, {"QZ20M8"}};
    for (const std::vector<std::string>& names : openings) {
        SCOPED_TRACE(names.size());
        std::string none;
        CICSelect dlg(nullptr, Services(),
                      icselect::CICSelectModel(names, none, [](const std::string&) { return true; }), none);
        dlg.show();
        auto* all = dlg.Ctl<QComboBox>(1259);
        ASSERT_EQ(all->count(), static_cast<int>(names.size()));
        for (std::size_t i = 0; i < names.size(); ++i)
            EXPECT_EQ(all->itemText(static_cast<int>(i)).toStdString(), names[i]);
        // The last row is picked because a stale longer or shorter box would put a different name,
        // or none, at that index.
        const int last = static_cast<int>(names.size()) - 1;
        all->setCurrentIndex(last);
        emit all->activated(last);
        Click(dlg.Ctl<QPushButton>(IDC_OK));
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(dlg.m_strChooseIC, names.back());
        // Starting from an empty stored string, the string ends up holding just the chosen name.
        EXPECT_EQ(none, names.back());
    }
}

// ---------------------------------------------------------------- package

TEST_F(SelectionDialogTest, PackageDialogWidensNarrowsAndSendsTrim) {
    PackIc pack;
    std::vector<std::string> sent;
    // Only sendTrim is set, so every trim string the dialog sends is collected for the check at
    // the end.
    PackageDialogServices ps{.sendTrim = [&](const std::string& s) { sent.push_back(s); }};
    CSelectPackView dlg(nullptr, Services(), selpack::SelectPackModel(pack.Input()), ps);
    dlg.Open();
    dlg.show();
    // Kept to prove that narrowing the dialog leaves its position alone.
    const QPoint pos = dlg.pos();
    auto* list = dlg.Ctl<QListWidget>(1512);
    list->setCurrentRow(1); // 16SOP-A
    const int wide = dlg.width();
    EXPECT_TRUE(dlg.Ctl<QCheckBox>(1459)->isVisible());
    const int okWide = dlg.Control(IDC_OK)->x();
    // In the wide layout OK sits 50 px left of the centre line. For example, at width 600 with an
    // 80 px button, x = 300 - 80 - 50 = 170.
    EXPECT_EQ(okWide, wide / 2 - dlg.Control(IDC_OK)->width() - 50);
    list->setCurrentRow(0); // 8DIP
    // Row 0 gives a narrower dialog at the same position. The check box hides, control 1496 takes
    // its y, and Cancel starts 20 px right of centre.
    EXPECT_LT(dlg.width(), wide);
    EXPECT_EQ(dlg.pos(), pos);
    EXPECT_FALSE(dlg.Ctl<QCheckBox>(1459)->isVisible());
    EXPECT_EQ(dlg.Control(1496)->y(), dlg.Control(1459)->y());
    EXPECT_EQ(dlg.Control(IDC_CANCEL)->x(), dlg.width() / 2 + 20);
    EXPECT_EQ(dlg.GetDlgItemText(1495), "5.0V");
    Click(dlg.Ctl<QPushButton>(IDC_OK));
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // Accepting sends exactly one trim string. The chosen package lands in the static
    // s_strPackage, which outlives this dialog.
    EXPECT_EQ(sent, std::vector<std::string>{"TrimRCVDD=1280"});
    EXPECT_EQ(CSelectPackDlg::s_strPackage, "8DIP");
}

TEST_F(SelectionDialogTest, PackageGuideOpensThroughTheShellSeam) {
    PackIc pack;
    std::vector<std::string> opened;
    int shellResult = 42;
    const char* home = std::getenv("HOME");
    // Builds a program folder under HOME, or the working directory, holding a file at the guide's
    // path so the existence check passes.
    const std::filesystem::path root = std::filesystem::path(home != nullptr ? home : ".") / "program";
    std::filesystem::create_directories(root / "Manual");
    std::ofstream(root / "Manual" / "ICP_Programming_Guide.pdf") << "%PDF";
    const std::string folder = root.string();
    // The shell seam records each path and returns whatever shellResult holds at the time, so each
    // click can see a different outcome.
    PackageDialogServices ps{.shellOpen =
                                 [&](const std::string& path) {
                                     opened.push_back(path);
                                     return shellResult;
                                 },
                             .programFolder = folder};
    CSelectPackView dlg(nullptr, Services(), selpack::SelectPackModel(pack.Input()), ps);
    dlg.Open();
    dlg.show();
    emit dlg.Ctl<QComboBox>(1318)->activated(1); // ICP: Harrel-3 preselected
    // The hand cursor marks the picture as clickable while the selected package has a guide.
    EXPECT_EQ(dlg.Control(1456)->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(dlg.Control(1456), Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], folder + "/Manual/ICP_Programming_Guide.pdf");
    // A return of 42 raises no box. The results 31 and 5 below each raise one, with different
    // texts and captions.
    EXPECT_TRUE(boxes.empty());
    shellResult = 31;
    dlg.ClickPicture();
    shellResult = 5;
    dlg.ClickPicture();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "Unable to open '" + opened[0] + "'.\nPlease install Acrobat Reader.");
    EXPECT_EQ(boxes[1].text, "Error Code:5");
    EXPECT_EQ(boxes[1].caption, "Warning");
    dlg.Ctl<QListWidget>(1512)->setCurrentRow(0); // Harrel-1: no guide
    EXPECT_NE(dlg.Control(1456)->cursor().shape(), Qt::PointingHandCursor);
    // No shellOpen is given, and the guide path under this folder does not exist, so the click
    // reports the missing file instead.
    PackageDialogServices missing{.programFolder = folder + "/nowhere"};
    CSelectPackView none(nullptr, Services(), selpack::SelectPackModel(pack.Input()), missing);
    none.Open();
    emit none.Ctl<QComboBox>(1318)->activated(1);
    none.ClickPicture();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[2].text, "File does not exist.");
}

TEST_F(SelectionDialogTest, ShippedGuideHasTheNameTheDialogOpens) {
    // Ties kGuideName, the name the dialog builds its path from, to a real PDF in the source tree.
    // If the file is absent, the five bytes stay zero and the check fails.
    const auto guide = std::filesystem::path(QUILLON_SOURCE_DIR) / "data" / "Manual" /
                       (std::string(selpack::kGuideName) + ".pdf");
    std::ifstream in(guide, std::ios::binary);
    std::string head(5, '\0');
    in.read(head.data(), 5);
    EXPECT_EQ(head, "%PDF-") << guide;
}

TEST_F(SelectionDialogTest, PackageDialogMismatchAndUnsupportedWriter) {
    PackIc pack;
    selpack::SelectPackModel model(pack.Input());
    // The package default is 16SOP-A, so picking row 0 must be refused.
    model.m_strDefault = "16SOP-A";
    CSelectPackView dlg(nullptr, Services(), std::move(model), {});
    dlg.Open();
    dlg.show();
    dlg.Ctl<QListWidget>(1512)->setCurrentRow(0);
    Click(dlg.Ctl<QPushButton>(IDC_OK));
    // A mismatch rejects the dialog rather than leaving it open. The static s_bSelPack stays 0.
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "The specified IC package for this programming file is16SOP-A");
    EXPECT_EQ(boxes[0].caption, "Error");
    EXPECT_EQ(CSelectPackDlg::s_bSelPack, 0);

    // With this input the list holds a single notice row, and OK and control 1008 are disabled.
    CSelectPackView off(nullptr, Services(), selpack::SelectPackModel(pack.Input(0)), {});
    off.Open();
    ASSERT_EQ(off.Ctl<QListWidget>(1512)->count(), 1);
    EXPECT_EQ(off.Ctl<QListWidget>(1512)->item(0)->text(), "This writer has no this function !");
    EXPECT_FALSE(off.Control(IDC_OK)->isEnabled());
    EXPECT_FALSE(off.Control(1008)->isEnabled());
}

TEST_F(SelectionDialogTest, DownloadSeamOpensThePackageDialog) {
    // The seam's state travels both ways; the dialog itself is covered above.
    mainui::PackageDialogState state{.nTrimVDD = 2, .bPrompt = 1, .bConvertToDIP = 1};
    // The handlers are installed through free Set/Get functions, so the earlier set is returned
    // here and put back afterwards. Otherwise later tests would run with this stub.
    auto previous = mainui::SetWriterDialogHandlers({.selectPackage = [](mainui::PackageDialogState& s) {
        s.bConvertToDIP = 0;
        return IDCANCEL;
    }});
    // The stub answers IDCANCEL and writes into the state it was given, standing in for the
    // package dialog.
    EXPECT_EQ(mainui::GetWriterDialogHandlers().selectPackage(state), IDCANCEL);
    mainui::SetWriterDialogHandlers(std::move(previous));
}

// ---------------------------------------------------------------- range map and list

class RangeDialog : public SelectionDialogTest {
protected:
    // A shared body with a 0x1000 code size. The range inputs below point at it, so it has to
    // outlive each dialog.
    _stBODYINFO ic = [] {
        _stBODYINFO b{};
        b.nSizeOfCode = 0x1000;
        b.stProgramming.wDataClk = 0x400;
        return b;
    }();
    // Page-erase input over 0x1000 bytes, which the map tests see as cells 0 to 15.
    rangedlg::RangeInput PageErase() {
        return {.romType = rangedlg::kRomProgram, .romSize = 0x1000, .body = &ic, .isPageErase = true};
    }
    void ClickCell(CRangDlg& dlg, DWORD cell) {
        const QPoint at = dlg.CellCentre(cell);
        // A negative x means the cell has no place in the visible map, so the test fails here
        // instead of clicking off the map.
        ASSERT_GE(at.x(), 0);
        QTest::mouseClick(dlg.MapArea(), Qt::LeftButton, {}, at);
    }
};

TEST_F(RangeDialog, MapClicksButtonsAndReadOnly) {
    CRangDlg dlg(nullptr, Services(), PageErase(), {}, {});
    dlg.show();
    ASSERT_TRUE(dlg.Model().MapMode());
    EXPECT_FALSE(dlg.Control(1280)->isEnabled()); // page-erase: no list mode
    // Two clicks mark the inclusive span between them, so cells 2 and 5 select 2 through 5.
    ClickCell(dlg, 2);
    ClickCell(dlg, 5);
    EXPECT_EQ(dlg.Model().Selection().main.Ranges(), (Ranges{{2, 5}}));
    // After button 1030, the next two clicks take 3 through 4 back out of the selection, leaving
    // two single-cell ranges.
    Click(dlg.Ctl<QPushButton>(1030));
    ClickCell(dlg, 3);
    ClickCell(dlg, 4);
    EXPECT_EQ(dlg.Model().Selection().main.Ranges(), (Ranges{{2, 2}, {5, 5}}));
    Click(dlg.Ctl<QPushButton>(264));
    // Button 264 selects every cell and checks 1030. Button 1063 clears the selection and checks
    // 1032.
    EXPECT_EQ(dlg.Model().Selection().main.Ranges(), (Ranges{{0, 15}}));
    EXPECT_TRUE(dlg.IsDlgButtonChecked(1030));
    Click(dlg.Ctl<QPushButton>(1063));
    EXPECT_TRUE(dlg.Model().Selection().main.Ranges().empty());
    EXPECT_TRUE(dlg.IsDlgButtonChecked(1032));
    EXPECT_FALSE(dlg.Ctl<QScrollBar>(1035)->isVisible()); // 3 rows fit

    rangedlg::RangeInput ro = PageErase();
    // A disabled input ignores map clicks, so two clicks still leave nothing selected.
    ro.disabled = true;
    CRangDlg readOnly(nullptr, Services(), ro, {}, {});
    readOnly.show();
    ClickCell(readOnly, 1);
    ClickCell(readOnly, 1);
    EXPECT_TRUE(readOnly.Model().Selection().main.Ranges().empty());

    rangedlg::RangeInput big = PageErase();
    // At 0x10000 bytes the map needs a scrollbar. Each step moves eight cells, so a value of 2
    // puts cell 16 first.
    big.romSize = 0x10000;
    CRangDlg tall(nullptr, Services(), big, {}, {});
    tall.show();
    EXPECT_TRUE(tall.Ctl<QScrollBar>(1035)->isVisible());
    tall.Ctl<QScrollBar>(1035)->setValue(2);
    EXPECT_EQ(tall.Model().FirstCell(), 16u);
}

TEST_F(RangeDialog, ListTypingInPlaceAndOk) {
    rangedlg::RangeInput in = PageErase();
    // Without page erase the dialog opens in list mode.
    in.isPageErase = false;
    CRangDlg dlg(nullptr, Services(), in, {}, {});
    dlg.show();
    ASSERT_FALSE(dlg.Model().MapMode());
    auto* list = dlg.Ctl<QTableWidget>(1282);
    for (int k = 0; k < 2; ++k)
        Click(dlg.Ctl<QPushButton>(1033));
    ASSERT_EQ(list->rowCount(), 2);
    EXPECT_EQ(list->item(1, 0)->text(), "Section 2");
    const char* cells[2][2] = {{"100", "1ff"}, {"800", "bff"}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) {
            auto* edit = dlg.EditCell(r, c + 1);
            ASSERT_NE(edit, nullptr);
            // Each address editor takes at most 7 characters.
            EXPECT_EQ(edit->MaxChar(), 7u);
            QTest::keyClicks(edit, cells[r][c]);
        }
    dlg.EditCell(0, 0); // commits the last edit
    // Lowercase input is shown in uppercase with an H suffix.
    EXPECT_EQ(list->item(1, 2)->text(), "BFFH");
    Click(dlg.Ctl<QPushButton>(IDC_OK));
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // OK accepts and encodes the two typed sections into this byte vector. The screenshot test
    // loads the same bytes back as the two rows.
    EXPECT_EQ(dlg.m_pbyPageRange(), (std::vector<BYTE>{2, 0, 1, 0, 0xFF, 1, 0, 0, 8, 0, 0xFF, 0x0B, 0}));
}

// A click on either address cell opens the editor over that cell.
TEST_F(RangeDialog, ClickingAnAddressCellEditsIt) {
    rangedlg::RangeInput in = PageErase();
    in.isPageErase = false;
    CRangDlg dlg(nullptr, Services(), in, {}, {});
    dlg.show();
    auto* list = dlg.Ctl<QTableWidget>(1282);
    Click(dlg.Ctl<QPushButton>(1033));
    ASSERT_EQ(list->rowCount(), 1);
    // A single hex editor serves the whole table. Each click moves it over the clicked cell.
    auto* edit = dlg.findChild<tessaro::CHexadecimalEdit*>();
    ASSERT_NE(edit, nullptr);
    struct Row {
        int column;
        const char* typed;
    };
    for (const Row& r : {Row{1, "100"}, Row{2, "1ff"}}) {
        const QRect cell = list->visualItemRect(list->item(0, r.column));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
        EXPECT_TRUE(edit->isVisible()) << "column " << r.column;
        // The editor takes the exact geometry of the cell it edits.
        EXPECT_EQ(edit->geometry(), cell) << "column " << r.column;
        QTest::keyClicks(edit, r.typed);
    }
    dlg.EditCell(0, 0); // commits the last edit
    EXPECT_EQ(list->item(0, 1)->text(), "100H");
    EXPECT_EQ(list->item(0, 2)->text(), "1FFH");
    // Clicked again, a cell offers its digits without the H the list shows.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0, 2)).center());
    EXPECT_EQ(edit->text(), "1FF");
}

TEST_F(RangeDialog, ListErrorsKeepTheDialogOpen) {
    rangedlg::RangeInput in = PageErase();
    in.isPageErase = false;
    // Prefilled sections, given to the dialog before it is shown.
    const std::vector<BYTE> current{1, 0x01, 0x01, 0, 0xFF, 0x01, 0};
    CRangDlg dlg(nullptr, Services(), in, current, {});
    dlg.show();
    // Delete with no row selected only warns.
    Click(dlg.Ctl<QPushButton>(1031));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Please select a section to delete");
    // OK with the prefilled range fails the 100h-multiple rule. The dialog stays open and
    // m_pbyPageRange stays empty.
    Click(dlg.Ctl<QPushButton>(IDC_OK));
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(
        boxes[1].text,
        "The specified start address or range (end address - start address + 1) will be a multiple of N "
        "(N : 100h)");
    // Each box's icon is its kind's.
    const struct {
        const char* caption;
        UINT icon;
    } kinds[] = {{"Warning", MB_ICONWARNING}, {"Error", MB_ICONERROR}};
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(boxes[i].caption, kinds[i].caption) << i;
        // MB_ICONMASK isolates the icon bits from the rest of the box type.
        EXPECT_EQ(boxes[i].type & MB_ICONMASK, kinds[i].icon) << i;
    }
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(dlg.m_pbyPageRange().empty());
}

TEST_F(RangeDialog, LockZeroCodeNoKeepsTheSelection) {
    Qz33b4 q;
    const rangedlg::RangeInput in{.romType = rangedlg::kRomProgram,
                                  .romSize = 0x1000,
                                  .body = &q.ic,
                                  .isLock = true,
                                  .isLockDef = true};
    // All-zero code, so any locked range is reported as holding zero.
    const std::vector<BYTE> code(0x2000, 0);
    // AnsweringServices answers every question box with IDNO, so the lock warning is declined.
    CRangDlg dlg(nullptr, AnsweringServices(IDNO), in, {}, code);
    dlg.show();
    ClickCell(dlg, 0);
    // Two clicks on one cell select that cell alone.
    ClickCell(dlg, 0);
    Click(dlg.Ctl<QPushButton>(IDC_OK));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "The following address range value is 0 h, determine the lock in the "
                             "corresponding area?\n500H--5FFH");
    EXPECT_EQ(boxes[0].caption, "Warning");
    EXPECT_TRUE(dlg.isVisible());
    // Declining keeps the dialog open and the selection unchanged.
    EXPECT_EQ(dlg.Model().Selection().main.Ranges(), (Ranges{{0, 0}}));
    CRangDlg yes(nullptr, AnsweringServices(IDYES), in, {}, code);
    yes.show();
    // Here the answer is IDYES and every cell is selected, so OK goes through and produces the
    // 64-byte map below.
    Click(yes.Ctl<QPushButton>(264));
    Click(yes.Ctl<QPushButton>(IDC_OK));
    EXPECT_EQ(yes.result(), QDialog::Accepted);
    std::vector<BYTE> want(64, 0);
    want[2] = 0x0C;
    EXPECT_EQ(yes.m_pbyPageRange(), want);
}

} // namespace
} // namespace qtview::test
