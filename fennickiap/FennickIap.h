// FennickIap: identifies the Fennick adapter plugged in (its model, whether it
// runs its application or waits in its boot loader) and rewrites its firmware.
// Models and texts come from fennick.ini beside the library; the adapter is
// reached through Caddis's adapter sharing (loaded from the same folder) or, for
// boot loaders and direct queries, over HID or WinUSB.
//
// Product id comes before vendor id wherever both are passed by value, except in
// ProductMatch. Text exports return a std::string by value (callers share this
// toolchain). Failures are reported as a code in a category (GetErrorCodeID),
// with a text from fennick.ini in the chosen language, shown in a message box
// unless ShowMsg(0) was called; a box is shown only once the adapter lock is free.
// While an update runs in the process, the update and adapter-query exports fail.
#pragma once

#include "platform/export.h"
#include "platform/wintypes.h"

#include <string>

QUILLON_EXPORT int GetErrorCodeID(int* code, int* category);
QUILLON_EXPORT std::string GetErrorMsg();
QUILLON_EXPORT int ShowMsg(int flag);
QUILLON_EXPORT int SetCloseFennickFlag(int flag);
// 936 "Simplified Chinese", 950 "Traditional Chinese", anything else "English"; returns the code page.
QUILLON_EXPORT int SetLang(int codePage);
QUILLON_EXPORT int SetAPID(WORD productId, WORD vendorId);
QUILLON_EXPORT std::string GetAPID(WORD* productId, WORD* vendorId);
QUILLON_EXPORT int GetFennickTypeEx(WORD productId, WORD vendorId);
QUILLON_EXPORT int Is32Bit();
// kind: 0 nothing found, 1 no answer, 2 in its boot loader, 3 the current application, 4 another one.
QUILLON_EXPORT int GetFennickType(WORD* kind);
// index: the adapter row running its application, -1 a boot loader, -2 none.
QUILLON_EXPORT int GetCurrentConnect(int* index);
QUILLON_EXPORT std::string GetCurrentConnectName();
QUILLON_EXPORT std::string GetCurrentConnectName2(WORD productId, WORD vendorId);
QUILLON_EXPORT int IsBootloader(WORD productId, WORD vendorId);
QUILLON_EXPORT int IsInBootloader();
QUILLON_EXPORT int ProductMatch(WORD vendorId, WORD productId, int* answered);
// `productIds` ends at its first 0.
QUILLON_EXPORT int ProductMatch2(WORD* vendorId, WORD* productId, const WORD* productIds);
// 0 success; see the result codes in fennickiap/Update.h.
QUILLON_EXPORT int UpdateFW(const char* imagePath, HWND wnd);
QUILLON_EXPORT int UpdateFW2(WORD productId, WORD vendorId, const char* imagePath, HWND wnd);
// The adapter box, modal on the caller's thread.
QUILLON_EXPORT void FennickBox();
