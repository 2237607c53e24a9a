// The adapter queries: which model is plugged in, whether it runs its
// application or waits in its boot loader.
#include "fennickiap/Queries.h"
#include "fennickiap/FennickIap.h"

#include <algorithm>
#include <vector>

namespace fennickiap {

namespace boot = fennick::boot;

QZ_HANDLE OpenShared(IapState& s, WORD vendorId, WORD productId) {
    void* handle = nullptr;
    if (!s.caddis.open(vendorId, productId, &handle, kInfinite))
        return nullptr;
    return static_cast<QZ_HANDLE>(handle);
}

namespace {

// The first of these rows whose device OpenFennick opens, with its handle.
const FENNICKID* FirstOpened(IapState& s, const std::vector<FENNICKID>& rows, QZ_HANDLE& handle) {
    for (const auto& row : rows)
        if ((handle = OpenShared(s, row.wVid, row.wPid)))
            return &row;
    handle = nullptr;
    return nullptr;
}

} // namespace

const FENNICKID* FindBootLoader(IapState& s, QZ_HANDLE& handle) {
    return FirstOpened(s, s.tables.bootLoaders, handle);
}

std::optional<boot::Info> AskInfo(CFWIAP& iap, QZ_HANDLE handle) {
    iap.Attach(handle);
    boot::Info info;
    if (!iap.GetInfo(info))
        return std::nullopt;
    return info;
}

const FENNICKID* AdapterRow(const IapState& s, WORD productId, WORD vendorId) {
    for (const auto& row : s.tables.adapters)
        if (row.wPid == productId && row.wVid == vendorId)
            return &row;
    return nullptr;
}

bool IsCurrentApplication(const IapState& s, const FENNICKID& row) {
    const AppId app = s.CurrentApp();
    return row.wPid == app.pid && row.wVid == app.vid;
}

namespace {

// Null while the process runs an update: its handlers must not talk to the adapter then.
IapState* Usable() {
    IapState* s = Attached();
    return s && !s->updating ? s : nullptr;
}

// Takes the adapter lock for an export; a refusal is reported as an access failure.
bool LockOrReport(IapState& s, ExportScope& scope) {
    if (scope.Lock())
        return true;
    s.messages.Report(8, kCategoryAccess);
    return false;
}

// Runs a query export under the adapter lock, with the last message text cleared:
// 0 while the process cannot talk to the adapter or when the lock is refused.
template <class Body> int RunQuery(Body&& body) {
    IapState* s = Usable();
    if (!s)
        return 0;
    s->messages.ClearText();
    ExportScope scope(*s);
    // Going on without the lock would talk over another program and release a lock not held.
    if (!LockOrReport(*s, scope))
        return 0;
    return body(*s, scope);
}

// 1 when the opened device answers as a waiting boot loader, 0 when it runs its
// application; an unanswered info request is reported and counts as 0.
int BootLoaderAnswer(IapState& s, CFWIAP& iap, QZ_HANDLE handle) {
    if (auto info = AskInfo(iap, handle))
        return info->Running() ? 0 : 1;
    s.messages.Report(3, kCategoryUpdate);
    return 0;
}

} // namespace

} // namespace fennickiap

using namespace fennickiap;

QUILLON_EXPORT int GetFennickType(WORD* kind) {
    return RunQuery([&](IapState& s, ExportScope&) {
        WORD k = 0;
        int result = 0;
        CFWIAP iap;
        QZ_HANDLE h = nullptr;
        const FENNICKID* row = FindBootLoader(s, h);
        if (!row)
            row = FirstOpened(s, s.tables.adapters, h);
        if (row) {
            if (auto info = AskInfo(iap, h)) {
                k = !info->Running() ? 2 : IsCurrentApplication(s, *row) ? 3 : 4;
                result = 1;
            } else {
                k = 1;
            }
        }
        iap.Drop();
        if (kind)
            *kind = k;
        if (!result)
            s.messages.Report(k, kCategoryIdentify);
        return result;
    });
}

QUILLON_EXPORT int GetCurrentConnect(int* index) {
    if (index)
        *index = -2;
    return RunQuery([&](IapState& s, ExportScope& scope) {
        CFWIAP iap;
        const auto& rows = s.tables.adapters;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            QZ_HANDLE h = OpenShared(s, rows[i].wVid, rows[i].wPid);
            if (!h)
                continue;
            if (auto info = AskInfo(iap, h)) {
                if (index)
                    *index = info->Running() ? static_cast<int>(i) : -1;
                break;
            }
        }
        iap.Drop();
        if (!scope.Unlock()) {
            s.messages.Report(8, kCategoryAccess);
            return 0;
        }
        return 1;
    });
}

