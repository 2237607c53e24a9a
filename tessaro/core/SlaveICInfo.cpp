/*
 * Finds out whether a master IC has a slave chip and gathers what is needed to program it.
 * GetSipSetting decodes SIP\SIP.drv and reads the slave's name, where its file comes from, its
 * package names and its operation byte. It records the outcome as SLAVE in the temporary INI
 * "~SIP_COM". UpdatePack runs later, against that package list and the Pack and ASIC_PACK_OFFSET
 * keys of the same INI. It writes the chosen package's offset into m_pbyASIC and refreshes that
 * area's trailing checksum. ReleaseDesource frees the slave buffers and clears the operation set
 * between selections.
 */
#include "tessaro/core/SlaveICInfo.h"
#include "common/ByteSum.h"

#include "cfgcodec/DecodedIni.h"
#include "tessaro/core/DriverText.h"

#include "platform/paths.h"
#include "platform/profile.h"

#include <algorithm>

namespace {

constexpr std::size_t kPathChars = 259; // the 260-character buffers of the callers

// Shared with the converter in this process and removed with the private temporary
// folder at exit: written without a flush to disk.
std::filesystem::path ComFile() {
    return platform::GetTempIniPath("~SIP_COM");
}

// Returns the text cut to at most n characters; a shorter text comes back unchanged.
std::string Cut(std::string text, std::size_t n) {
    if (text.size() > n) {
        text.resize(n);
    }
    return text;
}

} // namespace

CSlaveICInfo::CSlaveICInfo(IDevDbHost& host) : m_host(host) {}

std::string CSlaveICInfo::GetToken(std::string& text, std::string_view separator) {
    return devdb::GetToken(text, separator);
}

DWORD CSlaveICInfo::String2Data(std::string_view text) {
    return devdb::String2Data(text);
}

DWORD CSlaveICInfo::CalCheckSum(int bAdd, std::span<const BYTE> data) {
    return bytesum::CheckSum(bAdd != 0, data);
}

// Leaves SLAVE at "0", the same state GetSipSetting starts from, so readers of the file see no
// slave.
void CSlaveICInfo::ClearSIPFlag() {
    platform::WriteTempProfileString("SIP_COMMON", "SLAVE", "0", ComFile());
}

// Each size is zeroed with its buffer, so UpdatePack's size check never trusts a freed area;
// m_aryPackAry is left as it is.
void CSlaveICInfo::ReleaseDesource() {
    m_pbyDDF.reset();
    m_dwDDFSize = 0;
    m_pbyIRC.reset();
    m_dwIRCSize = 0;
    m_pbyASIC.reset();
    m_dwASICSize = 0;
    m_pbyROMData.reset();
    m_dwROMDataSize = 0;
    m_pbyAutocommand.reset();
    m_dwAutocommandLen = 0;
    m_Operation.Clear();
}

