/*
 * OnButtonSaveconfig drives the save. It needs a file name that contains a folder separator, asks
 * the user unless a BL file is being uploaded, and in security mode rewrites the device
 * description before calling the host's Save. RewriteDescription reads all five values and has
 * PlanDescriptionRewrite compute every write before any write is made, so a refused move leaves
 * the description untouched. The host's pFileName is put back to its value at entry on every
 * return.
 */
#include "tessaro/settings/SaveConfigButton.h"

#include <array>
#include <cstdio>
#include <utility>

namespace spc {
namespace {

// Measures with a null buffer first, then formats into a string of exactly n characters; size()+1
// covers the terminator slot that std::string keeps. A negative length from a format error gives
// an empty string.
std::string Format(const char* fmt, const std::string& text) {
    const int n = std::snprintf(nullptr, 0, fmt, text.c_str());
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    std::snprintf(out.data(), out.size() + 1, fmt, text.c_str());
    return out;
}

// Without a translator the English text is used unchanged.
std::string Translated(const SaveButtonHost& host, const std::string& english) {
    return host.Translate ? host.Translate(english) : english;
}

// Reads the values, moves the description and reloads it; false with nothing
// written when a value cannot be read or an area would move below 0, and false at
// the first write that fails.
bool RewriteDescription(SaveButtonHost& host) {
    // A missing callback, a missing file name or a failed reopen all return false before anything
    // is read.
    if (!host.OpenMainFile || !host.GetDDFParamValue || !host.ModifyINIValue || !host.ModifyInfo ||
        !host.LoadDDF || !host.pFileName || !host.OpenMainFile(*host.pFileName))
        return false;
    DescriptionValues v;
    const std::array<std::pair<const char*, ULONG*>, 5> reads{{{"DataSize1", &v.dataSize1},
                                                               {"DataAddrInFlash0", &v.dataAddrInFlash0},
                                                               {"DataAddrInFlash2", &v.dataAddrInFlash2},
                                                               {"DataAddrInFlash3", &v.dataAddrInFlash3},
                                                               {"DataAddrInFlash4", &v.dataAddrInFlash4}}};
    // The reads stop at the first value that cannot be read, so a partly filled DescriptionValues
    // is never planned.
    for (const auto& [name, value] : reads)
        if (!host.GetDDFParamValue(name, *value))
            return false;
    const auto plan = PlanDescriptionRewrite(v, host.strCustomMcuName);
    if (!plan)
        return false;
    // The converter setting goes first, then the texts in plan order; writes made before a failing
    // one are not undone.
    if (!host.ModifyINIValue(kSettingFirstDataAddress, plan->firstDataAddress))
        return false;
    for (const std::string& text : plan->texts)
        if (!host.ModifyInfo(text, 1))
            return false;
    return host.LoadDDF(0) != 0;
}

} // namespace

// Example: dataSize1=0x4000, area 0 at 0x14000, area 2 at 0x20000, area 3 at 0, area 4 at 0x30000
// gives firstDataAddress 0x10000 and the texts "DataAddrInFlash1=0X10000",
// "DataAddrInFlash2=114688", "DataAddrInFlash4=180224" and "DeviceName=…", since to_string writes
// decimal. Area 0 has no zero exemption, so area 0 at address 0 with a nonzero size is refused.
std::optional<DescriptionRewrite> PlanDescriptionRewrite(const DescriptionValues& values,
                                                         const std::string& customMcuName) {
    const ULONG size = values.dataSize1;
    const std::array<std::pair<const char*, ULONG>, 3> moved{{{"DataAddrInFlash2", values.dataAddrInFlash2},
                                                              {"DataAddrInFlash3", values.dataAddrInFlash3},
                                                              {"DataAddrInFlash4", values.dataAddrInFlash4}}};
    // A slot at address 0 holds no area (the writer's data areas start at 0x10000) and
    // stays where it is; any other area must not move below 0.
    if (values.dataAddrInFlash0 < size)
        return std::nullopt;
    for (const auto& [name, address] : moved)
        if (address != 0 && address < size)
            return std::nullopt;
    DescriptionRewrite out;
    out.firstDataAddress = values.dataAddrInFlash0 - size;
    out.texts.push_back("DataAddrInFlash1=0X10000");
    for (const auto& [name, address] : moved)
        if (address != 0)
            out.texts.push_back(std::string(name) + "=" + std::to_string(address - size));
    out.texts.push_back("DeviceName=" + customMcuName);
    return out;
}

int OnButtonSaveconfig(SaveButtonHost& host) {
    if (host.pFileName == nullptr)
        return 0;
    const std::string fileName = *host.pFileName;
    const std::size_t slash = fileName.find_last_of("/\\");
    if (slash == std::string::npos)
        return 0;
    // The destructor writes the saved copy back through pFileName, even when a callback such as
    // OpenMainFile changed it.
    struct Restore {
        std::string* target;
        std::string value;
        ~Restore() { *target = value; }
    } restore{host.pFileName, fileName};

    if (!host.bUploadBLFile) {
        // Only the part after the last separator is shown, e.g. "C:\sets\a.spc" gives "a.spc"; the
        // translated text itself is the format.
        const std::string question =
            Format(Translated(host, kTextSaveQuestion).c_str(), fileName.substr(slash + 1));
        // A missing AskYesNo counts as No.
        if (!host.AskYesNo || !host.AskYesNo(question))
            return 0;
    }
    // Only an operation set the user confirmed changes the programming file's description.
    if (host.bSecurityMode && !RewriteDescription(host)) {
        // The same refusal text is shown whether a read, the plan or a write failed.
        if (host.ShowError)
            host.ShowError(Translated(host, kTextRewriteRefused));
        return 0;
    }
    // A missing Save callback counts as a failed save.
    return host.Save ? host.Save() : 0;
}

} // namespace spc
