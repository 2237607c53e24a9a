// UpdateFW and UpdateFW2: the adapter brought into its boot loader when its
// application runs, then the procedure of its model type, under the adapter lock.
#include "fennickiap/FennickIap.h"
#include "fennickiap/Queries.h"
#include "fennickiap/Update.h"

#include "caddis/bootloader/HidChannel.h"

#include "platform/clock.h"
#include "platform/winmsg.h"
#include "qtplatform/HostWindow.h"

#include <cstdio>

namespace fennickiap {

namespace {

constexpr DWORD kBootLoaderWaitMs = 200;
constexpr int kUpdateFWWaits = 100;
constexpr int kUpdateFW2Waits = 50;

// Marks the process as updating for the export's life: the transfers serve the
// caller's messages, and a handler must not start another update or query
// meanwhile; nor may another thread start a second update. Claimed at once, so
// two threads asking together cannot both run.
class Updating {
public:
    explicit Updating(IapState& s) : m_state(s), m_claimed(!s.updating.exchange(true)) {}
    ~Updating() {
        if (m_claimed)
            m_state.updating = false;
    }
    Updating(const Updating&) = delete;
    Updating& operator=(const Updating&) = delete;
    explicit operator bool() const { return m_claimed; }

private:
    IapState& m_state;
    bool m_claimed;
};

// A model type that has no update procedure ends the update before the adapter
// is touched, with the box "Type:n": an application whose signature page were
// erased would wait in its boot loader for a procedure that does not exist.
const fennick::boot::ModelLayout* ModelToUpdate(int type, Messages& messages) {
    if (const auto* model = fennick::boot::Model(type))
        return model;
    char text[32];
    std::snprintf(text, sizeof text, "Type:%d", type);
    messages.DeferBox(text);
    return nullptr;
}

struct Update {
    IapState& s;
    const std::filesystem::path file;
    HWND wnd;
    CFWIAP iap;
    LoadedImage image;

