/*
 * A frame that shows each OptionTableModel row as a name label and a drop-down list on a fixed row
 * pitch. Scrolling shifts every control's stored rectangle by the vertical and horizontal indexes
 * and places the controls again. The parent's scroll bars report actions that
 * option_scroll::Scroll turns into new indexes. Choices go to the model, whose notification is
 * posted to the parent window. The expected order is Attach if any, InitialOptionTable, rows added
 * to the model, then ModifyUIPosition. The view's callbacks are removed from the model before
 * rebinding and on destruction.
 */
#include "tessaro/qtview/OptionView.h"
#include "tessaro/qtview/QtText.h"

#include "common/GlobalInfo.h"
#include "platform/winmsg.h"
#include "tessaro/core/AppWindow.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QScrollBar>

#include <algorithm>

namespace qtview {

namespace {

using option_scroll::kColumnStep;
using option_scroll::kRowHeight;

// The first row's top and the left margin of the labels.
constexpr int kMargin = 10;
// Pixels per character of the labels and of the choices, the gap between label
// and list, and the room for the list's arrow.
constexpr int kLabelCharWidth = 13;
constexpr int kChoiceCharWidth = 9;
constexpr int kLabelGap = 5;
constexpr int kArrowRoom = 50;

// Line and page actions map to their steps; every other action, a drag of the thumb included, is a
// Thumb step read from sliderPosition.
option_scroll::Step StepOf(int action) {
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
        return option_scroll::Step::LineBack;
    case QAbstractSlider::SliderSingleStepAdd:
        return option_scroll::Step::LineForward;
    case QAbstractSlider::SliderPageStepSub:
        return option_scroll::Step::PageBack;
    case QAbstractSlider::SliderPageStepAdd:
        return option_scroll::Step::PageForward;
    default:
        return option_scroll::Step::Thumb;
    }
}

constexpr int kOptionFontCell = 16;

} // namespace

COptionView::COptionView(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("idc_1211"));
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    m_fontOpt = QFont(QStringLiteral("Verdana"));
    m_fontOpt.setBold(true);
    // The table's font is 16 pixels high from the top of its accents to the bottom of
    // its descenders, as the window's other texts are measured; a 16-pixel em would
    // draw it a size larger than the rest of the window.
    int pixels = kOptionFontCell;
    // setPixelSize gets the value before the decrement, and the test measures the font just set:
    // if 16 draws 19 high, 15 draws 17 and 14 draws 16, the loop ends at 14. It stops at 1 when no
    // size fits.
    do {
        m_fontOpt.setPixelSize(pixels--);
    } while (pixels > 0 && QFontMetrics(m_fontOpt).height() > kOptionFontCell);
}

COptionView::~COptionView() {
    DropHooks();
}

void COptionView::DropHooks() {
    // The model may be a controller's that outlives the view: it must not call back.
    if (m_hooked) {
        // Empty callbacks replace the view's lambdas, which capture this.
        m_model->SetNotify({});
        m_model->SetCalibration({});
        m_hooked = false;
    }
}

void COptionView::Attach(OptionTableModel& model) {
    // The old model's hooks go first. Taking the new model's reset count means resets made before
    // the attach do not scroll the view home on the next UpdateOption.
    DropHooks();
    m_model = &model;
    m_resetsSeen = model.Resets();
}

QComboBox* COptionView::Combo(DWORD row) const {
    // Rows that have no controls yet, or lie past the end, give nullptr.
    return row < m_pcbOpt.size() ? m_pcbOpt[row] : nullptr;
}

QLabel* COptionView::Label(DWORD row) const {
    return row < m_pbtnOpt.size() ? m_pbtnOpt[row] : nullptr;
}

void COptionView::DeleteTable() {
    // The controls are deleted directly, and the indexes go back to 0 since the rows they counted
    // are gone.
    for (QComboBox* combo : m_pcbOpt)
        delete combo;
    for (QLabel* label : m_pbtnOpt)
        delete label;
    m_pcbOpt.clear();
    m_pbtnOpt.clear();
    m_rectStatic.clear();
    m_rectCombo.clear();
    m_dwVIndex = 0;
    m_dwHIndex = 0;
}

int COptionView::InitialOptionTable(QWidget* parentDialog, HWND parentWnd, DWORD count) {
    DeleteTable();
    m_model->InitialOptionTable(count);
    Bind(parentDialog, parentWnd);
    return 1;
}

