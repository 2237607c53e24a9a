/*
 * A Qt dialog over identify::CIdentifyCodeModel: the three check boxes act as one choice, each
 * click goes to the model, and the view is then redrawn from the model's State. When the model
 * offers no password choices, the password rows are hidden and the dialog shrinks. While the model
 * counts down, OK stays disabled until Tick reports the end. OK is refused, with the model's
 * message, while Accept returns text.
 */
#include "tessaro/qtview/IdentifyCodeDlg.h"

#include "tessaro/core/controls/CharEdit.h"
#include "ui_IdentifyCode.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

namespace qtview {

using namespace identify;

CIdentifyCodeL::CIdentifyCodeL(QWidget* parent, DialogServices services)
    : CDialogView(parent, std::move(services)), m_ui(std::make_unique<Ui::IdentifyCode>()) {
    m_ui->setupUi(this);
    BindControls();
    for (int id : {IDC_ENABLE_ID, IDC_ENABLE_PASSWORD, IDC_DISABLE_PASSWORD})
        connect(Ctl<QCheckBox>(id), &QCheckBox::clicked, this, [this, id] { Click(id); });
    connect(Ctl<QCheckBox>(IDC_SHOW_PASSWORD), &QCheckBox::clicked, this, [this] { ApplyShowPassword(); });
    connect(Ctl<QPushButton>(IDC_OK), &QPushButton::clicked, this, &CIdentifyCodeL::accept);
    // A masked code shows one "*" per character.
    Ctl<QLineEdit>(IDC_CODE)->setStyleSheet("lineedit-password-character: 42;");
    // One tick per second; each tick is one step of the model's countdown in OnTimer.
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &CIdentifyCodeL::OnTimer);
}

CIdentifyCodeL::~CIdentifyCodeL() = default;

void CIdentifyCodeL::Open(bool startTimer) {
    TranslateDialog();
    SetWindowText(T("Identification Code"));
    m_model.Open();
    auto* code = Ctl<tessaro::CCharEdit>(IDC_CODE);
    code->setAttribute(Qt::WA_InputMethodEnabled, false);
    code->setMaxLength(kMaxCode);
    if (m_model.PasswordChoices()) {
        m_ctlTip.Create(this);
        m_ctlTip.AddTool(Control(IDC_ENABLE_PASSWORD), QString::fromStdString(T(kTipEnablePassword)));
        m_ctlTip.AddTool(Control(IDC_DISABLE_PASSWORD), QString::fromStdString(T(kTipDisablePassword)));
    } else {
        for (int id : {IDC_ENABLE_PASSWORD, IDC_DISABLE_PASSWORD, IDC_SHOW_PASSWORD})
            ShowDlgItem(id, false);
        // The code box and its label move up to the bottom edge of box 1009.
        const QRect anchor = Control(IDC_ENABLE_PASSWORD)->geometry();
        QWidget* label = Control(IDC_CODE_LABEL);
        // rise is the gap from the bottom of the enable-password box down to the code box: with
        // that box at y 60, 20 high, and the code at y 120, rise is 40.
        const int rise = code->y() - (anchor.y() + anchor.height());
        code->move(anchor.left(), anchor.y() + anchor.height());
        label->move(label->x(), anchor.y() + anchor.height());
        // OK follows, over the room of the hidden rows, and the dialog shrinks with it.
        QWidget* ok = Control(IDC_OK);
        QWidget* show = Control(IDC_SHOW_PASSWORD);
        // drop adds the gap between the show-password row and OK: with OK at 200 and the show box
        // at 170, drop is 70, so OK moves to 130 and the dialog loses 70 pixels.
        const int drop = rise + (ok->y() - show->y());
        ok->move(ok->x(), ok->y() - drop);
        resize(width(), height() - drop);
    }
    // ApplyShowPassword comes after ShowState because the echo mode follows the show box that
    // ShowState has just set.
    ShowState();
    ApplyShowPassword();
    if (m_model.StartCountdown()) {
        EnableDlgItem(IDC_OK, false);
        if (startTimer)
            m_timer.start();
    }
}

int CIdentifyCodeL::exec() {
    Open();
    return QDialog::exec();
}

void CIdentifyCodeL::ShowState() {
    const IdentifyView v = m_model.State();
    const struct {
        int id;
        bool checked;
    } boxes[] = {{IDC_ENABLE_ID, v.enableId},
                 {IDC_ENABLE_PASSWORD, v.enablePassword},
                 {IDC_DISABLE_PASSWORD, v.disablePassword}};
    for (const auto& b : boxes) {
        // Inside Click, the box just clicked keeps the state the user gave it; outside Click
        // m_nCurrentID is back at 0.
        if (b.id != m_nCurrentID)
            CheckDlgButton(b.id, b.checked);
    }
    auto* code = Ctl<tessaro::CCharEdit>(IDC_CODE);
    code->setEnabled(v.codeEnabled);
    code->setText(QString::fromStdString(v.code));
    if (m_model.PasswordChoices())
        ShowDlgItem(IDC_SHOW_PASSWORD, v.showPasswordVisible);
    CheckDlgButton(IDC_SHOW_PASSWORD, v.showPasswordChecked);
}

void CIdentifyCodeL::ApplyShowPassword() {
    Ctl<QLineEdit>(IDC_CODE)->setEchoMode(IsDlgButtonChecked(IDC_SHOW_PASSWORD) ? QLineEdit::Normal
                                                                                : QLineEdit::Password);
}

void CIdentifyCodeL::Click(int id) {
    m_nCurrentID = id;
    for (int other : {IDC_ENABLE_ID, IDC_ENABLE_PASSWORD, IDC_DISABLE_PASSWORD})
        if (other != id)
            CheckDlgButton(other, 0);
    // Unticking the other two first keeps at most one of the three checked; the model hears only
    // the clicked box and its new state.
    m_model.Click(id, IsDlgButtonChecked(id) != 0);
    ShowState();
    ApplyShowPassword();
    m_nCurrentID = 0;
}

void CIdentifyCodeL::OnTimer() {
    if (!m_model.Tick()) {
        m_timer.stop();
        EnableDlgItem(IDC_OK, true);
    }
    // Only the plain "OK" caption goes through translation; any other caption from the model is
    // shown as it stands.
    SetDlgItemText(IDC_OK, m_model.OkCaption() == "OK" ? T("OK") : m_model.OkCaption());
}

void CIdentifyCodeL::accept() {
    // A non-empty message means the model refused the code: the message is shown and the dialog
    // stays open.
    const std::string message = m_model.Accept(GetDlgItemText(IDC_CODE));
    if (!message.empty()) {
        Message(T(message), "", MB_OK);
        return;
    }
    QDialog::accept();
}

} // namespace qtview
