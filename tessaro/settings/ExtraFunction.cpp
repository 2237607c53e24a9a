/*
 * Maps between the TRIM IC radio index and the main window's switch, and loads the dialog's
 * translated title.
 */
#include "tessaro/settings/ExtraFunction.h"

#include "tessaro/core/App.h"

std::string CExtraFunction::Title() const {
    return m_pApp.LoadLocalString("Extra Function");
}

int CExtraFunction::ChoiceFor(int switchTrimIC, ULONG converterValue) {
    if (switchTrimIC == -1) {
        return converterValue == 0 ? 0 : 1;
    }
    return switchTrimIC == 1 ? 0 : 1;
}