int CSlaveICInfo::GetSipSetting(HWND /*owner*/, BYTE& byOperation, const std::string& master,
                                std::string& slaveName, bool& bUserChosen, std::string& slavePath) {
    // Deleting the file first drops keys from an earlier selection. SLAVE then stays "0" until the
    // final write, so every early return leaves it at "0".
    const std::filesystem::path com = ComFile();
    platform::RemoveTempFile(com);
    platform::WriteTempProfileString("SIP_COMMON", "SLAVE", "0", com);

    const std::filesystem::path folder = m_host.GetProgramFolder();
    // The scrambled file is decoded into the temporary "~SIPTMP"; sip.Path() names that decoded
    // copy for all the reads below.
    cfgcodec::DecodedIni sip(folder / "SIP" / "SIP.drv", "~SIPTMP");
    if (!sip.Ok()) {
        return -1;
    }
    std::string value = Cut(devdb::ReadValue("Sip Setting", master, sip.Path()), kPathChars);
    if (value.empty()) {
        return 0;
    }
    // After blanks and tabs are removed, the entry is name,ask,file. For example "SLV1, 0,
    // slv1.mtp" gives slaveName "SLV1", ask 0 and file "slv1.mtp"; each GetToken takes the next
    // comma-separated field off value.
    value.erase(std::remove_if(value.begin(), value.end(), [](char c) { return c == ' ' || c == '\t'; }),
                value.end());
    slaveName = GetToken(value, ",");
    const DWORD ask = String2Data(GetToken(value, ","));
    const std::string file = GetToken(value, ",");
    // Any nonzero second field means the file is chosen in a dialog rather than named in SIP.drv.
    bUserChosen = ask != 0;

    std::filesystem::path path;
    if (ask) {
        const DWORD caller = m_host.GetCallerType();
        if (caller == CALLER_TYPE_DOS_CMD || caller == CALLER_TYPE_WIN_APP) {
            return 2; // nobody to ask: an unattended run must not wait for a dialog
        }
        // The host translates the caption of its OK box itself.
        m_host.MessageBoxOK(m_host.LoadLocalString("Open File for Slave IC"), "Warning");
        // An empty result, such as a cancelled dialog, returns 2 like an unattended run.
        const auto chosen = m_host.OpenFileDialog("Open File", "*.MTP", "MTP File(*.MTP)|*.MTP|");
        if (!chosen) {
            return 2;
        }
        path = *chosen;
    } else {
        if (file.empty()) {
            return -1;
        }
        // A named file is taken relative to the program's SIP folder.
        path = folder / "SIP" / file;
    }
    slavePath = Cut(path.string(), kPathChars);
    // The package list is rebuilt from scratch; each failure below empties it again, so a -1 from
    // here on never leaves a partial list.
    m_aryPackAry.clear();

    // The entry is a count followed by configuration numbers. For example, "2,3,7" reads keys
    // config3 and config7 of the pin table.
    std::string pins = devdb::ReadValue("SlaveICPinConfig", slaveName, sip.Path());
    if (pins.empty()) {
        return -1;
    }
    const DWORD count = String2Data(GetToken(pins, ","));
    for (DWORD i = 0; i < count; ++i) {
        // A count beyond the numbers written names configurations that are not there.
        const std::string number = GetToken(pins, ",");
        if (number.empty()) {
            m_aryPackAry.clear();
            return -1;
        }
        const DWORD n = String2Data(number);
        std::string line =
            devdb::ReadValue("SlaveIC PinConfigTable", "config" + std::to_string(n), sip.Path());
        if (line.empty()) {
            m_aryPackAry.clear();
            return -1;
        }
        // The table line's first field is skipped; its second field is the package name, kept in
        // SIP-file order.
        GetToken(line, ",");
        m_aryPackAry.push_back(GetToken(line, ","));
    }
    std::string op = devdb::ReadValue("Operation", slaveName, sip.Path());
    byOperation = static_cast<BYTE>(String2Data(GetToken(op, ",")));
    // Only this point, reached after every read has succeeded, sets SLAVE to "1".
    platform::WriteTempProfileString("SIP_COMMON", "SLAVE", "1", com);
    return 1;
}

// Shows the error through the host and returns false, so callers can return its result directly.
bool CSlaveICInfo::Fail(const std::string& text) {
    m_host.ShowMsgByString(text, m_host.LoadLocalString("Error"), true, true);
    return false;
}

// The package is matched case-insensitively, and its index in m_aryPackAry picks the field at the
// same index in the Pack list. For example, index 1 runs the loop twice and keeps the second
// field.
bool CSlaveICInfo::UpdatePack(const std::string& package) {
    const auto it = std::find_if(m_aryPackAry.begin(), m_aryPackAry.end(),
                                 [&](const std::string& p) { return devdb::EqualsNoCase(p, package); });
    if (it == m_aryPackAry.end()) {
        return Fail("Package not defined for Slave IC!");
    }
    const auto index = static_cast<std::size_t>(it - m_aryPackAry.begin());
    const std::filesystem::path com = ComFile();
    std::string packs = devdb::ReadValue("SIP_COMMON", "Pack", com);
    // ASIC_PACK_OFFSET holds two numbers: the byte position p of the field in the package area and
    // its width w.
    std::string where = devdb::ReadValue("SIP_COMMON", "ASIC_PACK_OFFSET", com);
    if (packs.empty() || where.empty()) {
        return Fail("Package offsets of the Slave IC are not known!");
    }
    std::string field;
    for (std::size_t i = 0; i <= index; ++i) {
        field = GetToken(packs, ",");
    }
    // An empty field here means the Pack list has fewer entries than the package's index.
    if (field.empty()) {
        return Fail("Package offsets of the Slave IC are not known!");
    }
    const DWORD offset = String2Data(field);
    const DWORD p = String2Data(GetToken(where, ","));
    const DWORD w = String2Data(GetToken(where, ","));
    // The value must fit the field and stay before the area's checksum.
    if (!m_pbyASIC || m_dwASICSize < 2 || w > 4 || static_cast<std::uint64_t>(p) + w > m_dwASICSize - 2) {
        return Fail("Package area of the Slave IC is invalid!");
    }
    BYTE* area = m_pbyASIC.get();
    // The offset is written low byte first. For example, 0x1234 with w = 2 stores 0x34 then 0x12;
    // w = 0 writes nothing but still refreshes the checksum.
    for (DWORD i = 0; i < w; ++i) {
        area[p + i] = static_cast<BYTE>(offset >> (8 * i));
    }
    // The checksum covers every byte before the last two and is stored low byte first, so only its
    // low 16 bits are kept.
    const DWORD check = CalCheckSum(0, std::span<const BYTE>(area, m_dwASICSize - 2));
    area[m_dwASICSize - 2] = static_cast<BYTE>(check);
    area[m_dwASICSize - 1] = static_cast<BYTE>(check >> 8);
    return true;
}
