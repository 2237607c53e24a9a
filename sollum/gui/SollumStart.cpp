/*
 * CheckStart reads SW_NAME from Config.ini, refuses a second console with the same title, and
 * finds the main window whose class is that name, telling the user about each refusal before it
 * returns. RunSollum runs that check, wraps the found main window and shows the console dialog
 * modally, returning 1 on a refusal and 0 once the dialog closes.
 */
#include "sollum/gui/SollumStart.h"

#include "platform/msgbox.h"
#include "platform/winmsg.h"
#include "sollum/core/CmdModeCodes.h"
#include "sollum/core/MainWindowLink.h"
#include "sollum/core/SollumText.h"
#include "sollum/gui/CmdModeDlg.h"

#include <cstdio>

namespace sollum {

StartCheck CheckStart(const std::filesystem::path& programFolder) {
    const std::string swName = ReadSwName(programFolder / "Config.ini");
    if (swName.empty()) {
        ::MessageBox(nullptr, LoadLocalString("Config.ini Error!"), LoadLocalString("Error"), MB_OK);
        return {std::nullopt, StartRefusal::ConfigError};
    }
    // The main window tells consoles apart only by this title: one at a time.
    const std::string title = swName + std::string(kConsoleTitleSuffix);
    if (FindWindow(nullptr, title.c_str()) != nullptr) {
        std::fprintf(stderr, "sollum: a console titled \"%s\" is open already\n", title.c_str());
        return {std::nullopt, StartRefusal::AlreadyOpen};
    }
    HWND mainWindow = FindWindow(swName.c_str(), nullptr);
    if (mainWindow == nullptr) {
        const std::string format = LoadLocalString("Find no %s !");
        std::string text = format;
        // The first "%s" is replaced by hand, so a translated format never reaches printf: "Find
        // no %s !" with name "Foo" gives "Find no Foo !". A translation without "%s" is shown as
        // it stands.
        if (const std::size_t at = format.find("%s"); at != std::string::npos) {
            text = format.substr(0, at) + swName + format.substr(at + 2);
        }
        ::MessageBox(nullptr, text, "Sollum", MB_OK);
        return {std::nullopt, StartRefusal::NoMainWindow};
    }
    // The refusal field is only its default here; callers test info, as RunSollum does.
    return {StartInfo{swName, mainWindow}, StartRefusal::ConfigError};
}

int RunSollum(const std::filesystem::path& programFolder) {
    const StartCheck check = CheckStart(programFolder);
    if (!check.info) {
        return 1;
    }
    // Declared before the dialog, which holds a reference to it, so it is destroyed after the
    // dialog.
    CPlatformMainWindow mainWindow(check.info->mainWindow);
    CCmdModeDlg dialog(check.info->swName, mainWindow);
    dialog.exec();
    return 0;
}

} // namespace sollum