void COptionView::Bind(QWidget* parentDialog, HWND parentWnd) {
    m_pwndParent = parentDialog;
    m_hwndParent = parentWnd;
    if (parentDialog != nullptr) {
        m_pVScrollBar = parentDialog->findChild<QScrollBar*>(QStringLiteral("idc_%1").arg(kVScrollId));
        m_pHScrollBar = parentDialog->findChild<QScrollBar*>(QStringLiteral("idc_%1").arg(kHScrollId));
        m_pCalibration =
            parentDialog->findChild<QAbstractButton*>(QStringLiteral("idc_%1").arg(kCalibrationId));
        m_ctlTip.Create(parentDialog);
    }
    for (QScrollBar* bar : {m_pVScrollBar.data(), m_pHScrollBar.data()}) {
        if (bar == nullptr)
            continue;
        // Earlier connections from this bar to the view are cut, so a second Bind does not handle
        // each action twice.
        disconnect(bar, nullptr, this, nullptr);
        const bool vertical = bar == m_pVScrollBar;
        // The bar asks; the table decides where it goes (within its limits).
        connect(bar, &QAbstractSlider::actionTriggered, this, [this, bar, vertical](int action) {
            if (action == QAbstractSlider::SliderNoAction)
                return;
            const option_scroll::Step step = StepOf(action);
            if (vertical)
                OnCtrlExtVScroll(step, bar->sliderPosition());
            else
                OnCtrlExtHScroll(step, bar->sliderPosition());
            // actionTriggered comes before the bar applies the action, so setting the slider
            // position here makes the bar end where the table's index went, not where the action
            // alone would take it.
            bar->setSliderPosition(static_cast<int>(vertical ? m_dwVIndex : m_dwHIndex));
        });
    }
    // The hooks are dropped before being reinstalled; with no window they are left to whoever owns
    // the model.
    DropHooks();
    if (parentWnd == nullptr)
        return;
    m_model->SetNotify([this](WPARAM wParam, LPARAM lParam) {
        if (m_hwndParent != nullptr)
            PostMessage(m_hwndParent, WM_FUN_MESSAGE, wParam, lParam);
    });
    m_model->SetCalibration([this](bool enable) { Calibration(enable); });
    m_hooked = true;
}

void COptionView::Calibration(bool enable) {
    if (m_pCalibration == nullptr)
        return;
    m_pCalibration->setEnabled(enable);
    if (!enable)
        m_pCalibration->setChecked(false);
}

int COptionView::ModifyUIPosition() {
    // Controls for the rows added since the table was made ready.
    const QFontMetrics metrics(m_fontOpt);
    // Rows that already have controls keep them; only rows from the current control count up to
    // the model's count get new ones.
    for (DWORD row = static_cast<DWORD>(m_pcbOpt.size()); row < m_model->RowCount(); ++row) {
        const _OPTION_SETTING& opt = m_model->Row(row);
        auto* label = new QLabel(Q(opt.strOptName), this);
        label->setObjectName(QStringLiteral("idc_%1").arg(kLabelIdBase + static_cast<int>(row)));
        label->setFont(m_fontOpt);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setMouseTracking(true); // hovering reaches the tool tip
        m_ctlTip.AddTool(label, Q(opt.strOptText));
        auto* combo = new QComboBox(this);
        combo->setObjectName(QStringLiteral("idc_%1").arg(kComboIdBase + static_cast<int>(row)));
        combo->setFont(m_fontOpt);
        combo->setMaxVisibleItems(12);
        for (const std::string& text : m_model->ChoiceTexts(row))
            combo->addItem(Q(text));
        combo->setCurrentIndex(static_cast<int>(opt.dwUserValue));
        connect(combo, QOverload<int>::of(&QComboBox::activated), this,
                [this, row](int index) { OnChoice(row, index); });
        m_pbtnOpt.push_back(label);
        m_pcbOpt.push_back(combo);
    }
    // Rows 30 pixels apart; each control as high as the row allows and its font needs.
    const int fitted = (contentsRect().height() - kMargin) / option_scroll::kVisibleRows - kMargin;
    const int needed = m_pcbOpt.empty() ? 0 : m_pcbOpt.front()->sizeHint().height();
    const int rowHeight = std::min(std::max(fitted, needed), kRowHeight - 2);
    // The widths follow the longest texts; never narrower than the font draws them.
    int labelWidth = static_cast<int>(m_model->LongestLabel()) * kLabelCharWidth;
    for (QLabel* label : m_pbtnOpt)
        labelWidth = std::max(labelWidth, metrics.horizontalAdvance(label->text()) + 4);
    m_rectStatic.clear();
    m_rectCombo.clear();
    int widestRight = 0;
    for (DWORD row = 0; row < m_pcbOpt.size(); ++row) {
        const int top = kMargin + kRowHeight * static_cast<int>(row);
        const QRect label(kMargin, top, labelWidth, rowHeight);
        // A longest choice of 6 characters gives 6 * 9 + 50 = 104, raised if any measured choice
        // plus the arrow room is wider.
        int choiceWidth = static_cast<int>(m_model->LongestChoice(row)) * kChoiceCharWidth + kArrowRoom;
        for (const std::string& text : m_model->ChoiceTexts(row))
            choiceWidth = std::max(choiceWidth, metrics.horizontalAdvance(Q(text)) + kArrowRoom);
        // right() is the last pixel inside, so a label at x 10 and 100 wide ends at 109, and the
        // list starts at 115.
        const QRect combo(label.right() + 1 + kLabelGap, top, choiceWidth, rowHeight);
        m_rectStatic.push_back(label);
        m_rectCombo.push_back(combo);
        widestRight = std::max(widestRight, combo.right() + 1);
    }
    const QRect client = contentsRect();
    const int lastBottom = m_rectCombo.empty() ? 0 : m_rectCombo.back().bottom() + 1;
    m_vRange = option_scroll::VerticalRange(lastBottom, client.height(), static_cast<int>(m_pcbOpt.size()));
    m_hRange = option_scroll::HorizontalRange(widestRight, client.width());
    SetupBar(m_pVScrollBar, m_vRange, option_scroll::kVerticalKeep);
    SetupBar(m_pHScrollBar, m_hRange, option_scroll::kHorizontalKeep);
    PlaceRows();
    return 1;
}

