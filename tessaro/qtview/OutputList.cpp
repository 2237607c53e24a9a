// The main window's message list (see OutputList.h).
#include "tessaro/qtview/OutputList.h"

#include <QAbstractItemDelegate>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMetaObject>
#include <QStyleOptionViewItem>

#include <algorithm>

namespace qtview {

// Announces only the one new row at the end: with 3 lines the new row is 3, so views lay out just
// that row.
void OutputLineModel::Append(const QString& line) {
    const int row = static_cast<int>(m_lines.size());
    beginInsertRows(QModelIndex(), row, row);
    m_lines.push_back(line);
    endInsertRows();
}

void OutputLineModel::Clear() {
    // A reset, not row removals, so views drop every row and selection in one step.
    beginResetModel();
    m_lines.clear();
    endResetModel();
}

int OutputLineModel::rowCount(const QModelIndex& parent) const {
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : static_cast<int>(m_lines.size());
}

QVariant OutputLineModel::data(const QModelIndex& index, int role) const {
    // Only the display role of an existing row yields text; every other role gets an empty value,
    // so the delegate uses its defaults.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    return Line(index.row());
}

// The model is parented to the list, so Qt deletes it with the list.
OutputList::OutputList(QWidget* parent) : QTableView(parent), m_model(new OutputLineModel(this)) {
    setModel(m_model);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Every row one line high, never measured; the one column at least as wide as the view.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // A minimum of 1 keeps the font-based height from being raised to a larger minimum; a 15-pixel
    // font gives 17-pixel rows.
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 2);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setStretchLastSection(true);
}

void OutputList::AddLine(const QString& line) {
    // The line's own cell width as the delegate draws it, measured once, here.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.text = line;
    option.features |= QStyleOptionViewItem::HasDisplay;
    // An invalid index makes the delegate measure the option's text alone; m_widest only grows:
    // lines of 120, 300 and 80 pixels leave 300.
    m_widest = std::max(m_widest, itemDelegate()->sizeHint(option, QModelIndex()).width());
    m_model->Append(line);
    // Only the first line since the last FollowNewest queues a call; a queued call runs after
    // control returns to the event loop, so a burst of thousands of lines selects and scrolls
    // once.
    if (!m_followPending) {
        m_followPending = true;
        QMetaObject::invokeMethod(this, &OutputList::FollowNewest, Qt::QueuedConnection);
    }
}

void OutputList::Clear() {
    m_model->Clear();
    // Resetting the width and the header's minimum lets the column shrink back to the view's
    // width.
    m_widest = 0;
    horizontalHeader()->setMinimumSectionSize(0);
}

void OutputList::FollowNewest() {
    // Cleared first, so a line added after this point queues a new call.
    m_followPending = false;
    // The stretched column is as wide as the view, or as the widest line, so the list
    // scrolls sideways as far as that line.
    if (horizontalHeader()->minimumSectionSize() != m_widest) {
        horizontalHeader()->setMinimumSectionSize(m_widest);
    }
    const int rows = m_model->rowCount();
    // An empty list, for example after Clear, has nothing to select.
    if (rows == 0) {
        return;
    }
    const QModelIndex newest = m_model->index(rows - 1, 0);
    // Drops whatever the user had selected and makes the whole newest row current and selected.
    selectionModel()->setCurrentIndex(newest,
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollToBottom();
}

void OutputList::keyPressEvent(QKeyEvent* event) {
    if (!event->matches(QKeySequence::Copy)) {
        // Every key but Copy keeps the table's own handling.
        QTableView::keyPressEvent(event);
        return;
    }
    QModelIndexList selected = selectionModel()->selectedRows();
    // selectedRows follows selection order; sorting makes rows picked as 5, 2, 9 copy as 2, 5, 9.
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList lines;
    lines.reserve(selected.size());
    for (const QModelIndex& index : selected) {
        lines << m_model->Line(index.row());
    }
    // Lines are joined without a trailing newline; an empty selection sets empty text.
    QGuiApplication::clipboard()->setText(lines.join('\n'));
    event->accept();
}

} // namespace qtview
