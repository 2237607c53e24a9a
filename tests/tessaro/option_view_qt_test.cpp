// The option table control offscreen over the timer's built-in rows: its row
// controls by id, the notification to the parent window, the Calibration check
// box, resetting, the scroll limits and the labels' tool tips.
#include "common/GlobalInfo.h"
#include "platform/winmsg.h"
#include "tessaro/qtview/OptionView.h"
#include "tessaro/settings/PTimerOptionTable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace qtview::test {
namespace {

class OptionViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_hwnd = CreateWindowHandle([this](HWND, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
            if (msg == WM_FUN_MESSAGE)
                posted.push_back({wParam, lParam});
            return 0;
        });
        dlg.resize(760, 420);
        vbar = new QScrollBar(Qt::Vertical, &dlg);
        vbar->setObjectName("idc_1213");
        vbar->setGeometry(700, 10, 18, 340);
        hbar = new QScrollBar(Qt::Horizontal, &dlg);
        hbar->setObjectName("idc_1212");
        hbar->setGeometry(10, 352, 690, 18);
        calibration = new QCheckBox("Calibration", &dlg);
        calibration->setObjectName("idc_1023");
        calibration->setGeometry(10, 380, 200, 24);
        calibration->setEnabled(false);
        view = new COptionView(&dlg);
        view->setGeometry(10, 10, 689, 341);
    }
    void TearDown() override { DestroyWindow(m_hwnd); }

    void LoadTimerTable() {
        view->InitialOptionTable(&dlg, m_hwnd, ptimer::kOptionRows);
        ASSERT_EQ(ptimer::LoadOptionConfig(view->Model()), 1);
        view->ModifyUIPosition();
    }
    // The user picks choice `index` of `row`'s list.
    void Pick(DWORD row, int index) {
        QComboBox* combo = view->Combo(row);
        combo->setCurrentIndex(index);
        emit combo->activated(index);
        PumpMessages();
    }

    struct Posted {
        WPARAM wParam;
        LPARAM lParam;
    };
    std::vector<Posted> posted;
    HWND m_hwnd = nullptr;
    OptionTableModel owned; // rows a controller owns; they outlive the view
    QDialog dlg;
    QScrollBar* vbar = nullptr;
    QScrollBar* hbar = nullptr;
    QCheckBox* calibration = nullptr;
    COptionView* view = nullptr;
};

TEST_F(OptionViewTest, EveryRowHasItsLabelAndListByIdAndNothingOverlaps) {
    LoadTimerTable();
    for (DWORD row = 0; row < ptimer::kOptionRows; ++row) {
        SCOPED_TRACE(row);
        const _OPTION_SETTING& opt = view->Model().Row(row);
        auto* combo = dlg.findChild<QComboBox*>(QString("idc_%1").arg(3000 + row));
        auto* label = dlg.findChild<QLabel*>(QString("idc_%1").arg(5000 + row));
        ASSERT_NE(combo, nullptr);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text().toStdString(), opt.strOptName);
        EXPECT_EQ(combo->count(), opt.wSubOptNum);
        EXPECT_EQ(combo->currentIndex(), 0);
        // The label's text and the longest choice fit their controls.
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
        EXPECT_LT(label->geometry().right(), combo->geometry().left());
    }
    EXPECT_EQ(view->Combo(17)->itemText(0xA5), "165");
    // Twenty rows of 30 pixels do not fit: the vertical bar scrolls them.
    EXPECT_TRUE(vbar->isEnabled());
}

TEST_F(OptionViewTest, AChangePostsOnceAndTheOscillatorDrivesCalibration) {
    LoadTimerTable();
    const struct {
        DWORD row;
        int index;
        size_t postedAfter;
        bool calibrationEnabled;
    } steps[] = {
        {0, 1, 1, true},  // OSC "Internal RC OSC"
        {0, 1, 1, true},  // the same choice again: nothing posted
        {3, 2, 2, true},  // another row leaves Calibration alone
        {0, 0, 3, false}, // "32K OSC"
        {17, 0xA5, 4, false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.row);
        calibration->setChecked(s.calibrationEnabled);
        Pick(s.row, s.index);
        ASSERT_EQ(posted.size(), s.postedAfter);
        EXPECT_EQ(posted.back().wParam, FUN_MSG_OPTION_CHANGED);
        EXPECT_EQ(posted.back().lParam, 0);
        EXPECT_EQ(calibration->isEnabled(), s.calibrationEnabled);
        EXPECT_EQ(calibration->isChecked(), s.calibrationEnabled);
        EXPECT_EQ(view->Model().Row(s.row).dwUserValue, static_cast<DWORD>(s.index));
    }
    std::vector<BYTE> data(ptimer::kOptionDataLen, 0);
    ASSERT_EQ(view->DataConversion(1, data), 1);
    EXPECT_EQ(data[10], 0x0A);
    EXPECT_EQ(data[11], 0x05);
}

