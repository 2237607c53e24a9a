/*
 * Formats the About box's texts from the application object and from the fields the opener fills
 * in, with each getter building one line. Only Title reads the application again after
 * construction, through a reference, so the About must not outlive it.
 */
#include "tessaro/settings/AboutDlg.h"

#include "tessaro/core/App.h"
#include "tessaro/core/BodyInfoTypes.h"
#include "writer/protocol/WriterModels.h"

#include <cstdio>

About::About(const CTessaroApp& app) : m_app(app) {
    m_pstDriverInfo = app.m_oBodyInfo.GetDriverInfo();
    m_dwWriterType = app.m_pInfo != nullptr ? app.m_pInfo->dwWriterType : writer::WRITER_NONE;
}

std::string About::Title() const {
    char text[512];
    std::snprintf(text, sizeof text, m_app.LoadLocalFormat("About %s").c_str(), m_app.m_strAPName.c_str());
    return text;
}

std::string About::DriverText() const {
    if (m_pstDriverInfo == nullptr) {
        return {};
    }
    char text[64];
    // The values are zero-padded, so date 1234567 and time 930 give "01234567-0930".
    std::snprintf(text, sizeof text, "%08u-%04u", static_cast<unsigned>(m_pstDriverInfo->dwDrvVerDate),
                  static_cast<unsigned>(m_pstDriverInfo->dwDrvVerTime));
    return text;
}

std::string About::FirmwareText() const {
    // The identifiers are unsigned, so a "+" flag would have no effect: plain
    // upper-case hexadecimal, four digits and two for the minor version.
    char text[256];
    // HW version 0 shows "name N/A". Otherwise 0x0109 gives "name 0109", and with minor 3 it gives
    // "name 0109_03".
    if (m_dwHWVer == 0) {
        std::snprintf(text, sizeof text, "%s N/A", m_strWriterType.c_str());
    } else if (m_byMinVer == 0) {
        std::snprintf(text, sizeof text, "%s %04X", m_strWriterType.c_str(),
                      static_cast<unsigned>(m_dwHWVer));
    } else {
        std::snprintf(text, sizeof text, "%s %04X_%02X", m_strWriterType.c_str(),
                      static_cast<unsigned>(m_dwHWVer), static_cast<unsigned>(m_byMinVer));
    }
    return text;
}

std::string About::WriterIdText() const {
    if (!writer::ModelOf(m_dwWriterType).reportsWriterId) {
        return "N/A";
    }
    std::string text;
    for (int i = 0; i < 20; ++i) {
        if (i > 0 && i % 4 == 0) {
            text += '-';
        }
        // Bytes print in decimal without padding, with a dash after every fourth byte, so
        // 1,2,3,4,10,... starts "1234-10".
        text += std::to_string(m_byWriterID[i]);
    }
    return text;
}
