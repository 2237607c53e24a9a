/*
 * Builds the "Range Setting" dialog over a CRangDlgModel, which holds all the state. The
 * constructor sets up the three-column list and a hidden hex edit, then wires each button and
 * radio to a model call followed by Refresh or FillList. Refresh shows either the map set of
 * controls or the list set, according to the model's mode. The map area is painted and clicked
 * through the event filter, which asks rangedlg::LayoutMap for cell positions on each call. The
 * list buttons, the switch to map mode and OK first commit any open cell edit, so typed text
 * reaches the model's rows before the model acts on them.
 */
#include "tessaro/qtview/RangDlg.h"

#include "tessaro/core/BodyInfoTypes.h"
#include "tessaro/core/controls/HexadecimalEdit.h"
#include "tessaro/resources/StringTable.h"
#include "ui_RangDlg.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableWidget>

#include <cstdio>

namespace qtview {

namespace {
// Control ids of the template's widgets, used with Ctl and the Dlg-item calls; kEdit is the object
// name given to the in-place edit created below.
constexpr int kSelectAll = 264;
constexpr int kDeleteSelect = 1030;
constexpr int kListDelete = 1031;
constexpr int kAddSelect = 1032;
constexpr int kListAdd = 1033;
constexpr int kScroll = 1035;
constexpr int kDeleteAll = 1063;
constexpr int kListClear = 1064;
constexpr int kUnitFirst = 1204;
constexpr int kModeMap = 1279;
constexpr int kModeList = 1280;
constexpr int kList = 1282;
constexpr int kEdit = 2500;
// The edit takes up to 7 hex digits; the trailing H is never typed, because CommitEdit appends it.
constexpr int kEditMaxChars = 7;

// Formats one value into a 32-byte buffer; snprintf cuts longer output, so a label never exceeds
// 31 characters.
std::string Printf(const char* fmt, unsigned long v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}
} // namespace

CRangDlg::CRangDlg(QWidget* parent, DialogServices services, rangedlg::RangeInput in,
                   std::span<const BYTE> current, std::span<const BYTE> code, const std::string& romName,
                   const std::string& opName)
    : CDialogView(parent, std::move(services)), m_ui(std::make_unique<Ui::RangDlg>()), m_model(in, current),
      m_code(code) {
    m_ui->setupUi(this);
    BindControls();
    TranslateDialog();
    // For data ROMs the first unit radio reads "Byte"; it is set after TranslateDialog, so that
    // call cannot replace it.
    if (in.romType == rangedlg::kRomData)
        SetDlgItemText(kUnitFirst, T("Byte"));
    // The template's title, named after the ROM and operation when both are known.
    if (!romName.empty() && !opName.empty())
        SetWindowText(T("Range Setting") + " (" + romName + ", " + opName + ")");
    auto* list = Ctl<QTableWidget>(kList);
    list->setColumnCount(3);
    list->setHorizontalHeaderLabels({QString::fromStdString(T("Section Num")),
                                     QString::fromStdString(T("Start Addr")),
                                     QString::fromStdString(T("End Addr"))});
    list->setFont(QFont("Verdana", 10));
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->verticalHeader()->hide();
    list->horizontalHeader()->setStretchLastSection(true);
    // The edit is a child of the list's viewport, so visualItemRect places it exactly over a cell;
    // it stays hidden until EditCell opens it.
    m_pEdit = new tessaro::CHexadecimalEdit(list->viewport());
    m_pEdit->setObjectName(QString("idc_%1").arg(kEdit));
    m_pEdit->SetMaxChar(kEditMaxChars);
    m_pEdit->hide();
    // The filter on the edit commits its text on focus loss; the filter on the map area paints it
    // and takes its clicks.
    m_pEdit->installEventFilter(this);
    MapArea()->installEventFilter(this);

    // Every click records its row in the model; only the start and end columns open the edit, and
    // column 0 just selects the row.
    connect(list, &QTableWidget::cellClicked, this, [this](int row, int column) {
        m_model.clickedRow = row;
        if (column == 1 || column == 2)
            EditCell(row, column);
    });
    connect(Ctl<QPushButton>(kAddSelect), &QPushButton::clicked, this, [this] {
        m_model.Selection().AddMode();
        Refresh();
    });
    connect(Ctl<QPushButton>(kDeleteSelect), &QPushButton::clicked, this, [this] {
        m_model.Selection().DeleteMode();
        Refresh();
    });
    connect(Ctl<QPushButton>(kSelectAll), &QPushButton::clicked, this, [this] {
        m_model.Selection().SelectAll();
        Refresh();
    });
    connect(Ctl<QPushButton>(kDeleteAll), &QPushButton::clicked, this, [this] {
        m_model.Selection().DeleteAll();
        Refresh();
    });
    connect(Ctl<QPushButton>(kListAdd), &QPushButton::clicked, this, [this] {
        // The open edit is stored in the rows before the model adds one; then the table is rebuilt
        // from the rows.
        CommitEdit();
        Show(m_model.AddRow());
        FillList();
    });
    connect(Ctl<QPushButton>(kListDelete), &QPushButton::clicked, this, [this] {
        CommitEdit();
        Show(m_model.DeleteRow());
        FillList();
    });
    connect(Ctl<QPushButton>(kListClear), &QPushButton::clicked, this, [this] {
        CommitEdit();
        m_model.ClearRows();
        FillList();
    });
    connect(Ctl<QRadioButton>(kModeMap), &QRadioButton::clicked, this, [this] {
        CommitEdit();
        std::optional<rangedlg::Message> msg;
        // The model may refuse the switch and fill msg, which Show then reports; Refresh redraws
        // whichever mode the model ended in.
        m_model.ToMap(msg);
        Show(msg);
        Refresh();
    });
    connect(Ctl<QRadioButton>(kModeList), &QRadioButton::clicked, this, [this] {
        m_model.ToList();
        FillList();
        Refresh();
    });
    // One handler per unit radio, ids counting up from kUnitFirst; u is captured by value, so each
    // lambda keeps its own index.
    for (int u = 0; u < rangedlg::kUnitCount; ++u) {
        connect(Ctl<QRadioButton>(kUnitFirst + u), &QRadioButton::clicked, this, [this, u] {
            Show(m_model.SetUnit(u));
            Refresh();
        });
    }
    // The bar's value is a map row; only the map is repainted, since nothing else depends on the
    // scroll position.
    connect(Ctl<QScrollBar>(kScroll), &QScrollBar::valueChanged, this, [this](int row) {
        m_model.ScrollTo(static_cast<DWORD>(row));
        MapArea()->update();
    });
    connect(Ctl<QPushButton>(IDC_OK), &QPushButton::clicked, this, &CRangDlg::accept);
    connect(Ctl<QPushButton>(IDC_CANCEL), &QPushButton::clicked, this, &CRangDlg::reject);
    // Warned once at open, before the first fill, when the model rejected the stored ranges.
    if (m_model.InputRefused())
        Message(T("The stored address ranges are damaged and were ignored."), T("Warning"),
                MB_OK | MB_ICONWARNING);
    FillList();
    Refresh();
}

CRangDlg::~CRangDlg() = default;

QWidget* CRangDlg::MapArea() const {
    return m_ui->mapArea;
}

// Nothing is shown for an empty optional. A string-resource id, when nonzero, replaces the literal
// text and is translated; the suffix is always appended.
void CRangDlg::Show(const std::optional<rangedlg::Message>& message) {
    if (!message)
        return;
    std::string text = message->text;
    if (message->stringId != 0)
        text = T(std::string(tessaro::LoadStringResource(message->stringId)));
    Notice(text + message->suffix, message->caption);
}

// Brings every control in line with the model; disabled input disables both control sets, whatever
// the mode.
void CRangDlg::Refresh() {
    const auto& in = m_model.Input();
    const bool map = m_model.MapMode();
    const bool editable = !in.disabled;
    CheckDlgButton(kModeMap, map);
    CheckDlgButton(kModeList, !map);
    EnableDlgItem(kModeMap, editable);
    EnableDlgItem(kModeList, editable && m_model.ListEnabled());
    for (int id : {kAddSelect, kDeleteSelect, kSelectAll, kDeleteAll}) {
        ShowDlgItem(id, map);
        EnableDlgItem(id, editable);
    }
    for (int id : {kListAdd, kListDelete, kListClear, kList}) {
        ShowDlgItem(id, !map);
        EnableDlgItem(id, editable);
    }
    CheckDlgButton(kAddSelect, m_model.Selection().Adding());
    CheckDlgButton(kDeleteSelect, !m_model.Selection().Adding());
    for (int u = 0; u < rangedlg::kUnitCount; ++u) {
        // Units up to k64K belong to the map and the rest to the list, so each radio shows only in
        // its mode; in map mode a Lock input disables all of them.
        const bool mapUnit = u <= rangedlg::k64K;
        ShowDlgItem(kUnitFirst + u, map == mapUnit);
        EnableDlgItem(kUnitFirst + u, rangedlg::UnitEnabled(in, u) && !(map && in.isLock));
        CheckDlgButton(kUnitFirst + u, u == m_model.UnitRadio());
    }
    MapArea()->setVisible(map);
    auto* bar = Ctl<QScrollBar>(kScroll);
    const DWORD rows = m_model.Rows();
    // The bar appears only when the rows do not fit the area's height.
    const bool scroll = map && rangedlg::NeedsScroll(rows, MapArea()->height());
    bar->setVisible(scroll);
    if (scroll) {
        // Signals are blocked so that setting the range and value does not fire valueChanged and
        // call ScrollTo back; the value is the first cell's row, e.g. FirstCell 3*kColumns gives
        // 3.
        bar->blockSignals(true);
        bar->setRange(0, static_cast<int>(rows));
        bar->setPageStep(5);
        bar->setValue(static_cast<int>(m_model.FirstCell() / rangedlg::kColumns));
        bar->blockSignals(false);
    }
    MapArea()->update();
}

void CRangDlg::FillList() {
    auto* list = Ctl<QTableWidget>(kList);
    // setRowCount drops rows beyond the model's count, and every remaining item is replaced, so
    // the table always matches m_model.rows; sections are numbered from 1.
    list->setRowCount(static_cast<int>(m_model.rows.size()));
    for (int r = 0; r < static_cast<int>(m_model.rows.size()); ++r) {
        list->setItem(
            r, 0, new QTableWidgetItem(QString::fromStdString(T("Section") + " " + std::to_string(r + 1))));
        list->setItem(r, 1, new QTableWidgetItem(QString::fromStdString(m_model.rows[r].start)));
        list->setItem(r, 2, new QTableWidgetItem(QString::fromStdString(m_model.rows[r].end)));
    }
}

tessaro::CHexadecimalEdit* CRangDlg::EditCell(int row, int column) {
    // Any edit already open is committed first, so at most one cell is edited at a time.
    CommitEdit();
    auto* list = Ctl<QTableWidget>(kList);
    if (row < 0 || row >= list->rowCount() || (column != 1 && column != 2))
        return nullptr;
    m_editRow = row;
    m_editCol = column;
    std::string text = column == 1 ? m_model.rows[row].start : m_model.rows[row].end;
    // The trailing H or h is stripped, so "1FFFH" opens as "1FFF".
    if (!text.empty() && (text.back() == 'H' || text.back() == 'h'))
        text.pop_back();
    m_pEdit->setGeometry(list->visualItemRect(list->item(row, column)));
    m_pEdit->setText(QString::fromStdString(text));
    m_pEdit->show();
    m_pEdit->setFocus();
    m_pEdit->selectAll();
    return m_pEdit;
}

void CRangDlg::CommitEdit() {
    // With no edit open this only resets the row, so it is harmless to call before every action.
    if (m_editRow < 0 || !m_pEdit->isVisible()) {
        m_editRow = -1;
        return;
    }
    std::string text = m_pEdit->text().toUpper().toStdString();
    // "1fff" is stored as "1FFFH"; an empty cell stays empty, without an H.
    if (!text.empty())
        text += "H";
    // The row is written only when it still exists in the model.
    if (m_editRow < static_cast<int>(m_model.rows.size())) {
        (m_editCol == 1 ? m_model.rows[m_editRow].start : m_model.rows[m_editRow].end) = text;
    }
    m_editRow = -1;
    m_pEdit->hide();
    FillList();
}

bool CRangDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_pEdit && event->type() == QEvent::FocusOut) {
        CommitEdit();
        // Returns false so the focus change itself still proceeds.
        return false;
    }
    if (watched == MapArea()) {
        if (event->type() == QEvent::Paint) {
            PaintMap(*MapArea());
            return true;
        }
        if (event->type() == QEvent::MouseButtonPress) {
            ClickMap(static_cast<QMouseEvent*>(event)->position().toPoint());
            return true;
        }
    }
    return CDialogView::eventFilter(watched, event);
}

