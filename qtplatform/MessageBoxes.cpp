#include "qtplatform/MessageBoxes.h"

#include "qtplatform/GuiThread.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLabel>
#include <QPushButton>

#include <optional>

namespace qtplatform {

namespace {

constexpr BoxButton kOk{IDOK, "OK", QMessageBox::Ok};
constexpr BoxButton kCancel{IDCANCEL, "Cancel", QMessageBox::Cancel};
constexpr BoxButton kAbort{IDABORT, "Abort", QMessageBox::Abort};
constexpr BoxButton kRetry{IDRETRY, "Retry", QMessageBox::Retry};
constexpr BoxButton kIgnore{IDIGNORE, "Ignore", QMessageBox::Ignore};
constexpr BoxButton kYes{IDYES, "Yes", QMessageBox::Yes};
constexpr BoxButton kNo{IDNO, "No", QMessageBox::No};

// Closing a box or pressing Escape answers Cancel where there is one, OK where it
// stands alone, and else the answer that does nothing (No, Abort).
struct ButtonSet {
    UINT type;
    std::vector<BoxButton> buttons;
    int escapeResult;
};
const ButtonSet kButtonSets[] = {
    {MB_OK, {kOk}, IDOK},
    {MB_OKCANCEL, {kOk, kCancel}, IDCANCEL},
    {MB_ABORTRETRYIGNORE, {kAbort, kRetry, kIgnore}, IDABORT},
    {MB_YESNOCANCEL, {kYes, kNo, kCancel}, IDCANCEL},
    {MB_YESNO, {kYes, kNo}, IDNO},
    {MB_RETRYCANCEL, {kRetry, kCancel}, IDCANCEL},
};

struct IconRow {
    UINT type;
    QMessageBox::Icon icon;
};
constexpr IconRow kIcons[] = {
    {MB_ICONHAND, QMessageBox::Critical},
    {MB_ICONQUESTION, QMessageBox::Question},
    {MB_ICONEXCLAMATION, QMessageBox::Warning},
    {MB_ICONASTERISK, QMessageBox::Information},
};

constexpr Qt::TextInteractionFlags kSelectableText = Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard;

// A box puts its style's text flags back whenever the style changes, which it
// meets as it is shown: the text is made selectable again each time, and a stop
// of the keyboard's Tab (a selectable label otherwise takes the focus from a
// click only).
class SelectableTextOnShow final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* box = qobject_cast<QMessageBox*>(watched);
        if (event->type() == QEvent::Show && box != nullptr) {
            box->setTextInteractionFlags(kSelectableText);
            for (QLabel* label : box->findChildren<QLabel*>()) {
                if (label->text() == box->text()) {
                    label->setFocusPolicy(Qt::StrongFocus);
                }
            }
        }
        return false;
    }
};

} // namespace

BoxLayout LayoutOf(UINT type) {
    BoxLayout layout{.buttons = kButtonSets[0].buttons, .escapeResult = kButtonSets[0].escapeResult};
    for (const ButtonSet& set : kButtonSets) {
        if (set.type == (type & MB_TYPEMASK)) {
            layout.buttons = set.buttons;
            layout.escapeResult = set.escapeResult;
        }
    }
    for (const IconRow& row : kIcons) {
        if (row.type == (type & MB_ICONMASK)) {
            layout.icon = row.icon;
        }
    }
    const std::size_t defaultButton = (type & MB_DEFMASK) >> 8;
    layout.defaultButton = defaultButton < layout.buttons.size() ? defaultButton : 0;
    return layout;
}

const std::string& ButtonLabels::For(int result) const {
    switch (result) {
    case IDCANCEL:
        return cancel;
    case IDABORT:
        return abort;
    case IDRETRY:
        return retry;
    case IDIGNORE:
        return ignore;
    case IDYES:
        return yes;
    case IDNO:
        return no;
    default:
        return ok;
    }
}

void BuildMessageBox(QMessageBox& box, const std::string& text, const std::string& caption, UINT type,
                     const ButtonLabels& labels) {
    const BoxLayout layout = LayoutOf(type);
    box.setWindowTitle(QString::fromStdString(caption));
    box.setText(QString::fromStdString(text));
    // The text can be selected and copied, by mouse or from the keyboard (Tab
    // past the buttons, then Ctrl+A, Ctrl+C), so a user can pass an error on
    // exactly as it reads.
    box.setTextInteractionFlags(kSelectableText);
    box.installEventFilter(new SelectableTextOnShow(&box));
    box.setIcon(layout.icon);
    for (std::size_t i = 0; i < layout.buttons.size(); ++i) {
        const BoxButton& row = layout.buttons[i];
        QPushButton* button = box.addButton(row.button);
        const std::string& label = labels.For(row.result);
        button->setText(QString::fromStdString(label.empty() ? std::string(row.english) : label));
        button->setProperty("result", row.result);
        if (i == layout.defaultButton) {
            box.setDefaultButton(button);
        }
        if (row.result == layout.escapeResult) {
            box.setEscapeButton(button);
        }
    }
}

int MessageBoxResult(const QMessageBox& box, UINT type) {
    if (const QAbstractButton* clicked = box.clickedButton(); clicked != nullptr) {
        if (const QVariant result = clicked->property("result"); result.isValid()) {
            return result.toInt();
        }
    }
    return LayoutOf(type).escapeResult;
}

int ShowMessageBox(QWidget* parent, const std::string& text, const std::string& caption, UINT type,
                   const ButtonLabels& labels) {
    int result = 0;
    RunOnGuiThread([&] {
        QMessageBox box(parent);
        BuildMessageBox(box, text, caption, type, labels);
        box.exec();
        result = MessageBoxResult(box, type);
    });
    return result;
}

} // namespace qtplatform
