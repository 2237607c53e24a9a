// The Qt views of the tool dialogs (see ToolDialogViews.h).
#include "tessaro/qtview/ToolDialogViews.h"
#include "tessaro/qtview/QtText.h"

#include "tessaro/qtview/ControlText.h"

#include "qtplatform/GuiThread.h"
#include "tessaro/core/App.h"
#include "tessaro/core/controls/HexadecimalEdit.h"
#include "tessaro/qtview/SplashView.h"
#include "tessaro/resources/Pictures.h"
#include "tessaro/settings/AboutDlg.h"
#include "tessaro/settings/CheckOptViewer.h"
#include "tessaro/settings/ExtraFunction.h"
#include "tessaro/settings/HideFunction.h"
#include "tessaro/settings/ModifyParamDlg.h"
#include "tessaro/settings/SimplyLCMDlg.h"
#include "tessaro/settings/ToolDialogs.h"
#include "ui_AboutDialog.h"
#include "ui_CheckOptViewerDialog.h"
#include "ui_ExtraFunctionDialog.h"
#include "ui_HideFunctionDialog.h"
#include "ui_ModifyICParamDialog.h"
#include "ui_ModifyVddDialog.h"
#include "ui_SimplyLcmDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>

namespace qtview {

namespace {

// The access-code edit masks with "?", whatever the style's own character is.
class QuestionMarkStyle final : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        if (hint == SH_LineEdit_PasswordCharacter) {
            // The value is the character code of the mask that the line edit draws in password
            // mode.
            return '?';
        }
        // Every other hint is left to the wrapped style.
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

} // namespace

// ---- the common part ------------------------------------------------------------------

ToolDialogView::ToolDialogView(QWidget* parent) : QDialog(parent) {}

ToolDialogView::~ToolDialogView() = default;

// Builds the id-to-control map: a control named "idc_<n>" is stored under n (for example
// "idc_1003" under 1003), and any other label, group box or button gets the next id from
// kFirstStaticId, in findChildren order. A name whose suffix is not a number gives id 0, and a
// repeated id keeps the last control found.
void ToolDialogView::Collect(const CTessaroApp& app) {
    int nextStatic = kFirstStaticId;
    for (QWidget* child : findChildren<QWidget*>()) {
        const QString name = child->objectName();
        if (name.startsWith("idc_")) {
            m_controls[name.mid(4).toInt()] = child;
        } else if (qobject_cast<QLabel*>(child) || qobject_cast<QGroupBox*>(child) ||
                   qobject_cast<QAbstractButton*>(child)) {
            m_controls[nextStatic++] = child;
        }
    }
    // Default wiring for OK and Cancel; a view that registers its own OK handler later replaces
    // this one through OnClicked's disconnect.
    OnClicked(IDOK, [this] { accept(); });
    OnClicked(IDCANCEL, [this] { reject(); });
    // Called last, once every control is mapped and OK and Cancel are wired.
    app.SetUILang(this);
}

void ToolDialogView::OnClicked(int id, std::function<void()> fn) {
    if (auto* button = Item<QPushButton>(id)) {
        // Removes every connection from the button to this dialog, so a second OnClicked for the
        // same id replaces the earlier handler instead of adding to it.
        button->disconnect(this);
        connect(button, &QPushButton::clicked, this, [fn = std::move(fn)] { fn(); });
    }
}

QWidget* ToolDialogView::Control(int id) const {
    // Null for an id that was never mapped; the text helpers below pass that null on unchanged.
    const auto it = m_controls.find(id);
    return it != m_controls.end() ? it->second : nullptr;
}

bool ToolDialogView::IsChecked(int id) const {
    // An unmapped id, or one whose control is not a button, reads as unchecked.
    const auto* button = Item<QAbstractButton>(id);
    return button != nullptr && button->isChecked();
}

std::string ToolDialogView::GetWindowText() const {
    return windowTitle().toStdString();
}

void ToolDialogView::SetWindowText(const std::string& text) {
    setWindowTitle(Q(text));
}

std::vector<tessaro::UiControl> ToolDialogView::GetChildControls() const {
    std::vector<tessaro::UiControl> out;
    for (const auto& [id, widget] : m_controls) {
        tessaro::ControlKind kind = tessaro::ControlKind::Other;
        if (qobject_cast<QAbstractButton*>(widget)) {
            kind = tessaro::ControlKind::Button;
        } else if (qobject_cast<QGroupBox*>(widget)) {
            kind = tessaro::ControlKind::GroupBox;
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            // A label that shows a value (object name idc_...) holds data, not a caption.
            kind = id >= kFirstStaticId || !label->text().isEmpty() ? tessaro::ControlKind::Label
                                                                    : tessaro::ControlKind::Other;
        } else if (qobject_cast<QLineEdit*>(widget)) {
            kind = tessaro::ControlKind::Edit;
        }
        out.push_back({id, kind});
    }
    return out;
}

std::string ToolDialogView::GetDlgItemText(int id) const {
    return ControlText(Control(id));
}

void ToolDialogView::SetDlgItemText(int id, const std::string& text) {
    SetControlText(Control(id), text);
}

void ToolDialogView::CheckDlgButton(int id, int checked) {
    if (auto* b = Item<QAbstractButton>(id)) {
        // Any nonzero value checks the button.
        b->setChecked(checked != 0);
    }
}

void ToolDialogView::EnableDlgItem(int id, bool enable) {
    if (QWidget* w = Control(id)) {
        w->setEnabled(enable);
    }
}

void ToolDialogView::ShowDlgItem(int id, bool show) {
    if (QWidget* w = Control(id)) {
        w->setVisible(show);
    }
}

// ---- Internal Functions -----------------------------------------------------------

HideFunctionView::HideFunctionView(CHideFunction& dialog, const CTessaroApp& app, QWidget* parent)
    : ToolDialogView(parent), m_dlg(dialog), m_ui(std::make_unique<Ui::HideFunctionDialog>()) {
    m_ui->setupUi(this);
    Collect(app);
    // Each pair is two radio buttons for one int member, reached through a member pointer: 0
    // checks the first and 1 checks the second, while any other value leaves both unchecked.
    for (const CHideFunction::RadioPair& pair : CHideFunction::kRadioPairs) {
        const int value = dialog.*pair.member;
        CheckDlgButton(pair.first, value == 0);
        CheckDlgButton(pair.second, value == 1);
        EnableDlgItem(pair.first, dialog.IsInitiallyEnabled(pair.first));
        EnableDlgItem(pair.second, dialog.IsInitiallyEnabled(pair.second));
    }
    for (int id : {CHideFunction::IDC_BTN_IMPORT_HEX, CHideFunction::IDC_BTN_SAVE_HEX}) {
        EnableDlgItem(id, dialog.IsInitiallyEnabled(id));
    }
    // The mode converts to the int argument, so any nonzero value checks the box.
    CheckDlgButton(CHideFunction::IDC_CHK_K770, dialog.m_bK770Mode);

    auto* password = Item<QLineEdit>(CHideFunction::IDC_EDIT_PASSWORD);
    // The style is parented to the edit so that it is deleted with it, because setStyle does not
    // take ownership of a style.
    auto* style = new QuestionMarkStyle;
    style->setParent(password);
    password->setStyle(style);
    connect(password, &QLineEdit::textChanged, this, [this, password](const QString& text) {
        // An empty result leaves the echo mode as it is; true masks the text with "?", and false
        // shows it plainly.
        if (const auto mask = m_dlg.OnUpdateEditPassword(text.toStdString())) {
            password->setEchoMode(*mask ? QLineEdit::Password : QLineEdit::Normal);
        }
    });
    auto* k770 = Item<QCheckBox>(CHideFunction::IDC_CHK_K770);
    // Uses clicked rather than toggled, so only the user's clicks reach the model; the
    // setChecked(false) below does not emit clicked, so it cannot re-enter this handler.
    connect(k770, &QCheckBox::clicked, this, [this, k770, password](bool checked) {
        if (!m_dlg.OnChkK770Mode(checked, password->text().toStdString())) {
            k770->setChecked(false);
        }
    });

    // Each of these four buttons makes its request and then always closes the dialog, storing the
    // radio choices first.
    for (int id : {CHideFunction::IDC_BTN_EXAMINE_INI, CHideFunction::IDC_BTN_CMD_MODE,
                   CHideFunction::IDC_BTN_MODIFY_IC_PARAM, CHideFunction::IDC_BTN_MODIFY_VDD}) {
        OnClicked(id, [this, id] {
            m_dlg.OnRequestButton(id);
            TakeValuesAndAccept();
        });
    }
    // Importing or saving closes the dialog only when the model reports success; otherwise it
    // stays open.
    OnClicked(CHideFunction::IDC_BTN_IMPORT_HEX, [this] {
        if (m_dlg.OnImportHex()) {
            TakeValuesAndAccept();
        }
    });
    OnClicked(CHideFunction::IDC_BTN_SAVE_HEX, [this] {
        if (m_dlg.OnSaveHex()) {
            TakeValuesAndAccept();
        }
    });
    // Replaces the default accept, so OK also stores the radio choices.
    OnClicked(IDOK, [this] { TakeValuesAndAccept(); });
}

HideFunctionView::~HideFunctionView() = default;

void HideFunctionView::TakeValuesAndAccept() {
    for (const CHideFunction::RadioPair& pair : CHideFunction::kRadioPairs) {
        // When neither button of a pair is checked, the member keeps its earlier value.
        if (IsChecked(pair.first)) {
            m_dlg.*pair.member = 0;
        } else if (IsChecked(pair.second)) {
            m_dlg.*pair.member = 1;
        }
    }
    m_dlg.m_bK770Mode = IsChecked(CHideFunction::IDC_CHK_K770) ? 1 : 0;
    accept();
}

// ---- Modify IC Parameter ------------------------------------------------------------

ModifyICParamView::ModifyICParamView(CModifyICParamDlg& dialog, const CTessaroApp& app, QWidget* parent)
    : ToolDialogView(parent), m_dlg(dialog), m_ui(std::make_unique<Ui::ModifyICParamDialog>()) {
    m_ui->setupUi(this);
    Collect(app);
    // Each edit gets its starting text and enabling from the model; the IC kind below only
    // receives text.
    for (int id : {CModifyICParamDlg::IDC_WRITE_PULSE, CModifyICParamDlg::IDC_WRITE_WAIT_COUNT,
                   CModifyICParamDlg::IDC_VOICE_WRITE_WAIT, CModifyICParamDlg::IDC_ERASE_WAIT}) {
        SetDlgItemText(id, dialog.InitialText(id));
        EnableDlgItem(id, dialog.IsEditEnabled(id));
    }
    SetDlgItemText(CModifyICParamDlg::IDC_IC_KIND, dialog.InitialText(CModifyICParamDlg::IDC_IC_KIND));
    OnClicked(IDOK, [this] {
        // The struct is filled by position, so the order of these four reads must match the order
        // of the Edits fields.
        const CModifyICParamDlg::Edits edits{
            GetDlgItemText(CModifyICParamDlg::IDC_WRITE_PULSE),
            GetDlgItemText(CModifyICParamDlg::IDC_WRITE_WAIT_COUNT),
            GetDlgItemText(CModifyICParamDlg::IDC_VOICE_WRITE_WAIT),
            GetDlgItemText(CModifyICParamDlg::IDC_ERASE_WAIT),
        };
        // When OnOK refuses the input, the dialog stays open with the entered text intact.
        if (m_dlg.OnOK(edits)) {
            accept();
        }
    });
}

ModifyICParamView::~ModifyICParamView() = default;

// ---- Modify Voltage ---------------------------------------------------------------------

ModifyVddView::ModifyVddView(CModifyVDDDlg& dialog, const CTessaroApp& app, QWidget* parent)
    : ToolDialogView(parent), m_dlg(dialog), m_ui(std::make_unique<Ui::ModifyVddDialog>()) {
    m_ui->setupUi(this);
    Collect(app);
    // Walks a contiguous id range; an id that yields no hexadecimal edit is skipped.
    for (int id = CModifyVDDDlg::IDC_PROGRAM_VDD_INT; id <= CModifyVDDDlg::IDC_TRIM_DEC; ++id) {
        auto* edit = Item<tessaro::CHexadecimalEdit>(id);
        if (edit == nullptr) {
            continue;
        }
        const int limit = CModifyVDDDlg::MaxChars(id);
        // A limit of zero or less means no limit on characters.
        edit->SetMaxChar(limit > 0 ? static_cast<std::uint32_t>(limit) : tessaro::kNoCharLimit);
        edit->setText(Q(dialog.InitialText(id)));
        edit->setEnabled(dialog.IsEditEnabled(id));
    }
    OnClicked(IDOK, [this] {
        const auto text = [this](int id) { return GetDlgItemText(id); };
        // Filled by position: each integer/decimal pair must stay in the order of the Edits
        // fields.
        const CModifyVDDDlg::Edits edits{
            text(CModifyVDDDlg::IDC_PROGRAM_VDD_INT), text(CModifyVDDDlg::IDC_PROGRAM_VDD_DEC),
            text(CModifyVDDDlg::IDC_PROGRAM_VPP_INT), text(CModifyVDDDlg::IDC_PROGRAM_VPP_DEC),
            text(CModifyVDDDlg::IDC_VERIFY_VDD_INT),  text(CModifyVDDDlg::IDC_VERIFY_VDD_DEC),
            text(CModifyVDDDlg::IDC_VERIFY_VPP_INT),  text(CModifyVDDDlg::IDC_VERIFY_VPP_DEC),
            text(CModifyVDDDlg::IDC_TRIM_INT),        text(CModifyVDDDlg::IDC_TRIM_DEC),
        };
        if (m_dlg.OnOK(edits)) {
            accept();
        }
    });
}

ModifyVddView::~ModifyVddView() = default;

// ---- About ------------------------------------------------------------------------------

AboutView::AboutView(About& dialog, const CTessaroApp& app, QWidget* parent)
    : ToolDialogView(parent), m_ui(std::make_unique<Ui::AboutDialog>()) {
    m_ui->setupUi(this);
    Collect(app);
    SetWindowText(dialog.Title());
    SetDlgItemText(About::IDC_DRIVER_VERSION, dialog.DriverText());
    SetDlgItemText(About::IDC_FW_VERSION, dialog.FirmwareText());
    SetDlgItemText(About::IDC_WRITER_ID, dialog.WriterIdText());
    // The logo comes from the bitmap resources rather than from the form.
    m_ui->aboutLogo->setPixmap(QPixmap::fromImage(tessaro::LoadBitmapResource(tessaro::IDB_LOGO)));
    QFont name = m_ui->productName->font();
    // The product name is drawn six points larger than the form's font, and bold.
    name.setPointSize(name.pointSize() + 6);
    name.setBold(true);
    m_ui->productName->setFont(name);
    // The form's own text is kept when the application has no name.
    if (!app.m_strAPName.empty()) {
        m_ui->productName->setText(Q(app.m_strAPName));
    }
}

AboutView::~AboutView() = default;

// ---- Varrowe locator ----------------------------------------------------------------------

CheckOptViewerView::CheckOptViewerView(CCheckOptViewer& dialog, const CTessaroApp& app, QWidget* parent)
    : ToolDialogView(parent), m_dlg(dialog), m_ui(std::make_unique<Ui::CheckOptViewerDialog>()) {
    m_ui->setupUi(this);
    Collect(app);
    // The folder edit is disabled, so the folder changes only through the path button.
    EnableDlgItem(CCheckOptViewer::IDC_FOLDER, false);
    EnableDlgItem(CCheckOptViewer::IDC_BTN_PATH, true);
    SetDlgItemText(CCheckOptViewer::IDC_FOLDER, dialog.m_strFolder);
    OnClicked(CCheckOptViewer::IDC_BTN_PATH, [this] {
        if (m_dlg.OnBtnPath()) {
            SetDlgItemText(CCheckOptViewer::IDC_FOLDER, m_dlg.m_strFolder);
        }
    });
    OnClicked(IDOK, [this] {
        // The folder is read back before OnOk, so the model sees what the edit shows; the dialog
        // closes whatever OnOk does.
        m_dlg.m_strFolder = GetDlgItemText(CCheckOptViewer::IDC_FOLDER);
        m_dlg.OnOk();
        accept();
    });
}

CheckOptViewerView::~CheckOptViewerView() = default;

// ---- TRIM IC switch -------------------------------------------------------------------------

ExtraFunctionView::ExtraFunctionView(CExtraFunction& dialog, const CTessaroApp& app, QWidget* parent)
    : ToolDialogView(parent), m_dlg(dialog), m_ui(std::make_unique<Ui::ExtraFunctionDialog>()) {
    m_ui->setupUi(this);
    Collect(app);
    SetWindowText(dialog.Title());
    // Same mapping as the radio pairs: 0 checks Yes, 1 checks No.
    CheckDlgButton(CExtraFunction::IDC_RADIO_YES, dialog.m_bTrimIC == 0);
    CheckDlgButton(CExtraFunction::IDC_RADIO_NO, dialog.m_bTrimIC == 1);
    OnClicked(IDOK, [this] {
        // With neither option checked, m_bTrimIC keeps its value.
        if (IsChecked(CExtraFunction::IDC_RADIO_YES)) {
            m_dlg.m_bTrimIC = 0;
        } else if (IsChecked(CExtraFunction::IDC_RADIO_NO)) {
            m_dlg.m_bTrimIC = 1;
        }
        accept();
    });
}

ExtraFunctionView::~ExtraFunctionView() = default;

// ---- simple LCD setting -------------------------------------------------------------------------

namespace {

// The writer's LCD in the preview: its large font, text set in from the frame.
constexpr int kPreviewMargin = 5;
QFont PreviewFont() {
    QFont font("Arial");
    font.setPointSize(15);
    return font;
}

} // namespace

SimplyLcmView::SimplyLcmView(CSimplyLCMDlg& dialog, const CTessaroApp& app, QWidget* parent)
    : ToolDialogView(parent), m_dlg(dialog), m_ui(std::make_unique<Ui::SimplyLcmDialog>()) {
    m_ui->setupUi(this);
    Collect(app);
    // The model is initialised before any of its members are read into the controls.
    dialog.OnInitDialog();
    for (const CSimplyLCMDlg::Choice& choice : CSimplyLCMDlg::kChoices) {
        // The initial checks are set before the toggled handlers are connected, so they neither
        // write back to the model nor redraw.
        CheckDlgButton(choice.yesId, dialog.*choice.member == 0);
        CheckDlgButton(choice.noId, dialog.*choice.member == 1);
        for (int id : {choice.yesId, choice.noId}) {
            // toggled fires for the button turning off and for the one turning on; only the one
            // turning on writes, so each change writes the member once.
            connect(Item<QRadioButton>(id), &QRadioButton::toggled, this, [this, choice, id](bool on) {
                if (on) {
                    m_dlg.*choice.member = id == choice.yesId ? 0 : 1;
                    DrawPreview();
                }
            });
        }
    }
    auto* name = Item<QLineEdit>(CSimplyLCMDlg::IDC_PRODUCT_NAME);
    name->setMaxLength(static_cast<int>(CSimplyLCMDlg::kMaxProductName));
    // The text is set before textChanged is connected, so filling the edit does not call
    // OnChangeProductname.
    name->setText(Q(dialog.m_strProductName));
    connect(name, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_dlg.OnChangeProductname(text.toStdString());
        DrawPreview();
    });
    // Tall enough for the logo and every line the preview can hold: none is cut off.
    const int logo = tessaro::LoadBitmapResource(CSimplyLCMDlg::kLogoBitmap).height();
    const int lines = CSimplyLCMDlg::kPreviewLines * QFontMetrics(PreviewFont()).height();
    // Height is the logo plus one margin, every preview line and a second margin; for example, a
    // 32-pixel logo, 4 lines and a 23-pixel font give 32 + 5 + 92 + 5 = 134.
    Control(CSimplyLCMDlg::IDC_PREVIEW)->setMinimumHeight(logo + kPreviewMargin + lines + kPreviewMargin);
    // The view paints the preview area itself through its event filter.
    Control(CSimplyLCMDlg::IDC_PREVIEW)->installEventFilter(this);
    OnClicked(IDOK, [this] {
        m_dlg.OnOK();
        accept();
    });
}

