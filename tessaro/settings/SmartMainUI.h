// The main window's part of a window-less smart-programming object: the converter's
// ranged-record exports it bound, and the loaded IC's boot-loader and data facts.
#pragma once

#include "tessaro/mainwindow/MainUI.h"
#include "tessaro/settings/SmartProgramming.h"

inline SmartHost SmartHostOf(const CMainUI& ui) {
    SmartHost host;
    host.MakeROMRangedFormat = reinterpret_cast<SmartHost::MakeROMRangedFormatFn>(ui.MakeROMRangedFormat);
    host.ParseROMRangedFormat = reinterpret_cast<SmartHost::ParseROMRangedFormatFn>(ui.ParseROMRangedFormat);
    host.wBLSize = ui.m_stISP.wBLSize;
    host.bPartialEnabled = ui.m_stPartialFun.bEnable != 0;
    host.bEmulated = ui.m_bEmulated != 0;
    return host;
}
