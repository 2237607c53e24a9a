// The main window's part of a window-less smart-programming object: the converter's
// ranged-record exports it bound, and the loaded IC's boot-loader, data and DSP facts.
#pragma once

#include "tessaro/core/App.h"
#include "tessaro/mainwindow/MainUI.h"
#include "tessaro/settings/SaveConfigButton.h"
#include "tessaro/settings/SmartProgramming.h"

#include <string>

inline SmartHost SmartHostOf(CMainUI& ui) {
    SmartHost host;
    host.MakeROMRangedFormat = reinterpret_cast<SmartHost::MakeROMRangedFormatFn>(ui.MakeROMRangedFormat);
    host.ParseROMRangedFormat = reinterpret_cast<SmartHost::ParseROMRangedFormatFn>(ui.ParseROMRangedFormat);
    host.wBLSize = ui.m_stISP.wBLSize;
    host.bPartialEnabled = ui.m_stPartialFun.bEnable != 0;
    host.bEmulated = ui.m_bEmulated != 0;
    // The driver's DSP entry moves the voice records' chip addresses (read afresh: the
    // IC may have changed since the last look).
    host.bHasDspInfo = ui.LoadDspInfo() != 0;
    return host;
}

// The "Save Config" button's part of the application and the main window: the
// question and refusals through the application's translated message boxes, the
// device description read and changed through the converter the main window bound.
// The programming file is reopened through the main window's own opening, and the
// description reloaded from the converter; the save itself is the dialog's to add.
inline spc::SaveButtonHost SaveButtonHostOf(CMainUI& ui, CTessaroApp& app) {
    using ModifyINIValueFn = int (*)(BYTE, ULONG, ULONG);
    spc::SaveButtonHost host;
    host.pFileName = &app.m_strFileName;
    host.bUploadBLFile = ui.m_UploadBLFile;
    host.bSecurityMode = app.m_bSecurityMode;
    host.Translate = [&app](const std::string& english) { return app.LoadLocalFormat(english); };
    host.AskYesNo = [&app](const std::string& text) {
        const std::string caption = app.LoadLocalString("Save Prompt");
        return app.MsgBox(nullptr, text.c_str(), caption.c_str(), MB_YESNO) == IDYES;
    };
    host.ShowError = [&app](const std::string& text) {
        app.ShowMsgByString(text, nullptr, "Error", 0, "", 1, 0);
    };
    host.GetDDFParamValue = [&ui](const std::string& name, ULONG& value) {
        return ui.GetDDFParamValue(name, value);
    };
    host.ModifyINIValue = [&ui](BYTE code, ULONG value) {
        return ui.ModifyINIValue != nullptr
                   ? reinterpret_cast<ModifyINIValueFn>(ui.ModifyINIValue)(code, value, 0)
                   : 0;
    };
    host.ModifyInfo = [&ui](const std::string& text, int area) {
        return ui.ModifyInfo != nullptr ? ui.ModifyInfo(text, area) : 0;
    };
    host.OpenMainFile = [&ui](const std::string& path) { return ui.OpenMainFile(path, "", 1, 0, 0); };
    host.LoadDDF = [&ui](int bMustGetRC) { return ui.LoadDDF(bMustGetRC); };
    return host;
}