SimplyLcmView::~SimplyLcmView() = default;

void SimplyLcmView::DrawPreview() {
    // Only schedules a repaint; the actual drawing happens in eventFilter when the paint event
    // arrives.
    Control(CSimplyLCMDlg::IDC_PREVIEW)->update();
}

bool SimplyLcmView::eventFilter(QObject* watched, QEvent* event) {
    QWidget* area = Control(CSimplyLCMDlg::IDC_PREVIEW);
    if (watched != area || event->type() != QEvent::Paint) {
        // Other widgets and other events are handled as usual.
        return ToolDialogView::eventFilter(watched, event);
    }
    // Drawn off screen on white, then copied at once.
    QPixmap canvas(area->size());
    canvas.fill(Qt::white);
    {
        QPainter p(&canvas);
        const CSimplyLCMDlg::Preview preview = m_dlg.DrawPreview();
        int top = 0;
        if (preview.logo) {
            const QImage logo = tessaro::LoadBitmapResource(CSimplyLCMDlg::kLogoBitmap);
            // The logo sits at the top left, and the text starts below it.
            p.drawImage(0, 0, logo);
            top = logo.height();
        }
        const QFont font = PreviewFont();
        p.setFont(font);
        const QFontMetrics metrics(font);
        const int lineHeight = metrics.height();
        const int left = kPreviewMargin;
        const int y0 = top + kPreviewMargin;
        int x = left;
        for (const CSimplyLCMDlg::Piece& piece : preview.pieces) {
            p.setPen(QColor::fromRgb(piece.rgb));
            const QString text = Q(piece.text);
            if (piece.wrap) {
                // A wrapping piece is drawn in a box two lines high, starting at the first line;
                // its line number and the running x are ignored.
                p.drawText(QRect(left, y0, area->width() - 2 * left, 2 * lineHeight), Qt::TextWordWrap, text);
                continue;
            }
            x = piece.follows ? x : left;
            p.drawText(QPoint(x, y0 + piece.line * lineHeight + metrics.ascent()), text);
            x += metrics.horizontalAdvance(text);
        }
    }
    // Returning true keeps the area's own paint handling from drawing over the copied canvas.
    QPainter(area).drawPixmap(0, 0, canvas);
    return true;
}