void COptionView::SetupBar(QScrollBar* bar, const option_scroll::Range& range, int keep) {
    if (bar == nullptr)
        return;
    // The furthest position is where the page ends at the range's end (0 with a
    // range shorter than the part that stays visible).
    bar->setRange(0, range.enabled ? std::max(0, range.max - keep) : 0);
    bar->setPageStep(std::max(1, range.page));
    bar->setValue(0);
    bar->setEnabled(range.enabled);
}

void COptionView::PlaceRows() {
    // A vertical index of 3 moves every row up 3 * 30 = 90 pixels; the horizontal index moves the
    // rows by kColumnStep per unit.
    const QPoint shift(-kColumnStep * static_cast<int>(m_dwHIndex),
                       -kRowHeight * static_cast<int>(m_dwVIndex));
    const QPoint origin = contentsRect().topLeft();
    // The loop is bounded by both the controls and the rectangles.
    for (std::size_t row = 0; row < m_pcbOpt.size() && row < m_rectCombo.size(); ++row) {
        m_pbtnOpt[row]->setGeometry(m_rectStatic[row].translated(origin + shift));
        m_pcbOpt[row]->setGeometry(m_rectCombo[row].translated(origin + shift));
        m_pbtnOpt[row]->show();
        m_pcbOpt[row]->show();
    }
}

void COptionView::OnChoice(DWORD row, int index) {
    // An index of -1 means no choice and is ignored.
    if (index >= 0)
        m_model->SelectChoice(row, static_cast<DWORD>(index));
}

void COptionView::UpdateOption() {
    // Only rows that have both a control and a model row are updated; the model's own UpdateOption
    // follows.
    for (DWORD row = 0; row < m_pcbOpt.size() && row < m_model->RowCount(); ++row)
        m_pcbOpt[row]->setCurrentIndex(static_cast<int>(m_model->Row(row).dwUserValue));
    m_model->UpdateOption();
    // The controller resets the rows it owns itself, and then asks for them to be shown.
    if (m_model->Resets() != m_resetsSeen)
        ScrollHome();
    update();
}

void COptionView::ResetOption() {
    // The model is reset first; the lists' new indexes do not reach it, since setCurrentIndex
    // raises no activated.
    m_model->ResetOption();
    for (QComboBox* combo : m_pcbOpt)
        combo->setCurrentIndex(0);
    ScrollHome();
}

void COptionView::ScrollHome() {
    // Taking the reset count here keeps the next UpdateOption from scrolling home again for the
    // same reset.
    m_resetsSeen = m_model->Resets();
    m_dwVIndex = 0;
    m_dwHIndex = 0;
    for (QScrollBar* bar : {m_pVScrollBar.data(), m_pHScrollBar.data()})
        if (bar != nullptr)
            bar->setValue(0);
    PlaceRows();
}

void COptionView::EnableDisableOption(int disable) {
    // Only the lists change; the labels and their tips stay as they are.
    for (QComboBox* combo : m_pcbOpt)
        combo->setEnabled(disable == 0);
}

void COptionView::OnCtrlExtVScroll(option_scroll::Step step, int thumb) {
    // Scroll gets the step, the current index, the thumb position and the range, and keeps the
    // result within option_scroll's limits; the bar and rows then follow the new index.
    m_dwVIndex = static_cast<DWORD>(option_scroll::Scroll(step, static_cast<int>(m_dwVIndex), thumb, m_vRange,
                                                          option_scroll::kVerticalKeep));
    if (m_pVScrollBar != nullptr)
        m_pVScrollBar->setValue(static_cast<int>(m_dwVIndex));
    PlaceRows();
}

void COptionView::OnCtrlExtHScroll(option_scroll::Step step, int thumb) {
    m_dwHIndex = static_cast<DWORD>(option_scroll::Scroll(step, static_cast<int>(m_dwHIndex), thumb, m_hRange,
                                                          option_scroll::kHorizontalKeep));
    if (m_pHScrollBar != nullptr)
        m_pHScrollBar->setValue(static_cast<int>(m_dwHIndex));
    PlaceRows();
}

} // namespace qtview
