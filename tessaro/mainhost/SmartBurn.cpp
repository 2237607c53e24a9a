#include "tessaro/settings/SmartBurn.h"

#include "common/ByteOrder.h"
#include "platform/module.h"
#include "platform/nocase.h"
#include "platform/paths.h"
#include "tessaro/core/App.h"
#include "tessaro/core/BodyInfo.h"
#include "tessaro/mainwindow/MainRules.h"
#include "tessaro/mainwindow/MainUI.h"
#include "tessaro/resources/StringTable.h"
#include "tessaro/settings/SmartProgramming.h"
#include "tessaro/settings/SpcFile.h"
#include "writer/protocol/AutoCommand.h"

#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace smartburn {
namespace {

// The operation names the object compares with, in English; they are translated
// when the instance is made and again when the host hands in its data.
constexpr const char* kEraseName = "Erase";
constexpr const char* kLockName = "Lock";
constexpr const char* kSpecialDataName = "User Specified Data";

struct BodyRelease {
    void operator()(_stBODYINFO* body) const { CBodyInfo::ReleaseBodyInfo(body); }
};

struct Instance {
    CTessaroApp* app = nullptr;
    CMainUI* main = nullptr;
    _GLOBAL_INFO* previousInfo = nullptr; // the application's record before the instance
    std::unique_ptr<_GLOBAL_INFO> info;
    std::unique_ptr<_stBODYINFO, BodyRelease> ic;
    std::string icName;
    std::optional<_stPARTIALLOCKFUN> partial;
    std::unique_ptr<CSmartProgramming> smart;
};

std::recursive_mutex g_lock;
std::unique_ptr<Instance> g_instance;
std::optional<std::string> g_selectedLang; // the host's choice outlives the registry's
DialogRunner g_dialog;
// The converter bound for an outside host stays loaded for the life of the process.
HMODULE g_converter = nullptr;

// Gives the application and the main object their own record back.
void RestoreRecord(Instance& in) {
    if (in.main != nullptr && in.main->m_pInfo == in.info.get())
        in.main->AttachAppData(&in.app->m_oBodyInfo, in.previousInfo);
    if (in.app != nullptr && in.app->m_pInfo == in.info.get())
        in.app->m_pInfo = in.previousInfo;
}

void DestroyLocked() {
    if (!g_instance)
        return;
    Instance& in = *g_instance;
    in.smart.reset(); // frees both blocks in the instance's record
    RestoreRecord(in);
    g_instance.reset();
}

// The main object the instance works with: the application's, or a window-less one
// made for it (kept for the life of the process).
CMainUI* MainObjectFor(CTessaroApp& app) {
    tessaro::CMainObject* main = app.m_pMainObject;
    if (main == nullptr)
        main = app.GetWindowlessMain();
    return dynamic_cast<CMainUI*>(main);
}

template <class Fn> bool Bind(HMODULE module, const char* name, Fn& target) {
    target = platform::GetProc<Fn>(module, name);
    return target != nullptr;
}

// The converter's five exports the instance needs, in the main object's pointers.
bool BindConverter(CMainUI& main) {
    if (main.InitialAreaInfo != nullptr && main.GetROMIndex != nullptr && main.GetROMType != nullptr &&
        main.MakeROMRangedFormat != nullptr && main.ParseROMRangedFormat != nullptr)
        return true;
    // The main object's own handle stays its: its binding of every other export
    // must still run when it binds the converter itself.
    HMODULE module = g_converter != nullptr ? g_converter : LoadLibrary("Lathom.dll");
    if (module == nullptr)
        return false;
    CMainUI::InitialAreaInfoFn initial = nullptr;
    CMainUI::GetROMIndexFn romIndex = nullptr;
    CMainUI::GetROMIndexFn romType = nullptr;
    CMainUI::GenericFn make = nullptr;
    CMainUI::GenericFn parse = nullptr;
    if (!Bind(module, "GetROMIndex", romIndex) || !Bind(module, "GetROMType", romType) ||
        !Bind(module, "MakeROMRangedFormat", make) || !Bind(module, "ParseROMRangedFormat", parse) ||
        !Bind(module, "InitialAreaInfo", initial)) {
        if (module != g_converter)
            FreeLibrary(module);
        return false;
    }
    g_converter = module;
    main.InitialAreaInfo = initial;
    main.GetROMIndex = romIndex;
    main.GetROMType = romType;
    main.MakeROMRangedFormat = make;
    main.ParseROMRangedFormat = parse;
    return true;
}

void TranslateNames(CTessaroApp& app, CSmartProgramming& smart) {
    smart.m_strErase = app.LoadLocalString(kEraseName);
    smart.m_strLock = app.LoadLocalString(kLockName);
    smart.m_strSpecialData = app.LoadLocalString(kSpecialDataName);
}

// What loading and saving use of the application for the instance.
spc::SpcFileHost FileHost(Instance& in) {
    CTessaroApp& app = *in.app;
    spc::SpcFileHost host;
    host.strFileType = in.icName;
    host.strAlias = in.main->m_strMCUAlias;
    host.pInfo = in.info.get();
    host.pSPCFilePath = &in.main->m_strSPCFilePath;
    host.tempFolder = platform::TempFolder();
    SetAppMessages(host, app);
    return host;
}

} // namespace

