/*
 * A Qt dialog that edits a copy of the main window's memory image. TabList decides which areas get
 * a tab, and choosing a tab runs SelectTab and then SetupEditor. SetupEditor takes the layout,
 * warning and lock ranges from codeedit::SetupFor and points the shared hex editor at the copy's
 * vector for that area. RunCodeEdit gathers the main window's state with CodeEditInputOf, runs the
 * dialog and moves the copy back only when it is accepted.
 */
#include "tessaro/qtview/ModifyCodeDlg.h"

#include "tessaro/core/App.h"
#include "tessaro/core/controls/HexEdit.h"
#include "tessaro/mainwindow/MainUI.h"
#include "ui_ModifyCode.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>

namespace qtview {

namespace {

// Ids of the tab bar, the hex editor and the warning text, used with Ctl and the dialog-item
// calls.
constexpr int IDC_TABS = 1420;
constexpr int IDC_HEX = 1419;
constexpr int IDC_WARNING = 1484;

} // namespace

CModifyCodeUI::CModifyCodeUI(QWidget* parent, DialogServices services, const CMemBuffer& image,
                             codeedit::CodeEditInput input)
    : CDialogView(parent, std::move(services)), m_oMemBuffer(image), m_ui(std::make_unique<Ui::ModifyCode>()),
      m_input(input) {
    m_ui->setupUi(this);
    BindControls();
    TranslateDialog();
    SetWindowText(T("Code Edit"));
    // The lengths are those of the copy, never more than each buffer holds.
    m_input.lenCode = std::min<std::size_t>(m_oMemBuffer.m_nLenCode, m_oMemBuffer.m_pMemCode.size());
    m_input.lenOption = std::min<std::size_t>(m_oMemBuffer.m_nLenOption, m_oMemBuffer.m_pMemOption.size());
    m_input.lenData = std::min<std::size_t>(m_oMemBuffer.m_nLenData, m_oMemBuffer.m_pMemData.size());
    m_input.lenVoice = std::min<std::size_t>(m_oMemBuffer.m_nLenVoice, m_oMemBuffer.m_pMemVoice.size());
    // The copy's own option image, which its Option tab edits in place.
    m_input.option = std::span<const BYTE>(m_oMemBuffer.m_pMemOption.data(), m_input.lenOption);
    Editor().setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Tabs are added in TabList's order, so tab index i stands for m_nHexContent[i].
    m_nHexContent = codeedit::TabList(m_input);
    auto* tabs = Ctl<QTabBar>(IDC_TABS);
    for (codeedit::TabKind kind : m_nHexContent)
        tabs->addTab(QString::fromStdString(T(codeedit::TabCaption(kind, m_input))));
    connect(tabs, &QTabBar::currentChanged, this, [this](int index) { SelectTab(index); });
    connect(Ctl<QPushButton>(IDC_OK), &QPushButton::clicked, this, &CModifyCodeUI::accept);
    connect(Ctl<QPushButton>(IDC_CANCEL), &QPushButton::clicked, this, &CModifyCodeUI::reject);
    // The first tab is already current and no currentChanged arrives for it after the connection,
    // so the editor is set up here.
    SelectTab(0);
}

CModifyCodeUI::~CModifyCodeUI() = default;

tessaro::CHexEdit& CModifyCodeUI::Editor() const {
    return *Ctl<tessaro::CHexEdit>(IDC_HEX);
}

std::string CModifyCodeUI::Warning() const {
    return GetDlgItemText(IDC_WARNING);
}

std::vector<BYTE>* CModifyCodeUI::BufferOf(codeedit::TabKind kind) {
    switch (kind) {
    case codeedit::kTabCode:
        return &m_oMemBuffer.m_pMemCode;
    case codeedit::kTabOption:
        return &m_oMemBuffer.m_pMemOption;
    case codeedit::kTabData:
        return &m_oMemBuffer.m_pMemData;
    case codeedit::kTabVoice:
        return &m_oMemBuffer.m_pMemVoice;
    default:
        return nullptr;
    }
}

void CModifyCodeUI::SelectTab(int index) {
    auto* tabs = Ctl<QTabBar>(IDC_TABS);
    // A request for a tab that is not current only moves the bar; the editor is set up once, on
    // the second pass. An out-of-range index falls through to kTabEnd.
    if (tabs->currentIndex() != index && index >= 0 && index < tabs->count()) {
        tabs->setCurrentIndex(index); // comes back here through currentChanged
        return;
    }
    const auto kind = index >= 0 && index < static_cast<int>(m_nHexContent.size())
                          ? m_nHexContent[static_cast<std::size_t>(index)]
                          : codeedit::kTabEnd;
    SetupEditor(kind);
}

void CModifyCodeUI::SetupEditor(codeedit::TabKind kind) {
    tessaro::CHexEdit& hex = Editor();
    // TF is passed as the translator for the texts SetupFor builds.
    m_current = codeedit::SetupFor(kind, m_input, [this](const std::string& f) { return TF(f); });
    hex.SetEncodeData(m_current.encoded);
    SetDlgItemText(IDC_WARNING, m_current.warning);
    hex.SetMaskMax(m_current.maskMax);
    hex.SetReadonly(false);
    // An area with no buffer, kTabEnd included, detaches the editor so none of the previous tab's
    // bytes stay editable.
    std::vector<BYTE>* buffer = BufferOf(kind);
    if (buffer == nullptr) {
        hex.SetDirectDataPtr(nullptr, 0, false);
        hex.RedrawWindow();
        return;
    }
    // The length given to the editor is capped at the vector's size, so a setting of 0x2000 over
    // 0x1000 bytes shows 0x1000. The pointer stays valid only while the vector is not reallocated.
    hex.SetBytesPerWord(m_current.bytesPerWord, false);
    hex.SetAddressSize(m_current.addressDigits, false);
    hex.SetWordsPerRow(m_current.wordsPerRow, false);
    hex.SetShowAddress(m_current.showAddress, false);
    hex.SetShowAscii(m_current.showAscii, false);
    if (m_current.blackOnWhiteText)
        hex.SetAsciiColor(Qt::white, Qt::black, false);
    // The editor works on the copy's buffer in place.
    hex.SetDirectDataPtr(buffer->data(), std::min(m_current.length, buffer->size()), false);
    hex.SetIgnorePoint({});
    hex.SetBootLoaderSize(m_current.blWords);
    std::vector<tessaro::HexLockPair> pairs;
    // The lock ranges become first/last pairs; an empty list switches partial locking off.
    for (const auto& r : m_current.lockRanges)
        pairs.push_back({r.first, r.last});
    hex.SetPartialLockData(!pairs.empty(), pairs);
    hex.setVisible(true);
    hex.RedrawWindow();
}

// A null m_pInfo leaves the IC and lock map at their defaults, and a null app leaves both switches
// at theirs. The four lengths and the option span are left to the dialog's constructor.
codeedit::CodeEditInput CodeEditInputOf(const CMainUI& main, int encodedFile) {
    codeedit::CodeEditInput in;
    if (main.m_pInfo != nullptr) {
        in.ic = main.m_pInfo->pBody;
        BYTE* map = main.m_pInfo->pbyPartialLockMap;
        const DWORD mapLen = main.m_pInfo->dwPartialLockMapLen;
        if (map != nullptr)
            in.lockMap = std::span<const BYTE>(map, mapLen);
    }
    if (main.m_pApp != nullptr) {
        // Each switch is on only when its setting is exactly 1.
        in.showOptionTab = main.m_pApp->m_stHideParam.m_nModifyOption == 1;
        in.optSwitch = main.m_pApp->m_stHideParam.m_OptSwitch == 1;
    }
    in.emulated = main.m_bEmulated;
    in.encodedFile = encodedFile;
    in.flashType7 = CMainUI::CheckFlashType7(main.m_stISP, main.m_stBtp.bEnable);
    in.bISP = main.m_stISP.bISP;
    in.wBLSize = main.m_stISP.wBLSize;
    in.btpType = main.m_stBtp.byType;
    return in;
}

int RunCodeEdit(CMainUI& main, QWidget* parent, DialogServices services, int encodedFile) {
    CModifyCodeUI dlg(parent, std::move(services), main.m_oMemBuffer, CodeEditInputOf(main, encodedFile));
    const int result = dlg.exec();
    if (result == QDialog::Accepted) {
        main.m_oMemBuffer = std::move(dlg.m_oMemBuffer);
        main.RefreshFileBufViews();
    }
    return result;
}

} // namespace qtview
