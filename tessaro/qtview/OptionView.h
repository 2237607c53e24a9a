// The option table control: one row per option, its name on the left and a
// drop-down list of its choices on the right, over OptionTableModel (which holds
// the rows and converts choices to option bytes). The parent window owns the two
// scroll bars (1213 vertical, 1212 horizontal) and the "Calibration" check box
// (1023) that the table drives, and receives FUN_MSG_OPTION_CHANGED when the user
// picks another choice.
#pragma once

#include "platform/wintypes.h"
#include "tessaro/core/controls/MyTooltip.h"
#include "tessaro/settings/OptionTableModel.h"
#include "tessaro/settings/OptionTableScroll.h"

#include <QFont>
#include <QFrame>
#include <QPointer>
#include <QRect>

#include <span>
#include <vector>

class QAbstractButton;
class QComboBox;
class QLabel;
class QScrollBar;

namespace qtview {

class COptionView : public QFrame {
    Q_OBJECT
public:
    // Ids of the row controls (object names "idc_<id>") and of the parent's items.
    static constexpr int kComboIdBase = 3000;
    static constexpr int kLabelIdBase = 5000;
    static constexpr int kVScrollId = 1213;
    static constexpr int kHScrollId = 1212;
    static constexpr int kCalibrationId = 1023;

    explicit COptionView(QWidget* parent = nullptr);
    ~COptionView() override;

    // The rows: the table's own, or a controller's given with Attach (which must
    // outlive the view). Rows are added to the model between InitialOptionTable
    // and ModifyUIPosition.
    OptionTableModel& Model() { return *m_model; }
    void Attach(OptionTableModel& model);

    // Frees any previous table, makes room for `count` rows and binds the parent
    // (Bind). Always 1.
    int InitialOptionTable(QWidget* parentDialog, HWND parentWnd, DWORD count);
    // Takes the parent's scroll bars and Calibration check box (found by id) for
    // the rows the model holds, and the window the notification is posted to. A
    // null window keeps the model's own notification and Calibration rule (a
    // controller that owns the model installs them).
    void Bind(QWidget* parentDialog, HWND parentWnd);
    // Creates the row controls for the rows added, lays them out and sets the
    // scroll ranges. Always 1.
    int ModifyUIPosition();
    int DataConversion(int toData, std::span<BYTE> data) { return m_model->DataConversion(toData, data); }
    // Shows every row's current choice and applies the "OSC" rule; a table reset
    // since the last look is shown from its top-left.
    void UpdateOption();
    // Every row back to choice 0, Calibration disabled and unchecked, the view
    // back to the top-left.
    void ResetOption();
    // Disables (1) or enables (0) every drop-down list.
    void EnableDisableOption(int disable);
    // A scroll request of the parent's bars; the position is kept within the limits
    // of option_scroll (never below 0).
    void OnCtrlExtVScroll(option_scroll::Step step, int thumb = 0);
    void OnCtrlExtHScroll(option_scroll::Step step, int thumb = 0);

    DWORD VIndex() const { return m_dwVIndex; }
    DWORD HIndex() const { return m_dwHIndex; }
    QComboBox* Combo(DWORD row) const;
    QLabel* Label(DWORD row) const;
    tessaro::CMyTooltip& Tooltip() { return m_ctlTip; }

private:
    void DeleteTable();
    void DropHooks();
    void OnChoice(DWORD row, int index);
    void Calibration(bool enable);
    // Moves every row to its rectangle shifted by the scroll positions.
    void PlaceRows();
    // Both scroll positions back to the start.
    void ScrollHome();
    static void SetupBar(QScrollBar* bar, const option_scroll::Range& range, int keep);

    OptionTableModel m_own;
    OptionTableModel* m_model = &m_own;
    std::vector<QComboBox*> m_pcbOpt;
    std::vector<QLabel*> m_pbtnOpt;
    std::vector<QRect> m_rectStatic;
    std::vector<QRect> m_rectCombo;
    DWORD m_dwVIndex = 0;
    DWORD m_dwHIndex = 0;
    unsigned m_resetsSeen = 0; // the model's resets this view has shown
    option_scroll::Range m_vRange;
    option_scroll::Range m_hRange;
    QPointer<QWidget> m_pwndParent;
    HWND m_hwndParent = nullptr;
    bool m_hooked = false; // the notification and Calibration rule are this view's
    QPointer<QScrollBar> m_pVScrollBar;
    QPointer<QScrollBar> m_pHScrollBar;
    QPointer<QAbstractButton> m_pCalibration;
    QFont m_fontOpt;
    tessaro::CMyTooltip m_ctlTip;
};

} // namespace qtview