TEST_F(OptionViewTest, ResetSelectsTheFirstChoicesAndDisablesCalibration) {
    LoadTimerTable();
    Pick(0, 1);
    Pick(4, 17);
    calibration->setChecked(true);
    view->OnCtrlExtVScroll(option_scroll::Step::PageForward);
    ASSERT_GT(view->VIndex(), 0u);
    view->ResetOption();
    for (DWORD row = 0; row < ptimer::kOptionRows; ++row) {
        EXPECT_EQ(view->Combo(row)->currentIndex(), 0) << row;
        EXPECT_EQ(view->Model().Row(row).dwUserValue, 0u) << row;
    }
    EXPECT_FALSE(calibration->isEnabled());
    EXPECT_FALSE(calibration->isChecked());
    EXPECT_EQ(view->VIndex(), 0u);
    EXPECT_EQ(vbar->value(), 0);
}

// The P-Timer window resets the rows it owns (a new file, a refused file) and
// then has them shown: the table is shown from its top-left again.
TEST_F(OptionViewTest, RowsResetByTheirOwnerAreShownFromTheTop) {
    view->Attach(owned);
    LoadTimerTable();
    const int firstTop = view->Label(0)->y();
    vbar->triggerAction(QAbstractSlider::SliderToMaximum);
    hbar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    ASSERT_GT(view->VIndex(), 0u);
    ASSERT_GT(view->HIndex(), 0u);
    view->UpdateOption(); // shown again without a reset: the place is kept
    EXPECT_GT(view->VIndex(), 0u);
    owned.ResetOption();
    view->UpdateOption();
    EXPECT_EQ(view->VIndex(), 0u);
    EXPECT_EQ(view->HIndex(), 0u);
    EXPECT_EQ(vbar->value(), 0);
    EXPECT_EQ(hbar->value(), 0);
    EXPECT_EQ(view->Label(0)->y(), firstTop);
    // That reset is shown once: the user's scrolling afterwards stays.
    vbar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    view->UpdateOption();
    EXPECT_EQ(view->VIndex(), 1u);
}

TEST_F(OptionViewTest, UploadedBytesShowInTheLists) {
    LoadTimerTable();
    std::vector<BYTE> data(ptimer::kOptionDataLen, 0);
    data[0] = 0x08;
    data[2] = 0x01;
    data[3] = 0x01;
    ASSERT_EQ(view->DataConversion(0, data), 1);
    view->UpdateOption();
    EXPECT_EQ(view->Combo(0)->currentText(), "Internal RC OSC");
    EXPECT_EQ(view->Combo(4)->currentText(), "TMR0_OV/2^17");
    EXPECT_TRUE(calibration->isEnabled());
    EXPECT_TRUE(posted.empty());
}

TEST_F(OptionViewTest, TheBarsMoveTheRowsWithinTheirLimits) {
    LoadTimerTable();
    const int firstTop = view->Label(0)->y();
    vbar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(view->VIndex(), 1u);
    EXPECT_EQ(vbar->value(), 1);
    EXPECT_EQ(view->Label(1)->y(), firstTop);
    // Twenty rows: at the last position the last row is the bottom one of the
    // eleven in view, all of it inside the view.
    vbar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    vbar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(view->VIndex(), 19u - 10u);
    EXPECT_EQ(vbar->value(), 9);
    EXPECT_EQ(vbar->maximum(), 9);
    EXPECT_LE(view->Combo(19)->geometry().bottom(), view->contentsRect().bottom());
    EXPECT_GE(view->Combo(9)->geometry().top(), view->contentsRect().top());
    vbar->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(view->VIndex(), 0u);
    // The widest lists reach past the right edge.
    ASSERT_TRUE(hbar->isEnabled());
    const int left = view->Combo(12)->x();
    hbar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(view->HIndex(), 1u);
    EXPECT_EQ(view->Combo(12)->x(), left - 100);
}

TEST_F(OptionViewTest, FewRowsInALowViewNeverScrollBelowTheTop) {
    view->setGeometry(10, 10, 300, 60);
    view->InitialOptionTable(&dlg, m_hwnd, 4);
    for (DWORD row = 0; row < 4; ++row)
        ASSERT_EQ(view->Model().AddOption("TMR" + std::to_string(row), "", 0, row, 0x0F0F, 256, 0, 0), 1);
    view->ModifyUIPosition();
    ASSERT_TRUE(vbar->isEnabled()); // the fourth row lies below the view
    const int firstTop = view->Label(0)->y();
    for (auto action : {QAbstractSlider::SliderSingleStepAdd, QAbstractSlider::SliderPageStepAdd,
                        QAbstractSlider::SliderToMaximum, QAbstractSlider::SliderPageStepSub}) {
        vbar->triggerAction(action);
        EXPECT_EQ(view->VIndex(), 0u) << action;
        EXPECT_EQ(vbar->value(), 0) << action;
        EXPECT_EQ(view->Label(0)->y(), firstTop) << action;
    }
}

TEST_F(OptionViewTest, HoveringALabelShowsItsText) {
    LoadTimerTable();
    dlg.show();
    dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    QLabel* label = view->Label(4);
    QPoint cursor = label->mapToGlobal(QPoint(5, 5));
    view->Tooltip().SetCursorSource([&cursor] { return cursor; });
    QTest::mouseMove(label, QPoint(5, 5));
    QTRY_VERIFY_WITH_TIMEOUT(view->Tooltip().isVisible(), 5000);
    EXPECT_EQ(view->Tooltip().Relay().Text(), "TMR1 Prescaler Output Clock Selection");
}

} // namespace
} // namespace qtview::test
