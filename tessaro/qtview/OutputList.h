// The main window's message list (control 1020). Lines are only ever added at its
// end, one at a time and sometimes thousands in a row (a file comparison prints a
// line per differing byte), so adding one costs the same whatever the list holds:
// the model announces just the new row; the rows are a table's, of one fixed
// height, in one column as wide as the widest line, so no row is measured again
// (a list view lays every row out anew for each one added); and the newest line is
// selected and scrolled to once per turn of the event loop, not once per line.
#pragma once

#include <QAbstractListModel>
#include <QSize>
#include <QString>
#include <QTableView>

#include <vector>

namespace qtview {

class OutputLineModel final : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    void Append(const QString& line);
    void Clear();
    const QString& Line(int row) const { return m_lines[static_cast<std::size_t>(row)]; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<QString> m_lines;
};

class OutputList final : public QTableView {
    Q_OBJECT

public:
    explicit OutputList(QWidget* parent = nullptr);

    void AddLine(const QString& line);
    void Clear();
    int Count() const { return m_model->rowCount(); }
    QString Line(int row) const { return m_model->Line(row); }

protected:
    // Copy takes every selected line, in the list's order (Ctrl+A takes them all),
    // so that a user can pass on what the writer and the program said.
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Widens the column to the widest line, selects only the newest line and shows
    // it: the lines the user picked before are no longer selected once another
    // line comes.
    void FollowNewest();

    OutputLineModel* m_model;
    int m_widest = 0; // the widest line's cell, in pixels
    bool m_followPending = false;
};

} // namespace qtview