int ShowWithoutWindow(DialogRequest& request) {
    std::lock_guard lock(g_lock);
    if (!g_instance)
        return IDCANCEL;
    Instance& in = *g_instance;
    if (!request.strFileFromIDE.empty() && in.app->TestFileIsExist(request.strFileFromIDE, 0)) {
        spc::SpcFileHost host = FileHost(in);
        spc::LoadSPCFile(request.smart, host, request.strFileFromIDE, 0);
    }
    return IDCANCEL;
}

DialogRunner SetDialogRunner(DialogRunner runner) {
    std::lock_guard lock(g_lock);
    return std::exchange(g_dialog, std::move(runner));
}

std::string LanguageOfCodePage(int codePage) {
    switch (codePage) {
    case 936:
        return "Simplified Chinese.lang";
    case 950:
        return "Traditional Chinese.lang";
    default:
        return "english.lang";
    }
}

bool HasInstance() {
    std::lock_guard lock(g_lock);
    return g_instance != nullptr;
}

void SelectLang(CTessaroApp& app, int codePage) {
    std::lock_guard lock(g_lock);
    g_selectedLang = LanguageOfCodePage(codePage);
    app.m_sCurLang = *g_selectedLang;
}

int CreateSmartBurn(CTessaroApp& app, const char* icName) {
    std::lock_guard lock(g_lock);
    // One instance at a time: the one before goes with everything it holds.
    DestroyLocked();
    if (icName == nullptr || *icName == '\0')
        return 0;

    auto in = std::make_unique<Instance>();
    in->app = &app;
    in->icName = icName;
    in->previousInfo = app.m_pInfo;
    in->info = std::make_unique<_GLOBAL_INFO>();
    app.m_pInfo = in->info.get();
    // Every failure below gives the application its record back.
    struct Rollback {
        std::unique_ptr<Instance>& in;
        ~Rollback() {
            if (in)
                RestoreRecord(*in);
        }
    } rollback{in};

    in->main = MainObjectFor(app);
    if (in->main == nullptr)
        return 0;
    if (app.m_pBodyMap == nullptr || app.m_pBodyMap->IsEmpty()) {
        if (!app.Initlize(1, ""))
            return 0;
    }
    // Reading the stored settings must not undo the language the host chose.
    if (g_selectedLang)
        app.m_sCurLang = *g_selectedLang;
    in->ic.reset(static_cast<_stBODYINFO*>(app.m_oBodyInfo.GetBodyInfoFromNameEx(in->icName, 0, 0)));
    if (!in->ic)
        return 0;
    if (!BindConverter(*in->main))
        return 0;
    // Every later block describes the IC the converter was set up for: it must be this one.
    if (in->main->InitialAreaInfo(in->icName.c_str(), 0, 0, 0, "") != 1)
        return 0;
    app.m_pwndMain = in->main;
    // The host hears of nothing but the result: without language files there is
    // nothing to load, and no complaint about it.
    if (!mainui::ListLanguageFiles(app.m_strLangPath).empty())
        in->main->InitLanguage();

    SmartHost host;
    host.MakeROMRangedFormat =
        reinterpret_cast<SmartHost::MakeROMRangedFormatFn>(in->main->MakeROMRangedFormat);
    host.ParseROMRangedFormat =
        reinterpret_cast<SmartHost::ParseROMRangedFormatFn>(in->main->ParseROMRangedFormat);
    in->smart = std::make_unique<CSmartProgramming>(in->info.get(), in->ic.get(), host);
    in->smart->m_bOutsideHost = 1;
    TranslateNames(app, *in->smart);
    in->smart->InitializeOperation("", 0);
    g_instance = std::move(in);
    return 1;
}

void InitalizeData(const _stPARTIALLOCKFUN* partial) {
    std::lock_guard lock(g_lock);
    if (!g_instance || partial == nullptr)
        return;
    Instance& in = *g_instance;
    in.partial = *partial;
    in.smart->Host().bPartialEnabled = partial->bEnable != 0;
    TranslateNames(*in.app, *in.smart);
}

