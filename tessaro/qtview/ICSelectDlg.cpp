/*
 * Runs the IC selection dialog: a recent-IC box and an every-IC box, and a pair of radio buttons
 * makes one of them active. An icselect::CICSelectModel holds the lists, selections and enable
 * flags. Each button handler changes the model and then calls Refresh, which repaints every
 * control from it; picks in a box only record the row. OK asks the model whether the choice
 * stands. RunICSelect builds the model from the application's body map, proposes the current body
 * and copies the choice out.
 */
#include "tessaro/qtview/ICSelectDlg.h"

#include "tessaro/core/App.h"
#include "tessaro/resources/StringIds.h"
#include "tessaro/resources/StringTable.h"
#include "ui_ICSelect.h"

#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStringListModel>

#include <cstring>

namespace qtview {

namespace {
// Ids of the dialog's controls, matched to the idc_<id> object names that BindControls maps.
constexpr int kRecentBox = 1258;
constexpr int kAllBox = 1259;
constexpr int kClearAll = 1260;
constexpr int kFromRecent = 1261;
constexpr int kFromAll = 1262;
constexpr int kClear = 1263;

// The every-IC box's entries: a driver lists thousands of ICs, and the list is the
// same at every opening while the driver stays. It is built once, as a model the
// box shows, and again only when the list changes; it lives with the application.
QStringListModel* AllIcModel(const std::vector<std::string>& names) {
    static QPointer<QStringListModel> model;
    static std::vector<std::string> shown;
    // QPointer turns null if the model is destroyed, so a lost model is rebuilt; otherwise the
    // list is refilled only when the names differ from the last ones shown.
    if (model.isNull() || shown != names) {
        QStringList list;
        list.reserve(static_cast<qsizetype>(names.size()));
        for (const std::string& n : names)
            list.push_back(QString::fromStdString(n));
        if (model.isNull())
            model = new QStringListModel(QApplication::instance());
        model->setStringList(list);
        shown = names;
    }
    return model.data();
}
} // namespace

CICSelect::CICSelect(QWidget* parent, DialogServices services, icselect::CICSelectModel model,
                     std::string& storedRecent)
    : CDialogView(parent, std::move(services)), m_ui(std::make_unique<Ui::ICSelect>()),
      m_model(std::move(model)), m_strRecentIC(storedRecent) {
    m_ui->setupUi(this);
    BindControls();
    TranslateDialog();
    auto* recent = Ctl<QComboBox>(kRecentBox);
    auto* all = Ctl<QComboBox>(kAllBox);
    // The box's width comes from the .ui file's contents length, not from measuring
    // every entry.
    all->setModel(AllIcModel(m_model.m_allIC));
    // A user's pick only records the row in the model; no Refresh follows.
    connect(recent, &QComboBox::activated, this, [this](int row) { m_model.recentSel = row; });
    connect(all, &QComboBox::activated, this, [this](int row) { m_model.allSel = row; });
    connect(Ctl<QRadioButton>(kFromRecent), &QRadioButton::clicked, this, [this] {
        m_model.SetSide(0);
        Refresh();
    });
    connect(Ctl<QRadioButton>(kFromAll), &QRadioButton::clicked, this, [this] {
        m_model.SetSide(1);
        Refresh();
    });
    connect(Ctl<QPushButton>(kClear), &QPushButton::clicked, this, [this] {
        m_model.Clear();
        Refresh();
    });
    connect(Ctl<QPushButton>(kClearAll), &QPushButton::clicked, this, [this] {
        m_model.ClearAll();
        Refresh();
    });
    connect(Ctl<QPushButton>(IDC_OK), &QPushButton::clicked, this, &CICSelect::accept);
    connect(Ctl<QPushButton>(IDC_CANCEL), &QPushButton::clicked, this, &CICSelect::reject);
    Refresh();
}

CICSelect::~CICSelect() = default;

void CICSelect::Refresh() {
    auto* recent = Ctl<QComboBox>(kRecentBox);
    // The recent list is refilled from scratch because Clear and ClearAll change it in the model.
    recent->clear();
    for (const auto& n : m_model.m_saRecentIC)
        recent->addItem(QString::fromStdString(n));
    recent->setCurrentIndex(m_model.recentSel);
    Ctl<QComboBox>(kAllBox)->setCurrentIndex(m_model.allSel);
    const bool recentSide = m_model.RecentSideActive();
    // Both radios are set explicitly through CheckDlgButton, which lifts auto-exclusivity, so the
    // pair matches the model's side after each Refresh.
    CheckDlgButton(kFromRecent, recentSide);
    CheckDlgButton(kFromAll, !recentSide);
    EnableDlgItem(kFromRecent, m_model.recentRadioEnabled);
    EnableDlgItem(kRecentBox, recentSide);
    // Clear needs the recent side active and the model's clearEnabled flag; Clear All needs only
    // the recent side.
    EnableDlgItem(kClear, recentSide && m_model.clearEnabled);
    EnableDlgItem(kClearAll, recentSide);
    EnableDlgItem(kAllBox, !recentSide);
}

void CICSelect::accept() {
    std::string chosen;
    std::string stored;
    // Unsupported keeps the dialog open after the error box, Cancelled closes it as Cancel would,
    // and only Accepted stores anything.
    switch (m_model.OnOK(chosen, stored)) {
    case icselect::CICSelectModel::Ok::Unsupported:
        Message(T(std::string(tessaro::LoadStringResource(IDS_DOES_NOT_SUPPORT_IC))), T("Error"),
                MB_OK | MB_ICONERROR);
        return;
    case icselect::CICSelectModel::Ok::Cancelled:
        QDialog::reject();
        return;
    case icselect::CICSelectModel::Ok::Accepted:
        // m_strRecentIC refers to the caller's string, so this writes the updated recent list
        // straight back into it.
        m_strRecentIC = stored;
        m_strChooseIC = chosen;
        QDialog::accept();
        return;
    }
}

int RunICSelect(CTessaroApp& app, QWidget* parent, DialogServices services, std::string& chosen) {
    // Only body-map entries with a base record are offered, each with its nHideIC value; with no
    // map the list stays empty.
    std::vector<icselect::IcName> names;
    if (app.m_pBodyMap != nullptr)
        for (const auto& e : *app.m_pBodyMap)
            if (e.base)
                names.push_back({e.key, e.base->nHideIC});
    CBodyIDMap* map = app.m_pBodyMap;
    icselect::CICSelectModel model(
        icselect::ListedICs(names), app.m_strRecentIC,
        [map](const std::string& n) { return map != nullptr && map->Lookup(n) != nullptr; });
    // strnlen stops at the array's end, so a name that fills szBody without a terminator is still
    // read within the array.
    if (const _stBODYINFO* body = app.m_pInfo != nullptr ? app.m_pInfo->pBody : nullptr) {
        model.Propose(std::string(body->szBody, strnlen(body->szBody, sizeof body->szBody)));
    }
    CICSelect dlg(parent, std::move(services), std::move(model), app.m_strRecentIC);
    // chosen is written only on IDOK; on Cancel it keeps what the caller passed in.
    const int result = dlg.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
    if (result == IDOK)
        chosen = dlg.m_strChooseIC;
    return result;
}

} // namespace qtview
