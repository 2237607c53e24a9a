// The smart-programming dialog opened as the main window opens it, over a
// window-less main object bound to the real converter and an IC of the shipped
// driver, shown offscreen without running modally.
#pragma once

#include "mainwin_fixture.h"

#include "tessaro/Tessaro.h"
#include "tessaro/mainwindow/SmartMainUI.h"
#include "tessaro/qtview/SmartRun.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QTest>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessaro::test {

class SmartViewTest : public MainWindowTest {
protected:
    void TearDown() override {
        session.reset();
        opening.reset();
        core.reset();
        MainWindowTest::TearDown();
    }

    qtview::CSmartSession& Open(const std::string& ic, smartdlg::DialogKind kind,
                                const _stPARTIALLOCKFUN* partial = nullptr,
                                const std::string& fileFromIDE = {}) {
        session.reset();
        opening.reset();
        core.reset();
        CMainUI& w = Windowless(CALLER_TYPE_UI);
        body = SelectIc(ic);
        EXPECT_EQ(w.InitialAreaInfo(ic.c_str(), 0, 0, 0, ""), 1) << ic;
        core = std::make_unique<CSmartProgramming>(&info, body, SmartHostOf(w));
        // The security template is the main window's choice in security mode.
        app().m_bSecurityMode = kind == smartdlg::DialogKind::Security ? 1 : 0;
        opening.emplace(qtview::SmartOpening{app(), w, *core, info, *body});
        opening->setup.kind = kind;
        opening->setup.icName = ic;
        opening->setup.pPartialFun = partial;
        opening->devType = ic;
        opening->fileType = ic;
        opening->fileFromIDE = fileFromIDE;
        session = std::make_unique<qtview::CSmartSession>(nullptr, *opening,
                                                          qtview::DialogServices::FromApp(app()));
        session->Open();
        session->View().show();
        return *session;
    }
    qtview::CSmartProgrammingDlg& View() { return session->View(); }
    template <class T = QWidget> T* Ctl(int id) { return View().Ctl<T>(id); }

    std::vector<std::string> Rows(int id) {
        std::vector<std::string> rows;
        auto* list = Ctl<QListWidget>(id);
        for (int r = 0; list != nullptr && r < list->count(); ++r)
            rows.push_back(list->item(r)->text().toStdString());
        return rows;
    }
    // Clicks the row with this text in a list, as the user does.
    void ClickRow(int id, const std::string& text) {
        auto* list = Ctl<QListWidget>(id);
        const auto found = list->findItems(QString::fromStdString(text), Qt::MatchExactly);
        ASSERT_FALSE(found.isEmpty()) << text;
        list->scrollToItem(found[0]);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found[0]).center());
    }
    void Click(int id) {
        auto* button = Ctl<QAbstractButton>(id);
        ASSERT_NE(button, nullptr) << id;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Chooses an operation: selected in the available list and moved across.
    void Add(const std::string& op) {
        ClickRow(smartdlg::IDC_LIST_ALL, op);
        Click(smartdlg::IDC_ADD);
    }

    _stBODYINFO* body = nullptr;
    std::unique_ptr<CSmartProgramming> core;
    std::optional<qtview::SmartOpening> opening;
    std::unique_ptr<qtview::CSmartSession> session;
};

} // namespace tessaro::test
