/*
 * Shows a package-selection dialog as a Qt view over a selpack::SelectPackModel. Each user change
 * (connection, package row, DIP box) goes to the model, and then Refresh rebuilds every control
 * from the model's state: the rows, the trim position, the picture and the window width. Open must
 * run before exec so that the model's opening rules and the first Refresh happen.
 * InstallPackageDialog puts a handler into the writer dialog seam. That handler builds the model
 * from the main window's body info, runs the dialog on the GUI thread and copies the choices back
 * into the download's state. ScopedPackageDialog puts the previous handlers back when it ends.
 */
#include "tessaro/qtview/SelectPackDlg.h"

#include "common/GlobalInfo.h"
#include "qtplatform/GuiThread.h"
#include "tessaro/core/BodyInfo.h"
#include "tessaro/mainwindow/MainUI.h"
#include "tessaro/mainwindow/WriterDialogs.h"
#include "tessaro/qtview/PackagePicture.h"
#include "tessaro/resources/StringTable.h"
#include "tessaro/settings/ShellOpen.h"
#include "ui_SelectPack.h"
#include "writer/protocol/WriterModels.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <filesystem>

namespace qtview {

namespace {
constexpr int kPrompt = 1008;
constexpr int kConnection = 1318;
constexpr int kDIP = 1459;
constexpr int kFrame = 1455;
constexpr int kPicture = 1456;
constexpr int kTrimBox = 1495;
constexpr int kTrimLabel = 1496;
constexpr int kPackList = 1512;
} // namespace

CSelectPackView::CSelectPackView(QWidget* parent, DialogServices services, selpack::SelectPackModel model,
                                 PackageDialogServices package)
    : CDialogView(parent, std::move(services)), m_ui(std::make_unique<Ui::SelectPack>()),
      m_model(std::move(model)), m_package(std::move(package)) {
    m_ui->setupUi(this);
    BindControls();
    TranslateDialog();
    // The form's own width is kept as the wide layout's width before any narrowing happens.
    m_largeWidth = width();
    // Narrowed for a package without a picture, the window still has room for its
    // whole title beside the title bar's icon and buttons.
    constexpr int kTitleBarRoom = 120;
    // The narrow width cuts the window at the frame's left edge unless the title needs more, e.g.
    // a frame at x=300 and a title 150 pixels wide give max(300, 270) = 300.
    m_smallWidth =
        std::max(Control(kFrame)->x(), fontMetrics().horizontalAdvance(windowTitle()) + kTitleBarRoom);
    // The trim rows' original tops are kept so that Refresh always offsets from them; moving from
    // the current position would add the shift again on each refresh.
    m_trimLabelTop = Control(kTrimLabel)->y();
    m_trimBoxTop = Control(kTrimBox)->y();
    Control(kPicture)->installEventFilter(this);
    // activated fires only on a user choice, not on the clear and setCurrentIndex in Refresh, so
    // this handler needs no m_refreshing guard.
    connect(Ctl<QComboBox>(kConnection), &QComboBox::activated, this, [this](int row) {
        m_model.SelectConnection(row);
        Refresh();
    });
    connect(Ctl<QListWidget>(kPackList), &QListWidget::currentRowChanged, this, [this](int row) {
        // Refresh's clear, addItem and setCurrentRow emit currentRowChanged; without this guard
        // those rows would go back into the model as if the user had chosen them.
        if (m_refreshing)
            return;
        m_model.SelectPackage(row);
        Refresh();
    });
    connect(Ctl<QCheckBox>(kDIP), &QCheckBox::clicked, this,
            [this](bool on) { m_model.SetConvertToDIP(on); });
    connect(Ctl<QPushButton>(IDC_OK), &QPushButton::clicked, this, &CSelectPackView::accept);
    connect(Ctl<QPushButton>(IDC_CANCEL), &QPushButton::clicked, this, &CSelectPackView::reject);
}

CSelectPackView::~CSelectPackView() = default;

void CSelectPackView::Open() {
    m_model.Open();
    // The prompt box is set only here; Refresh enables it but never re-checks it, so the user's
    // tick stays until accept reads it.
    CheckDlgButton(kPrompt, m_model.m_bPrompt);
    Refresh();
}

void CSelectPackView::Refresh() {
    m_refreshing = true;
    auto* conn = Ctl<QComboBox>(kConnection);
    conn->clear();
    // A non-zero text id adds a translated first row ahead of the connections, so connectionSel
    // indexes the combined list; rowSel does the same for the package list.
    if (m_model.connectionTextId != 0)
        conn->addItem(
            QString::fromStdString(T(std::string(tessaro::LoadStringResource(m_model.connectionTextId)))));
    for (const auto& c : m_model.connections)
        conn->addItem(QString::fromStdString(c));
    conn->setCurrentIndex(m_model.connectionSel);
    auto* list = Ctl<QListWidget>(kPackList);
    list->clear();
    if (m_model.listTextId != 0)
        list->addItem(
            QString::fromStdString(T(std::string(tessaro::LoadStringResource(m_model.listTextId)))));
    for (const auto& r : m_model.rows)
        list->addItem(QString::fromStdString(r));
    list->setCurrentRow(m_model.rowSel);
    EnableDlgItem(IDC_OK, m_model.okEnabled);
    EnableDlgItem(kPrompt, m_model.promptEnabled);
    ShowDlgItem(kDIP, m_model.dipVisible);
    CheckDlgButton(kDIP, m_model.dipChecked);
    ShowDlgItem(kTrimLabel, m_model.trimVisible);
    ShowDlgItem(kTrimBox, m_model.trimVisible);
    auto* trim = Ctl<QComboBox>(kTrimBox);
    trim->clear();
    for (const auto& t : m_model.trimRows)
        trim->addItem(QString::fromStdString(t));
    trim->setCurrentIndex(m_model.trimSel);
    // Without the DIP prompt the trim voltage takes its place.
    const int shift = m_model.trimMovedUp ? Control(kDIP)->y() - m_trimLabelTop : 0;
    // With the DIP box at y=80 and the label's original top at 110, shift is -30: the label moves
    // to 80 and the box moves up by the same 30, keeping their spacing; otherwise both return to
    // their original tops.
    Control(kTrimLabel)->move(Control(kTrimLabel)->x(), m_trimLabelTop + shift);
    Control(kTrimBox)->move(Control(kTrimBox)->x(), m_trimBoxTop + shift);
    // The picture is reloaded only when its name changes; an empty name leaves a null pixmap,
    // which paintEvent skips.
    if (m_model.picture != m_imageName) {
        m_imageName = m_model.picture;
        m_image = m_imageName.empty() ? QPixmap() : PackagePicture(m_imageName);
    }
    Control(kPicture)->setCursor(m_model.GuideClickable() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Narrowing and widening keep the window where it is.
    resize(m_model.wide ? m_largeWidth : m_smallWidth, height());
    ShowDlgItem(kFrame, m_model.wide);
    // Buttons are placed after the resize, since their position depends on the new width.
    PlaceButtons();
    update();
    m_refreshing = false;
}

void CSelectPackView::PlaceButtons() {
    QWidget* ok = Control(IDC_OK);
    QWidget* cancel = Control(IDC_CANCEL);
    // Only OK's size is passed, so Cancel is placed as if it were the same size.
    const auto b =
        selpack::SelectPackModel::PlaceButtons(width(), height(), ok->width(), ok->height(), m_model.wide);
    ok->move(b.okLeft, b.top);
    cancel->move(b.cancelLeft, b.top);
}

void CSelectPackView::paintEvent(QPaintEvent* event) {
    CDialogView::paintEvent(event);
    if (m_image.isNull())
        return;
    QPainter p(this);
    const QWidget* conn = Control(kConnection);
    // geometry().right() is the last pixel column, so +1 starts just past the connection box and
    // 15 more leaves a gap: a box at x=10 that is 200 wide has right() 209, and the picture starts
    // at 225, level with the box's top.
    p.drawPixmap(conn->geometry().right() + 1 + 15, conn->y(), m_image);
}

bool CSelectPackView::eventFilter(QObject* watched, QEvent* event) {
    // A press on the picture is consumed whether or not a guide can open; all other events take
    // the base class's path.
    if (watched == Control(kPicture) && event->type() == QEvent::MouseButtonPress) {
        ClickPicture();
        return true;
    }
    return CDialogView::eventFilter(watched, event);
}

void CSelectPackView::ClickPicture() {
    if (!m_model.GuideClickable())
        return;
    const std::filesystem::path guide = std::filesystem::path(m_package.programFolder) / "Manual" /
                                        (std::string(selpack::kGuideName) + ".pdf");
    const bool exists = std::filesystem::exists(guide);
    int result = 0;
    // The shell is asked only when the file exists; without a shellOpen the result stays 0, and
    // GuideFailure judges it.
    if (exists)
        result = m_package.shellOpen ? m_package.shellOpen(guide.string()) : 0;
    // GuideFailure turns the outcome into translated text through TF; an empty string means no
    // warning is shown.
    const std::string failure =
        selpack::GuideFailure(exists, result, guide.string(), [this](const std::string& f) { return TF(f); });
    if (!failure.empty())
        Message(failure, T("Warning"), MB_OK | MB_ICONWARNING);
}

void CSelectPackView::accept() {
    m_model.m_bPrompt = IsDlgButtonChecked(kPrompt);
    m_model.m_bConvertToDIP = IsDlgButtonChecked(kDIP);
    // A hidden trim box gives an empty string; isVisibleTo checks against this dialog, so the test
    // holds even before the dialog is shown.
    const std::string trim = Control(kTrimBox)->isVisibleTo(this) ? GetDlgItemText(kTrimBox) : std::string{};
    const auto ok = m_model.OnOK(trim);
    // A refusal shows the translated error followed by the model's default text, then ends the
    // dialog as rejected instead of leaving it open.
    if (!ok.accepted) {
        Message(T(ok.error) + m_model.m_strDefault, T("Error"), MB_OK | MB_ICONERROR);
        QDialog::reject();
        return;
    }
    if (!ok.trimSetting.empty() && m_package.sendTrim)
        m_package.sendTrim(ok.trimSetting);
    QDialog::accept();
}

mainui::WriterDialogHandlers InstallPackageDialog(CMainUI& main, QWidget* parent, DialogServices services,
                                                  PackageDialogServices package) {
    // Defaults are filled before the lambda below copies package, so each dialog it builds has
    // both services.
    if (!package.shellOpen)
        package.shellOpen = &tessaro::ShellOpenDocument;
    if (!package.sendTrim) {
        package.sendTrim = [&main](const std::string& setting) {
            if (main.ModifyInfo != nullptr)
                main.ModifyInfo(setting, 0);
        };
    }
    auto handlers = mainui::GetWriterDialogHandlers();
    // Downloads ask from their worker thread; the dialog is built and run on the GUI thread.
    qtplatform::SetOnGuiThread(handlers.selectPackage, [&main, parent, services,
                                                        package](mainui::PackageDialogState& state) {
        // Without global info the writer type stays WRITER_NONE; without a body the package list,
        // trim text and program fields keep the input's defaults.
        _GLOBAL_INFO* g = main.m_pInfo;
        _stBODYINFO* body = g != nullptr ? g->pBody : nullptr;
        selpack::SelectPackInput in;
        in.nTrim3V = state.nTrimVDD;
        in.bShow3V = state.b3VSelectable;
        in.writerType = g != nullptr ? g->dwWriterType : writer::WRITER_NONE;
        if (body != nullptr) {
            const int ldo = body->bEnableLDO;
            // The LDO flag picks which pack list to show and is passed again when looking up each
            // name and DIP flag.
            in.packList = ldo ? &body->stLDOPackList : &body->stPackList;
            for (DWORD i = 0; i < in.packList->dwCount; ++i) {
                // Each list entry is a package index; a null index array maps every entry to index
                // 0.
                const DWORD row = in.packList->pdwPackList != nullptr ? in.packList->pdwPackList[i] : 0;
                in.packages.push_back({main.m_pBodyInfo->GetPackNameFromPackIdx(row, ldo),
                                       main.m_pBodyInfo->GetDIPFromPackIdx(row, ldo)});
            }
            // strnlen bounds the copy by the array's size, so an unterminated trim text stays
            // inside the buffer.
            in.trimVolt = std::string(body->szTrimVolt, strnlen(body->szTrimVolt, sizeof body->szTrimVolt));
            in.byProgramSet = body->byProgramSet;
            in.wProgramVDD = body->wProgramVDD;
        }
        selpack::SelectPackModel model(std::move(in));
        model.m_bPrompt = state.bPrompt;
        model.m_bConvertToDIP = state.bConvertToDIP;
        model.m_bSel3V = state.bSel3V;
        model.m_strDefault = state.strDefault;
        CSelectPackView dlg(parent, services, std::move(model), package);
        dlg.Open();
        // A cancel returns IDCANCEL and leaves the state and the trim values unchanged.
        if (dlg.exec() != QDialog::Accepted)
            return IDCANCEL;
        state.bPrompt = dlg.Model().m_bPrompt;
        state.bConvertToDIP = dlg.Model().m_bConvertToDIP;
        state.bSel3V = dlg.Model().m_bSel3V;
        main.m_nCurTrimVDD = main.m_nTrimVDD;
        return IDOK;
    });
    // The replaced handlers go back to the caller so they can be restored, as ScopedPackageDialog
    // does.
    return mainui::SetWriterDialogHandlers(std::move(handlers));
}

ScopedPackageDialog::ScopedPackageDialog(CMainUI& main, QWidget* parent, DialogServices services,
                                         PackageDialogServices package)
    : m_previous(InstallPackageDialog(main, parent, std::move(services), std::move(package))) {}

ScopedPackageDialog::~ScopedPackageDialog() {
    mainui::SetWriterDialogHandlers(std::move(m_previous));
}

} // namespace qtview
