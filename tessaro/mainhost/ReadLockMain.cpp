// The read-lock dialog's host on the main window: its writer, its IC check and
// the image building of its current IC.
#include "common/GlobalInfo.h"
#include "tessaro/core/App.h"
#include "tessaro/core/BodyInfoTypes.h"
#include "tessaro/mainwindow/MainUI.h"
#include "tessaro/settings/ReadLock.h"

#include <memory>

namespace readlock {

ReadLockHost ReadLockHostFor(CMainUI& ui) {
    ReadLockHost host;
    host.info = ui.m_pInfo;
    host.bSkipICCheck = ui.m_strDefaultPackage.starts_with("ICP") || ui.m_bDIP != 0;
    host.nSizeOfOpt =
        ui.m_pInfo != nullptr && ui.m_pInfo->pBody != nullptr ? ui.m_pInfo->pBody->nSizeOfOpt : 0;
    host.examineIC = [&ui] { return ui.ExamineIC(); };
    host.funOperate = [&ui](unsigned cmd, int p1, int p2, int p3, int p4, int p5) {
        // The IC check before the read starts the poll again: it stops before every call.
        ui.MyKillTimer();
        return ui.FunOperate != nullptr ? ui.FunOperate(cmd, p1, p2, p3, p4, p5) : -1;
    };
    // The layout of the image built for the read, kept for the boot-loader step.
    auto layout = std::make_shared<CMainUI::RomLayout>();
    host.createROMDataSpace = [&ui, layout] {
        *layout = {};
        ui.CreateROMDataSpace(*layout, 0);
        return layout->nOpt;
    };
    host.removeBootLoader = [&ui, layout] { ui.RemoveBLFromRomData(*layout); };
    host.showMsgByID = [&ui](int id, const char* caption) {
        ui.m_pApp->ShowMsgByID(id, caption, 1, "", 1, ui.GetSafeHwnd());
    };
    return host;
}

} // namespace readlock