    int Fail(int result, int status, int report) {
        s.messages.SendStatus(wnd, status);
        s.messages.Report(report, kCategoryUpdate);
        return result;
    }
    // The image is loaded and checked before anything touches the adapter, so a
    // bad file never leaves it without firmware.
    bool Preload(int type) {
        if (LoadForModel(file, type, image))
            return true;
        ReportImageRefused(image, wnd, s.messages);
        return false;
    }
    int Run(int type) { return RunUpdate(iap, type, file, image, wnd, s.messages); }
};

int RunUpdateFW(Update& u) {
    IapState& s = u.s;
    QZ_HANDLE h = nullptr;
    if (const FENNICKID* bl = FindBootLoader(s, h)) {
        const auto info = AskInfo(u.iap, h);
        if (!info)
            return u.Fail(kUpdateInfo, kStatusGetInfo, kUpdateInfo);
        if (!info->Running())
            return u.Run(bl->type);
    }
    for (const auto& row : s.tables.adapters) {
        if (!(h = OpenShared(s, row.wVid, row.wPid)))
            continue;
        u.iap.Attach(h);
        if (IsCurrentApplication(s, row)) {
            const auto info = AskInfo(u.iap, h);
            if (!info)
                return u.Fail(kUpdateInfo, kStatusGetInfo, kUpdateInfo);
            if (!info->Running())
                return u.Run(row.type);
        }
        const auto* model = ModelToUpdate(row.type, s.messages);
        if (!model)
            return kUpdateNoAdapter;
        if (!u.Preload(row.type))
            return kUpdateImage;
        // Sends the running application to its boot loader.
        u.iap.ErasePage(model->signaturePage);
        u.iap.Drop();
        s.caddis.close(kInfinite);
        for (int i = 0; i < kUpdateFWWaits; ++i) {
            fennick::boot::WaitServing(kBootLoaderWaitMs);
            if (const FENNICKID* bl = FindBootLoader(s, h)) {
                u.iap.Attach(h);
                return u.Run(bl->type);
            }
        }
        return u.Fail(kUpdateReconnect, kStatusNoDevice, kUpdateReconnect);
    }
    return kUpdateNoAdapter;
}

int RunUpdateFW2(Update& u, WORD productId, WORD vendorId) {
    IapState& s = u.s;
    const FENNICKID* row = AdapterRow(s, productId, vendorId);
    if (!row)
        return u.Fail(kUpdateNotInIni, kStatusNotInIni, kUpdateNotInIni);
    QZ_HANDLE h = OpenShared(s, vendorId, productId);
    if (!h)
        return u.Fail(kUpdateReconnect, kStatusNoDevice, kUpdateReconnect);
    const auto info = AskInfo(u.iap, h);
    if (!info)
        return u.Fail(kUpdateInfo, kStatusGetInfo, kUpdateInfo);
    if (info->Running()) {
        const auto* model = ModelToUpdate(row->type, s.messages);
        if (!model)
            return kUpdateNoAdapter;
        if (!u.Preload(row->type))
            return kUpdateImage;
        u.iap.ErasePage(model->signaturePage);
        u.iap.Drop();
        s.caddis.close(kInfinite);
        // A model without a boot-loader row has nothing to wait for.
        const auto& bls = s.tables.bootLoaders;
        if (row->type < 0 || row->type >= static_cast<int>(bls.size()))
            return u.Fail(kUpdateReconnect, kStatusNoDevice, kUpdateReconnect);
        const FENNICKID& bl = bls[static_cast<std::size_t>(row->type)];
        bool found = false;
        for (int i = 0; i < kUpdateFW2Waits && !found; ++i) {
            fennick::boot::WaitServing(kBootLoaderWaitMs);
            if ((h = OpenShared(s, bl.wVid, bl.wPid))) {
                u.iap.Attach(h);
                found = true;
            }
        }
        if (!found)
            return u.Fail(kUpdateReconnect, kStatusNoDevice, kUpdateReconnect);
    }
    return u.Run(row->type);
}

// The frame both exports share: the busy flag and the cleared text, then the
// lock, the update and the end's close and release, their waits serving the
// host (the events of a Qt host's GUI thread too).
template <class F> int Guarded(const char* path, HWND wnd, F&& body) {
    IapState* s = Attached();
    if (!s)
        return kUpdateNoAdapter;
    const Updating updating(*s);
    if (!updating) {
        // The running update's adapter and lock are not touched; the last report
        // becomes why this one did not start.
        const BoxScope boxes(s->messages);
        s->messages.Report(8, kCategoryAccess, s->messages.Text(kUpdateBusyKey, kUpdateBusyText));
        return kUpdateNoAdapter;
    }
    s->messages.ClearText();
    int result = kUpdateNoAdapter;
    qtplatform::RunServingHost([&] {
        ExportScope scope(*s);
        if (!scope.Lock()) {
            s->messages.Report(8, kCategoryAccess);
            return;
        }
        Update u{*s, path ? std::filesystem::path(path) : std::filesystem::path(), wnd, {}, {}};
        result = path ? body(u) : u.Fail(kUpdateImage, kStatusOpenFile, kUpdateImage);
        s->caddis.close(kInfinite);
        u.iap.Drop();
    });
    return result;
}

} // namespace

} // namespace fennickiap

// On the GUI thread of a host's own Qt application the update's waits serve the
// application's events, so the host's window keeps painting and answering.
QUILLON_EXPORT int UpdateFW(const char* imagePath, HWND wnd) {
    return fennickiap::Guarded(imagePath, wnd,
                               [](fennickiap::Update& u) { return fennickiap::RunUpdateFW(u); });
}

QUILLON_EXPORT int UpdateFW2(WORD productId, WORD vendorId, const char* imagePath, HWND wnd) {
    return fennickiap::Guarded(imagePath, wnd, [&](fennickiap::Update& u) {
        return fennickiap::RunUpdateFW2(u, productId, vendorId);
    });
}