QUILLON_EXPORT std::string GetCurrentConnectName() {
    int index = -2;
    if (!GetCurrentConnect(&index))
        return {};
    if (index == -2)
        return "None";
    if (index == -1)
        return "Bootloader";
    IapState* s = Attached();
    return s && index < static_cast<int>(s->tables.adapters.size())
               ? s->tables.adapters[static_cast<std::size_t>(index)].name
               : std::string();
}

QUILLON_EXPORT std::string GetCurrentConnectName2(WORD productId, WORD vendorId) {
    IapState* s = Attached();
    const FENNICKID* row = s ? AdapterRow(*s, productId, vendorId) : nullptr;
    if (!row)
        return "None";
    if (IsBootloader(productId, vendorId) == 1)
        return "Bootloader";
    return row->name;
}

QUILLON_EXPORT int IsBootloader(WORD productId, WORD vendorId) {
    return RunQuery([&](IapState& s, ExportScope&) {
        const auto& bls = s.tables.bootLoaders;
        auto row = std::find_if(bls.begin(), bls.end(), [&](const FENNICKID& r) {
            return r.wPid == productId && r.wVid == vendorId;
        });
        if (row == bls.end())
            return 0;
        QZ_HANDLE h = OpenShared(s, row->wVid, row->wPid);
        if (!h)
            return 0;
        CFWIAP iap;
        const int result = BootLoaderAnswer(s, iap, h);
        iap.Drop();
        if (s.closeAfterQuery)
            s.caddis.close(kInfinite);
        return result;
    });
}

QUILLON_EXPORT int IsInBootloader() {
    return RunQuery([&](IapState& s, ExportScope&) {
        int result = 0;
        CFWIAP iap;
        QZ_HANDLE h = nullptr;
        if (FindBootLoader(s, h))
            result = BootLoaderAnswer(s, iap, h);
        iap.Drop();
        s.caddis.close(kInfinite);
        return result;
    });
}

// The direct queries open devices themselves; the adapter lock keeps them from
// talking over another program's exchange.
QUILLON_EXPORT int ProductMatch(WORD vendorId, WORD productId, int* answered) {
    if (answered)
        *answered = 0;
    IapState* s = Usable();
    if (!s)
        return 0;
    ExportScope scope(*s);
    if (!LockOrReport(*s, scope))
        return 0;
    CFWIAP iap;
    for (const auto& row : s->tables.adapters) {
        if (!iap.Open(row.wVid, row.wPid))
            continue;
        if (answered)
            *answered = 1;
        boot::Info info;
        if (!iap.GetInfo(info)) {
            s->messages.Report(3, kCategoryUpdate);
            return 0;
        }
        return info.Running() && row.wVid == vendorId && row.wPid == productId ? 1 : 0;
    }
    return 0;
}

QUILLON_EXPORT int ProductMatch2(WORD* vendorId, WORD* productId, const WORD* productIds) {
    IapState* s = Usable();
    auto give = [&](WORD vid, WORD pid, int result) {
        if (vendorId)
            *vendorId = vid;
        if (productId)
            *productId = pid;
        return result;
    };
    if (!s)
        return give(0, 0, 0);
    ExportScope scope(*s);
    if (!LockOrReport(*s, scope))
        return give(0, 0, 0);
    // The list carries no length: it ends at its first product id 0.
    std::vector<WORD> listed;
    for (const WORD* p = productIds; p && *p; ++p)
        listed.push_back(*p);
    CFWIAP iap;
    for (WORD pid : listed)
        if (iap.Open(fennick::kVendorId, pid))
            return give(fennick::kVendorId, pid, 1);
    for (const auto& row : s->tables.adapters) {
        if (std::find(listed.begin(), listed.end(), row.wPid) != listed.end())
            continue;
        if (iap.Open(row.wVid, row.wPid))
            return give(row.wVid, row.wPid, 1);
    }
    return give(0, 0, 0);
}

QUILLON_EXPORT int Is32Bit() {
    IapState* s = Usable();
    if (!s)
        return 0;
    ExportScope scope(*s);
    if (!scope.Lock())
        return 0;
    QZ_HANDLE h = nullptr;
    const FENNICKID* row = FirstOpened(*s, s->tables.adapters, h);
    return row && (row->type == 1 || row->type == 2) ? 1 : 0;
}
