// The TRIM IC switch (template 291, "Extra Function") without its window: a radio
// pair, index 0 "yes" (trim) and 1 "no".
#pragma once

#include "platform/wintypes.h"

#include <string>

class CTessaroApp;

class CExtraFunction {
public:
    static constexpr int IDD = 291;
    static constexpr int IDC_RADIO_YES = 1422;
    static constexpr int IDC_RADIO_NO = 1423;

    explicit CExtraFunction(const CTessaroApp& app) : m_pApp(app) {}

    // The translated title.
    std::string Title() const;

    // The radio index the main window opens with: its own choice (1 trim, 0 no
    // trim) or, while it has made none (-1), the converter's value (0 is "yes").
    static int ChoiceFor(int switchTrimIC, ULONG converterValue);
    // The main window's choice for a radio index.
    static int SwitchFor(int choice) { return choice == 0 ? 1 : 0; }

    int m_bTrimIC = -1;

private:
    const CTessaroApp& m_pApp;
};