// ---- the dialog interface ------------------------------------------------------------------

QString QtFileFilter(const std::string& filter) {
    // "Name (*.x;*.y)|*.x;*.y|Other|*.z||": the names, one per line for Qt. The pattern
    // part is what filters, as on the system the texts come from; Qt reads only the
    // parenthesised part of a name and needs its patterns apart by blanks.
    QStringList parts = Q(filter).split('|');
    QStringList out;
    // Reads name/pattern pairs and stops at the first empty name, the "||" end. For example, "Hex
    // (*.hex;*.bin)|*.hex;*.bin|All|*.*||" gives "Hex (*.hex *.bin);;All (*.*)". A trailing name
    // without a pattern part is ignored.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty()) {
            break;
        }
        const QString patterns = parts[i + 1].split(';', Qt::SkipEmptyParts).join(' ');
        const qsizetype open = parts[i].lastIndexOf('(');
        const QString name = (open >= 0 ? parts[i].left(open) : parts[i]).trimmed();
        // A pair without a name becomes just its patterns in parentheses.
        out << (name.isEmpty() ? "(" + patterns + ")" : name + " (" + patterns + ")");
    }
    return out.join(";;");
}

void ApplyFileFilter(QFileDialog& dialog, const std::string& filter) {
    // Qt's own chooser matches the patterns whatever the case of the names (the
    // shipped sample is upper case) unless QDir::CaseSensitive is asked for.
    dialog.setNameFilter(QtFileFilter(filter));
}

