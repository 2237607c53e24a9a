// The bare main window (see QtMainView.h).
#include "tessaro/qtview/QtMainView.h"

#include "ui_MainWindow.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>

namespace qtview {

namespace {

constexpr int kOutputList = 1020;
constexpr int kProgress = 1015;

} // namespace

QtMainView::QtMainView(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::MainWindow>()) {
    m_ui->setupUi(this);
    for (QWidget* child : findChildren<QWidget*>()) {
        const QString name = child->objectName();
        if (!name.startsWith("idc_")) {
            continue;
        }
        const int id = name.mid(4).toInt();
        m_controls[id] = child;
        if (auto* button = qobject_cast<QPushButton*>(child)) {
            connect(button, &QPushButton::clicked, this, [this, id] {
                if (onButton) {
                    onButton(id);
                }
            });
        }
    }
}

QtMainView::~QtMainView() = default;

QWidget* QtMainView::Control(int id) const {
    const auto it = m_controls.find(id);
    return it != m_controls.end() ? it->second : nullptr;
}

std::string QtMainView::GetWindowText() const {
    return windowTitle().toStdString();
}

void QtMainView::SetWindowText(const std::string& text) {
    setWindowTitle(QString::fromStdString(text));
}

std::vector<tessaro::UiControl> QtMainView::GetChildControls() const {
    std::vector<tessaro::UiControl> out;
    for (const auto& [id, widget] : m_controls) {
        tessaro::ControlKind kind = tessaro::ControlKind::Other;
        if (qobject_cast<QAbstractButton*>(widget)) {
            kind = tessaro::ControlKind::Button;
        } else if (qobject_cast<QGroupBox*>(widget)) {
            kind = tessaro::ControlKind::GroupBox;
        } else if (qobject_cast<QLabel*>(widget)) {
            kind = tessaro::ControlKind::Label;
        }
        out.push_back({id, kind});
    }
    return out;
}

std::string QtMainView::GetDlgItemText(int id) const {
    QWidget* w = Control(id);
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        return b->text().toStdString();
    }
    if (auto* l = qobject_cast<QLabel*>(w)) {
        return l->text().toStdString();
    }
    if (auto* g = qobject_cast<QGroupBox*>(w)) {
        return g->title().toStdString();
    }
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        return c->currentText().toStdString();
    }
    return {};
}

void QtMainView::SetDlgItemText(int id, const std::string& text) {
    const QString value = QString::fromStdString(text);
    QWidget* w = Control(id);
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        b->setText(value);
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
        l->setText(value);
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
        g->setTitle(value);
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
        c->setEditText(value);
    }
}

int QtMainView::IsDlgButtonChecked(int id) const {
    auto* b = qobject_cast<QAbstractButton*>(Control(id));
    return b != nullptr && b->isChecked() ? 1 : 0;
}

void QtMainView::CheckDlgButton(int id, int checked) {
    if (auto* b = qobject_cast<QAbstractButton*>(Control(id)); b != nullptr && b->isCheckable()) {
        b->setChecked(checked != 0);
    }
}

void QtMainView::EnableDlgItem(int id, bool enable) {
    if (QWidget* w = Control(id)) {
        w->setEnabled(enable);
    }
}

void QtMainView::ShowDlgItem(int id, bool show) {
    if (QWidget* w = Control(id)) {
        w->setVisible(show);
    }
}

void QtMainView::AddOutputLine(const std::string& line) {
    if (auto* list = qobject_cast<QListWidget*>(Control(kOutputList))) {
        list->addItem(QString::fromStdString(line));
        list->setCurrentRow(list->count() - 1);
        list->scrollToBottom();
    }
}

void QtMainView::SetProgressRange(int lower, int upper) {
    if (auto* bar = qobject_cast<QProgressBar*>(Control(kProgress))) {
        bar->setRange(lower, upper);
    }
}

void QtMainView::SetProgressPos(int pos) {
    if (auto* bar = qobject_cast<QProgressBar*>(Control(kProgress))) {
        bar->setValue(pos);
    }
}

void QtMainView::closeEvent(QCloseEvent* event) {
    // The logic decides: it refuses while the writer runs and ends the loop otherwise.
    event->ignore();
    if (onClose) {
        onClose();
    }
}

void QtMainView::reject() {
    if (onClose) {
        onClose();
    }
}

} // namespace qtview
