// The About box (template 1016) without its window: the application's name, the
// driver file's version and the connected writer's firmware and identification.
#pragma once

#include "platform/wintypes.h"
#include "writer/protocol/WriterModels.h"

#include <string>

class CTessaroApp;
struct _DRIVER_INFO;

class About {
public:
    static constexpr int IDD = 1016;
    static constexpr int IDC_DRIVER_VERSION = 1299;
    static constexpr int IDC_FW_VERSION = 1428;
    static constexpr int IDC_WRITER_ID = 1429;

    // The driver information and writer type come from the application object; the
    // opener sets the firmware, the model name and the writer ID.
    explicit About(const CTessaroApp& app);

    std::string Title() const;
    std::string DriverText() const;
    std::string FirmwareText() const;
    std::string WriterIdText() const;

    DWORD m_dwHWVer = 0;
    BYTE m_byMinVer = 0;
    BYTE m_byWriterID[20] = {};
    DWORD m_dwWriterType = writer::WRITER_NONE;
    std::string m_strWriterType;
    const _DRIVER_INFO* m_pstDriverInfo = nullptr;

private:
    const CTessaroApp& m_app;
};
