// The real Qt main window started as the launcher starts it (the drivers before the
// language, the status line's driver text) and shown offscreen at a fixed size, with
// the hands the window tests share: controls by id, a writer plugged in and polled,
// the shipped sample, and answers to the next modal dialog.
#pragma once

#include "qt_main_window_fixture.h"

#include "tessaro/mainwindow/MainIds.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <functional>
#include <string>

namespace tessaro::test {

class ShownMainWindowTest : public QtMainWindowTest {
protected:
    void SetUp() override {
        ASSERT_NE(QApplication::instance(), nullptr); // the program's, from qt_test_main.cpp
        MainWindowTest::SetUp();
        BuildIcList();
        StartQtMainWindow();
        ASSERT_FALSE(HasFatalFailure());
        qtMain->UpdateToolTip();
        qtMain->ShowDriverVersion();
        qtMain->UpdateUI(1, 1, 1, 1, 1, 1, 1, 1, "");
        qtView->resize(1000, 700);
        qtView->show();
    }
    template <class W> W* Widget(int id) const { return qobject_cast<W*>(qtView->Control(id)); }
    void Connect() {
        AddWriter();
        qtMain->OnTimer(1);
        ServeUntilIdle();
    }
    // The IC list the shipped drivers give, as start-up builds it.
    void BuildIcList() {
        if (app().m_pBodyMap == nullptr || app().m_pBodyMap->IsEmpty()) {
            ASSERT_EQ(app().Initlize(1, ""), 1);
        }
    }
    static std::string SamplePath() {
        return (platform::ProgramFolder() / "samples" / "QZ20M8.MTP").string();
    }
    // Answers the next modal dialog of type D once it shows; another one is cancelled.
    template <class D> void WhenModal(std::function<void(D&)> answer) {
        QTimer::singleShot(0, [answer] {
            QWidget* modal = QApplication::activeModalWidget();
            auto* dialog = qobject_cast<D*>(modal);
            EXPECT_NE(dialog, nullptr) << "no such dialog showed";
            if (dialog != nullptr) {
                answer(*dialog);
            } else if (auto* other = qobject_cast<QDialog*>(modal)) {
                other->reject();
            }
        });
    }
};

} // namespace tessaro::test
