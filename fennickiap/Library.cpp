// FennickIap's start-up: Caddis from the library's own folder with the six
// adapter functions, and fennick.ini beside it. Any failure refuses the load,
// silently. The exports that only read or set state live here too.
#include "fennickiap/FennickIap.h"
#include "fennickiap/State.h"

#include "common/ModuleStartUp.h"
#include "platform/module.h"
#include "platform/paths.h"
#include "qtplatform/HostWindow.h"

namespace fennickiap {

namespace {

// Looks up one export into fn and reports whether it was found.
template <class F> bool Bind(HMODULE module, F& fn, const char* name) {
    fn = platform::GetProc<F>(module, name);
    return fn != nullptr;
}

// Finds the folder from the address of this library's own code and loads libcaddis.so from it.
// Because of &&, binding stops at the first missing export.
bool RunAttach(IapState& s) {
    const auto folder = platform::ModuleFolder(reinterpret_cast<const void*>(&RunAttach));
    s.caddisModule = LoadLibrary((folder / "libcaddis.so").string());
    if (!s.caddisModule)
        return false;
    auto& c = s.caddis;
    const bool bound =
        Bind(s.caddisModule, c.lock, "LockFennick") && Bind(s.caddisModule, c.unlock, "UnLockFennick") &&
        Bind(s.caddisModule, c.open, "OpenFennick") && Bind(s.caddisModule, c.close, "CloseFennick") &&
        Bind(s.caddisModule, c.readData, "Fennick_ReadData") &&
        Bind(s.caddisModule, c.writeData, "Fennick_WriteData");
    const auto ini = folder / "fennick.ini";
    // A missing export or ini file frees Caddis and clears the handle, so the state never points
    // into an unloaded library.
    if (!bound || !ReadFennickIni(ini, s.tables)) {
        FreeLibrary(s.caddisModule);
        s.caddisModule = nullptr;
        return false;
    }
    // Report texts come from the same ini file, and boxes go through the host's message-box path.
    s.messages.SetFile(ini);
    s.messages.SetBoxShower([](const std::string& text, const char* caption) {
        qtplatform::ShowHostMessageBox(text, caption, MB_OK);
    });
    return true;
}

quillon::ModuleStartUp<IapState>& Lib() {
    // The function-local static is built on the first call, with thread-safe initialisation.
    static quillon::ModuleStartUp<IapState> lib(&RunAttach);
    return lib;
}

bool Attach() {
    return Lib().Attach();
}

} // namespace

IapState* Attached() {
    return Lib().Attached();
}

} // namespace fennickiap

using fennickiap::Attached;
using fennickiap::IapState;

// Caddis stays loaded for the life of the process.
QUILLON_EXPORT int QuillonModuleAttach() {
    // 1 accepts the load and 0 refuses it.
    return fennickiap::Attach() ? 1 : 0;
}

QUILLON_EXPORT int GetErrorCodeID(int* code, int* category) {
    IapState* s = Attached();
    // Before attachment this reports a default LastReport.
    const fennickiap::LastReport last = s ? s->messages.Last() : fennickiap::LastReport{};
    if (code)
        *code = last.code;
    if (category)
        *category = last.category;
    return last.category;
}

QUILLON_EXPORT std::string GetErrorMsg() {
    IapState* s = Attached();
    return s ? s->messages.LastText() : std::string();
}

QUILLON_EXPORT int ShowMsg(int flag) {
    IapState* s = Attached();
    // Without state the flag is echoed back and nothing is kept.
    return s ? s->messages.SetShow(flag) : flag;
}

QUILLON_EXPORT int SetCloseFennickFlag(int flag) {
    IapState* s = Attached();
    if (s)
        s->closeAfterQuery = flag;
    return flag;
}

QUILLON_EXPORT int SetLang(int codePage) {
    if (IapState* s = Attached())
        s->messages.SetLanguage(codePage);
    return codePage;
}

// Only a pid/vid pair that appears among the adapters becomes current. An unknown pair leaves the
// current id as it was and returns 0.
QUILLON_EXPORT int SetAPID(WORD productId, WORD vendorId) {
    IapState* s = Attached();
    if (!s)
        return 0;
    for (const auto& row : s->tables.adapters)
        if (row.wPid == productId && row.wVid == vendorId) {
            s->SetCurrentApp({productId, vendorId});
            return 1;
        }
    return 0;
}

QUILLON_EXPORT std::string GetAPID(WORD* productId, WORD* vendorId) {
    IapState* s = Attached();
    if (!s)
        return {};
    // The ids are written out even when no row carries them. The name is that of the first
    // matching row, else empty.
    const fennickiap::AppId app = s->CurrentApp();
    if (productId)
        *productId = app.pid;
    if (vendorId)
        *vendorId = app.vid;
    for (const auto& row : s->tables.adapters)
        if (row.wPid == app.pid && row.wVid == app.vid)
            return row.name;
    return {};
}

QUILLON_EXPORT int GetFennickTypeEx(WORD productId, WORD vendorId) {
    IapState* s = Attached();
    if (!s)
        return -1;
    // If either id is 0, both are replaced by the current application's ids. For example, (0,
    // 0x1234) looks up the current pair. The result is -1 when not attached or when no row
    // matches.
    if (productId == 0 || vendorId == 0) {
        const fennickiap::AppId app = s->CurrentApp();
        productId = app.pid;
        vendorId = app.vid;
    }
    for (const auto& row : s->tables.adapters)
        if (row.wPid == productId && row.wVid == vendorId)
            return row.type;
    return -1;
}