int ShowSmartBurn(const char* spcFile) {
    std::lock_guard lock(g_lock);
    if (!g_instance)
        return 0;
    Instance& in = *g_instance;
    DialogRequest request{*in.smart,
                          in.icName,
                          spcFile != nullptr ? spcFile : "",
                          in.partial ? &*in.partial : nullptr,
                          *in.app,
                          *in.main,
                          *in.info,
                          *in.ic};
    return g_dialog ? g_dialog(request) : ShowWithoutWindow(request);
}

int OutputSmartBurnData(int flags, BYTE** block, int* length) {
    std::lock_guard lock(g_lock);
    if (!g_instance || block == nullptr || length == nullptr)
        return 0;
    Instance& in = *g_instance;
    CSmartProgramming& smart = *in.smart;
    const _stBODYINFO& ic = *in.ic;
    *block = nullptr;
    *length = 0;
    smart.InitializeOperation("", 0);
    const bool erasable = (ic.nBodyType >= 2 && ic.nBodyType <= 4) || ic.bHasMXICFlash != 0;
    const bool blankCheckable = ic.nBodyType != 4 && ic.nBodyType != 5;
    if ((flags & kFlagErase) && erasable)
        smart.InitializeOperation(SmartOp::Erase, 0);
    if ((flags & kFlagBlankCheck) && blankCheckable)
        smart.InitializeOperation(SmartOp::BlankCheck, 0);
    if (flags & kFlagProgram)
        smart.InitializeOperation(SmartOp::Program, 0);
    if (flags & kFlagVerify)
        smart.InitializeOperation(SmartOp::Verify, 0);
    if (ic.nBodyType == 1)
        smart.m_CurOperation.bCheckID = 1;
    if (!smart.MakeAutoCommandData())
        return 0;
    *block = in.info->pbyAutocommand;
    *length = static_cast<int>(in.info->dwAutocommandLen);
    return 1;
}

int ParseSmartBurnData(BYTE* flags, const BYTE* block) {
    std::lock_guard lock(g_lock);
    if (!g_instance || flags == nullptr || block == nullptr)
        return 0;
    *flags = 0;
    // The block says how long it is; nothing past a length that cannot be a block is read.
    const std::size_t length = quillon::Le16(block);
    if (length < writer::autocmd::kMinSize)
        return 0;
    const std::span<const BYTE> bytes(block, length);
    const auto fields = writer::ReadAutoCommand(bytes);
    if (!fields || !fields->checksumOk)
        return 0;
    CSmartProgramming& smart = *g_instance->smart;
    const int result = smart.ParseAutoCommand(bytes);
    // The flags of what was read, also when the parse ended part-way.
    const _LAST_OPERATION& set = smart.m_CurOperation;
    *flags =
        static_cast<BYTE>((set.Erase.bSel ? kFlagErase : 0) | (set.BlankCheck.bSel ? kFlagBlankCheck : 0) |
                          (set.Program.bSel ? kFlagProgram : 0) | (set.Verify.bSel ? kFlagVerify : 0));
    return result;
}

int SaveConfig(const char* path) {
    std::lock_guard lock(g_lock);
    if (!g_instance)
        return 0;
    Instance& in = *g_instance;
    const std::string target = path != nullptr ? path : "";
    // For the voice IC a save without a name asks for one, and there is no one to ask.
    if (target.empty() && platform::EqualNoCase(in.icName, "voice"))
        return 0;
    spc::SpcFileHost host = FileHost(in);
    return spc::SaveConfig(*in.smart, host, 0, target);
}

void DestroySmartBurn() {
    std::lock_guard lock(g_lock);
    DestroyLocked();
}

void SetAppMessages(spc::SpcFileHost& host, CTessaroApp& app) {
    host.ShowError = [&app](int id, const std::string& text) {
        // The string's own text is translated; what follows it (a version, a name) is not.
        const std::string_view english = tessaro::LoadStringResource(id);
        const std::string suffix = text.starts_with(english) ? text.substr(english.size()) : std::string{};
        app.ShowMsgByID(id, "Error", 1, suffix, 1, nullptr);
    };
    host.ShowMissing = [&app](const std::string& path) { app.TestFileIsExist(path, 1); };
    host.ShowSaveResult = [&app](const std::string& path, bool ok) {
        app.ShowOpenSaveMsgToUI(app.m_pwndControl, path, 0, ok ? 1 : 0);
    };
}

} // namespace smartburn
