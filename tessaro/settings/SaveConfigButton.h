// The smart-programming dialog's "Save Config" button without its window: the
// question, the security-mode rewrite of the programming file's device description
// and the save of the operation set. In security mode the data areas move down by
// DataSize1 and the custom IC name replaces the device name; all of it is checked
// before anything is written, and only after the user said Yes.
#pragma once

#include "platform/wintypes.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace spc {

inline constexpr int kIdsSaveQuestion = 216; // "Intelligent burning will be saved to %s, ..."
inline constexpr char kTextSaveQuestion[] =
    "Intelligent burning will be saved to %s, are you sure you want to save it?";
inline constexpr char kTextRewriteRefused[] =
    "The device description cannot be moved for security mode: a data area lies below DataSize1 !";
// The converter's numeric setting that receives the first data area's new address.
inline constexpr BYTE kSettingFirstDataAddress = 16;

// The device description values the rewrite reads (all or nothing).
struct DescriptionValues {
    ULONG dataSize1 = 0;
    ULONG dataAddrInFlash0 = 0;
    ULONG dataAddrInFlash2 = 0;
    ULONG dataAddrInFlash3 = 0;
    ULONG dataAddrInFlash4 = 0;
};

// What the rewrite writes: the converter setting and the device-description texts
// (area 1), in order.
struct DescriptionRewrite {
    ULONG firstDataAddress = 0;
    std::vector<std::string> texts;
};

// The rewrite for the values and the custom IC name; nothing when an area would
// move below address 0. A slot at address 0 holds no area and is not moved.
std::optional<DescriptionRewrite> PlanDescriptionRewrite(const DescriptionValues& values,
                                                         const std::string& customMcuName);

struct SaveButtonHost {
    std::string* pFileName = nullptr; // the application's current programming file, restored on return
    int bUploadBLFile = 0;
    int bSecurityMode = 0;
    std::string strCustomMcuName;
    // The question (string 216 with the file's name, translated), "Save Prompt", Yes/No.
    std::function<bool(const std::string& text)> AskYesNo;
    std::function<std::string(const std::string& english)> Translate;
    // A refusal, captioned "Error".
    std::function<void(const std::string& text)> ShowError;
    // The main window: reopen the file, read and change the device description, reload it.
    std::function<int(const std::string& path)> OpenMainFile;
    std::function<int(const std::string& name, ULONG& value)> GetDDFParamValue;
    std::function<int(BYTE code, ULONG value)> ModifyINIValue;
    std::function<int(const std::string& text, int area)> ModifyInfo;
    std::function<int(int)> LoadDDF;
    // SaveConfig with the show flag and no path.
    std::function<int()> Save;
};

// 1 when the set was saved; 0 when nothing happened (no file name with a folder,
// the user said No, the description could not be moved or the save failed).
int OnButtonSaveconfig(SaveButtonHost& host);

} // namespace spc
