// "Range Setting" (template 1010) as a Qt view over its rules: a map of cells
// painted with QPainter and hit-tested by the rules' geometry, or a list of typed
// start and end addresses edited in place through the hexadecimal edit. On OK the
// caller's buffer is replaced by a range list or, for a Lock, the lock map.
#pragma once

#include "tessaro/qtview/DialogView.h"
#include "tessaro/settings/RangeDlgModel.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

class QTableWidgetItem;

namespace Ui {
class RangDlg;
}

namespace tessaro {
class CHexadecimalEdit;
}

namespace qtview {

class CRangDlg final : public CDialogView {
    Q_OBJECT
public:
    // `current` is the caller's buffer; `code` the loaded code image (for the zero-code
    // check), read on OK: it must outlive the dialog, which runs modally over it.
    CRangDlg(QWidget* parent, DialogServices services, rangedlg::RangeInput in, std::span<const BYTE> current,
             std::span<const BYTE> code, const std::string& romName = {}, const std::string& opName = {});
    ~CRangDlg() override;

    rangedlg::CRangDlgModel& Model() { return m_model; }
    // The buffer OK produced (the caller's new m_pbyPageRange); empty after Cancel.
    const std::vector<BYTE>& m_pbyPageRange() const { return m_result; }
    QWidget* MapArea() const;
    // The map point at the centre of a visible cell, for clicks.
    QPoint CellCentre(DWORD cell, bool block1 = false) const;
    // Opens the in-place edit over a list cell (column 1 start, 2 end).
    tessaro::CHexadecimalEdit* EditCell(int row, int column);

    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Refresh();
    void PaintMap(QWidget& area);
    void ClickMap(QPoint at);
    void Show(const std::optional<rangedlg::Message>& message);
    void FillList();
    void CommitEdit();
    // The map's cells where the area shows them now.
    rangedlg::MapLayout Layout() const;

    std::unique_ptr<Ui::RangDlg> m_ui;
    rangedlg::CRangDlgModel m_model;
    std::span<const BYTE> m_code;
    std::vector<BYTE> m_result;
    tessaro::CHexadecimalEdit* m_pEdit = nullptr;
    int m_editRow = -1;
    int m_editCol = -1;
};

} // namespace qtview