// Recomputed on every call from the current cell count, first cell and area height; lock units are
// passed only when the model uses them.
rangedlg::MapLayout CRangDlg::Layout() const {
    return rangedlg::LayoutMap(m_model.CellCount(), m_model.FirstCell(), MapArea()->height(),
                               m_model.UsesLockUnits() ? &m_model.Units() : nullptr, m_model.Input().isLock);
}

// Searches the laid-out cells; (-1, -1) when the cell is not laid out, e.g. scrolled out of the
// area.
QPoint CRangDlg::CellCentre(DWORD cell, bool block1) const {
    const auto layout = Layout();
    for (const auto& [i, r] : block1 ? layout.block1 : layout.cells)
        if (i == cell)
            return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    return {-1, -1};
}

void CRangDlg::ClickMap(QPoint at) {
    // Clicks do nothing when the input is disabled or the list is shown, or when they miss every
    // cell; the model may refuse a click with a message.
    if (m_model.Input().disabled || !m_model.MapMode())
        return;
    const auto layout = Layout();
    const auto hit = rangedlg::HitTest(layout, at.x(), at.y());
    if (!hit)
        return;
    std::optional<rangedlg::Message> refused;
    m_model.Selection().Click(*hit, refused);
    Show(refused);
    MapArea()->update();
}

