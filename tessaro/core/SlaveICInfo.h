// Slave-chip information of system-in-package ICs: whether the selected IC has a
// slave, which one, where its code comes from, which packages it supports, and the
// package choice written into the slave's package area. The slave data come from
// the scrambled SIP\SIP.drv; the converter and this class meet in the small
// temporary INI "~SIP_COM".
#pragma once

#include "tessaro/core/DevDbHost.h"
#include "tessaro/core/Operation.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

class CSlaveICInfo {
public:
    explicit CSlaveICInfo(IDevDbHost& host);

    // 1 the IC has a slave and everything was read; 0 no entry for the IC; 2 the
    // slave file was not chosen; -1 SIP.drv missing or undecodable, no file named,
    // or the slave's pin configuration missing.
    int GetSipSetting(HWND owner, BYTE& byOperation, const std::string& master, std::string& slaveName,
                      bool& bUserChosen, std::string& slavePath);
    // Writes the offset of the named package into the slave's package area.
    bool UpdatePack(const std::string& package);
    void ClearSIPFlag();
    void ReleaseDesource();

    static std::string GetToken(std::string& text, std::string_view separator);
    static DWORD String2Data(std::string_view text);
    static DWORD CalCheckSum(int bAdd, std::span<const BYTE> data);

    // Device data of the slave, filled by the device-data step of IC selection.
    std::unique_ptr<BYTE[]> m_pbyDDF;
    DWORD m_dwDDFSize = 0;
    std::unique_ptr<BYTE[]> m_pbyIRC;
    DWORD m_dwIRCSize = 0;
    std::unique_ptr<BYTE[]> m_pbyASIC; // package area; its last two bytes are its checksum
    DWORD m_dwASICSize = 0;
    std::unique_ptr<BYTE[]> m_pbyROMData;
    DWORD m_dwROMDataSize = 0;
    std::unique_ptr<BYTE[]> m_pbyAutocommand;
    DWORD m_dwAutocommandLen = 0;
    _LAST_OPERATION m_Operation;           // the slave's operation set
    std::vector<std::string> m_aryPackAry; // packages of the slave, in SIP-file order

private:
    bool Fail(const std::string& text);

    IDevDbHost& m_host;
};
