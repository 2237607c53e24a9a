// Smart programming for an outside host (the development environment): one
// instance at a time, made for one IC, with a shared record of its own that stands
// in for the application's while the instance lives. The host turns its operation
// flags into an auto-command block and back, shows the dialog and saves the
// operation file. The exported functions are thin shims onto these.
#pragma once

#include "platform/wintypes.h"
#include "tessaro/Tessaro.h"

#include <functional>
#include <string>

class CTessaroApp;
class CMainUI;
class CSmartProgramming;
struct _stBODYINFO;
namespace spc {
struct SpcFileHost;
}

namespace smartburn {

// The host's operation flags.
inline constexpr int kFlagErase = 1;
inline constexpr int kFlagBlankCheck = 2;
inline constexpr int kFlagProgram = 4;
inline constexpr int kFlagVerify = 8;

// What the smart-programming dialog is opened with; it answers its modal result.
struct DialogRequest {
    CSmartProgramming& smart;
    std::string strIcName;
    std::string strFileFromIDE;           // operation file to load when it opens
    const _stPARTIALLOCKFUN* pPartialFun; // null while the host gave none
    // What the dialog works with: the application, the main object the instance
    // uses, the instance's record and the IC's device description.
    CTessaroApp& app;
    CMainUI& main;
    _GLOBAL_INFO& info;
    const _stBODYINFO& ic;
};
using DialogRunner = std::function<int(DialogRequest&)>;

// Installs the dialog; an empty runner stands for no window, which loads the named
// operation file as the dialog does when it opens (its faults reported through the
// application's messages) and answers IDCANCEL, since nobody can confirm it.
// Returns the runner it replaces.
DialogRunner SetDialogRunner(DialogRunner runner);
// What ShowSmartBurn does without a dialog: the named file loaded, IDCANCEL.
int ShowWithoutWindow(DialogRequest& request);

// Points an operation-file host's error, missing-file and save messages at the
// application, as the dialog and the outside host show them.
void SetAppMessages(spc::SpcFileHost& host, CTessaroApp& app);

// The language file a code page selects.
std::string LanguageOfCodePage(int codePage);

void SelectLang(CTessaroApp& app, int codePage);
int CreateSmartBurn(CTessaroApp& app, const char* icName);
void InitalizeData(const _stPARTIALLOCKFUN* partial);
int ShowSmartBurn(const char* spcFile);
int OutputSmartBurnData(int flags, BYTE** block, int* length);
int ParseSmartBurnData(BYTE* flags, const BYTE* block);
int SaveConfig(const char* path);
void DestroySmartBurn();

// Whether an instance exists (tests and the shims' own checks).
bool HasInstance();

} // namespace smartburn