namespace {

template <class View, class Dialog> int RunView(CTessaroApp& app, Dialog& dialog) {
    // The view's parent is whichever window is active, so it can be null when no window is active.
    View view(dialog, app, QApplication::activeWindow());
    // Any result other than Accepted, including closing the window, is reported as IDCANCEL.
    return view.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

} // namespace

void InstallToolDialogViews(CTessaroApp& app) {
    tessaro::ToolDialogHandlers handlers;
    handlers.hideFunction = [&app](CHideFunction& d) { return RunView<HideFunctionView>(app, d); };
    handlers.modifyICParam = [&app](CModifyICParamDlg& d) {
        // When the model's initialisation fails, the view is never shown and the caller gets
        // IDCANCEL.
        return d.OnInitDialog() ? RunView<ModifyICParamView>(app, d) : IDCANCEL;
    };
    handlers.modifyVdd = [&app](CModifyVDDDlg& d) {
        return d.OnInitDialog() ? RunView<ModifyVddView>(app, d) : IDCANCEL;
    };
    handlers.about = [&app](About& d) { return RunView<AboutView>(app, d); };
    handlers.checkOptViewer = [&app](CCheckOptViewer& d) { return RunView<CheckOptViewerView>(app, d); };
    handlers.extraFunction = [&app](CExtraFunction& d) { return RunView<ExtraFunctionView>(app, d); };
    handlers.simplyLcm = [&app](CSimplyLCMDlg& d) { return RunView<SimplyLcmView>(app, d); };
    handlers.fileDialog = [&app](const tessaro::FileDialogRequest& request) -> std::optional<std::string> {
        // The request's title is looked up through the application's local strings before it is
        // shown.
        QFileDialog dialog(QApplication::activeWindow(), Q(app.LoadLocalString(request.title)));
        ApplyFileFilter(dialog, request.filter);
        dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        // Saving, or opening a file that need not exist, allows any name; otherwise only an
        // existing file can be chosen.
        dialog.setFileMode(request.save || !request.mustExist ? QFileDialog::AnyFile
                                                              : QFileDialog::ExistingFile);
        // A default extension given as "*.hex" becomes the suffix "hex"; an empty result sets no
        // suffix.
        const QString ext = Q(request.defaultExt).remove("*.");
        if (!ext.isEmpty()) {
            dialog.setDefaultSuffix(ext);
        }
        // Cancelling, or accepting with no selection, gives no result; otherwise only the first
        // selected file is returned.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            return std::nullopt;
        }
        return dialog.selectedFiles().front().toStdString();
    };
    handlers.folderDialog = [](const std::string& title) -> std::optional<std::string> {
        const QString folder = QFileDialog::getExistingDirectory(QApplication::activeWindow(), Q(title));
        // An empty path is what the chooser returns on Cancel.
        if (folder.isEmpty()) {
            return std::nullopt;
        }
        return folder.toStdString();
    };
    // A command from the console or a worker may open any of them.
    auto onGuiThread = [](auto& seam) { seam = qtplatform::OnGuiThread(std::move(seam)); };
    onGuiThread(handlers.hideFunction);
    onGuiThread(handlers.modifyICParam);
    onGuiThread(handlers.modifyVdd);
    onGuiThread(handlers.about);
    onGuiThread(handlers.checkOptViewer);
    onGuiThread(handlers.extraFunction);
    onGuiThread(handlers.simplyLcm);
    onGuiThread(handlers.fileDialog);
    onGuiThread(handlers.folderDialog);
    // The handlers are handed over only after all of them have been wrapped.
    tessaro::SetToolDialogHandlers(std::move(handlers));
    // The splash view is installed here together with the dialog handlers.
    InstallSplashView();
}

} // namespace qtview