void CRangDlg::PaintMap(QWidget& area) {
    QPainter p(&area);
    p.fillRect(area.rect(), palette().window());
    const auto& in = m_model.Input();
    const bool lock = in.isLock;
    const bool byUnits = m_model.UsesLockUnits();
    const QColor red(255, 0, 0);
    using namespace rangedlg;
    // The legend: an empty box for one unit, a red one for a selected cell.
    const int legendTop = kOriginY - 25 - kCellH;
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    p.drawRect(kOriginX, legendTop, kCellW, kCellH);
    p.drawText(kOriginX + kCellW + 5, kOriginY - 44 + 10, QString::fromStdString(T(m_model.UnitLegend())));
    p.setBrush(red);
    p.drawRect(kOriginX + 5 * kCellW, legendTop, kCellW, kCellH);
    p.drawText(kOriginX + 6 * kCellW + 5, kOriginY - 44 + 10, QString::fromStdString(T(": Selected")));
    if (!lock)
        for (int c = 0; c < kColumns; ++c)
            p.drawText(kOriginX + c * kCellW + 15, kOriginY - 20 + 14, QString::number(c));
    const auto layout = Layout();
    const auto& sel = m_model.Selection();
    int lastRowTop = -1;
    for (const auto& [i, r] : layout.cells) {
        const QRect rect(r.left, r.top, r.right - r.left, r.bottom - r.top);
        p.setBrush(sel.main.Contains(i) ? QBrush(red) : QBrush(Qt::NoBrush));
        p.setPen(Qt::black);
        p.drawRect(rect);
        // With lock units, a cell shows its page span as "first~last", or a single page number
        // when the span is one page.
        DWORD page = i;
        if (byUnits) {
            const auto& u = m_model.Units().main[i];
            page = u.dwFirstPage;
            const QString label = u.dwLastPage > u.dwFirstPage
                                      ? QString("%1~%2").arg(u.dwFirstPage).arg(u.dwLastPage)
                                      : QString::number(u.dwFirstPage);
            p.drawText(rect, Qt::AlignCenter, label);
        }
        // Labels are drawn once per row, when the top edge changes. The row start is rowPage times
        // unit in hex: page 16 with unit 1024 gives " 004000h:". Lock units count in 256 and round
        // down to the row's first page.
        if (r.top != lastRowTop) {
            lastRowTop = r.top;
            const DWORD unit = byUnits ? 256 : m_model.Unit();
            const DWORD rowPage = byUnits ? page / kColumns * kColumns : page;
            p.drawText(
                2, r.top + 15,
                QString::fromStdString(Printf(" %06lXh:", static_cast<unsigned long>(rowPage) * unit)));
            if (!lock) {
                // The address after the row's last cell; data ROMs print it in bytes, other ROMs
                // divided by 1024 with a K.
                const unsigned long next = (static_cast<unsigned long>(rowPage) + kColumns) * unit;
                const std::string end =
                    in.romType == kRomData ? Printf(" %4lu", next) : Printf(" %4luK", next / 1024);
                p.drawText(kOriginX + kColumns * kCellW + 2, r.top + 15, QString::fromStdString(end));
            }
        }
    }
    // The block1 cells are always labelled from their units and coloured by block1's own
    // selection.
    for (const auto& [i, r] : layout.block1) {
        const QRect rect(r.left, r.top, r.right - r.left, r.bottom - r.top);
        p.setBrush(sel.block1.Contains(i) ? QBrush(red) : QBrush(Qt::NoBrush));
        p.drawRect(rect);
        const auto& u = m_model.Units().block1[i];
        p.drawText(rect, Qt::AlignCenter,
                   u.dwLastPage > u.dwFirstPage ? QString("%1~%2").arg(u.dwFirstPage).arg(u.dwLastPage)
                                                : QString::number(u.dwFirstPage));
    }
    // The pending start of a range: filled by the mode's colour, inverted, framed.
    if (sel.PendingStart()) {
        for (const auto& [i, r] : layout.cells) {
            if (i != sel.Start())
                continue;
            const QRect rect(r.left, r.top, r.right - r.left, r.bottom - r.top);
            const QColor fill = sel.Adding() ? red : QColor(Qt::white);
            // The inverted fill: red (adding) becomes (0, 255, 255), and white (deleting) becomes
            // black.
            p.setBrush(QColor(255 - fill.red(), 255 - fill.green(), 255 - fill.blue()));
            p.setPen(Qt::black);
            p.drawRect(rect);
        }
    }
}

void CRangDlg::accept() {
    CommitEdit();
    std::optional<rangedlg::Message> msg;
    // The model validates the rows or map against the code image; on failure its message is shown
    // and the dialog stays open.
    const auto result = m_model.OnOK(m_code, msg);
    if (!result) {
        Show(msg);
        return;
    }
    // Units that cannot be locked are only reported; OK still goes on.
    if (!result->skippedUnits.empty()) {
        std::string names;
        for (const auto& n : result->skippedUnits)
            names += "\n" + n;
        Message(T("These partial-lock units lie outside the lock map and stay unlocked:") + names,
                T("Warning"), MB_OK | MB_ICONWARNING);
    }
    if (!result->zeroCode.empty()) {
        const int answer = Message(
            T("The following address range value is 0 h, determine the lock in the corresponding area?") +
                result->zeroCode,
            T("Warning"), MB_YESNO | MB_ICONEXCLAMATION);
        // Any answer but Yes keeps the dialog open with nothing stored.
        if (answer != IDYES)
            return;
    }
    // m_result is set only here, so after Cancel or a refused OK it stays empty.
    m_result = result->bytes;
    QDialog::accept();
}

} // namespace qtview
