/*
 * Reads, writes and classifies the text of a Qt control by testing it with qobject_cast against
 * the widget classes it knows, in a fixed order where the first match wins. A null pointer or an
 * unlisted widget class gives an empty string, an unchanged widget, or ControlKind::Other. Callers
 * may therefore pass whatever an id lookup returned.
 */
#include "tessaro/qtview/ControlText.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace qtview {

std::string ControlText(const QWidget* w) {
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) {
        return b->text().toStdString();
    }
    if (auto* l = qobject_cast<const QLabel*>(w)) {
        return l->text().toStdString();
    }
    if (auto* g = qobject_cast<const QGroupBox*>(w)) {
        return g->title().toStdString();
    }
    // A combo box reports the text of its current entry, not its whole list.
    if (auto* c = qobject_cast<const QComboBox*>(w)) {
        return c->currentText().toStdString();
    }
    if (auto* e = qobject_cast<const QLineEdit*>(w)) {
        return e->text().toStdString();
    }
    if (auto* p = qobject_cast<const QPlainTextEdit*>(w)) {
        return p->toPlainText().toStdString();
    }
    return {};
}

void SetControlText(QWidget* w, const std::string& text) {
    const QString value = QString::fromStdString(text);
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        b->setText(value);
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
        l->setText(value);
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
        g->setTitle(value);
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
        // Writing goes to the combo box's edit text rather than choosing a list entry.
        c->setEditText(value);
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
        e->setText(value);
    } else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
        p->setPlainText(value);
    }
}

tessaro::ControlKind ControlKindOf(const QWidget* w) {
    if (qobject_cast<const QAbstractButton*>(w)) {
        return tessaro::ControlKind::Button;
    }
    if (qobject_cast<const QGroupBox*>(w)) {
        return tessaro::ControlKind::GroupBox;
    }
    if (qobject_cast<const QLabel*>(w)) {
        return tessaro::ControlKind::Label;
    }
    // Combo boxes are not Edit here: they fall through to Other, even though their text is read
    // and written above.
    if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w)) {
        return tessaro::ControlKind::Edit;
    }
    return tessaro::ControlKind::Other;
}

} // namespace qtview
