// What the upload's steps share: the lengths the writer's blocks are checked
// against, the failure texts, and how a record buffer is made anew for a read.
#pragma once

#include "tessaro/mainwindow/MainUI.h"
#include "writer/brisalt/Brisalt.h"
#include "writer/protocol/AreaLayout.h"

#include <string>

namespace mainui::upload {

inline constexpr unsigned kInvalid = FUN_NOT_DONE;
inline constexpr const char* kErrInvalid =
    "ERR_0027: The data in the writer is invalid ! Please re-download file.";
inline constexpr const char* kErrNotStored =
    "ERR_0005: Failed to load the data in the writer ! Please re-download file.";
inline constexpr const char* kErrDriver = "ERR_0029: The driver type in the writer is not supported ! (";

// Why the writer refused an upload (`result`) of data it was given with the upload
// lock (its file information's lock byte, as this upload read it), and where the lock
// is lifted, for the road the upload came by; null for any other failure.
const char* UploadLockText(const _GLOBAL_INFO& g, unsigned result, DWORD caller);

// The device description up to the last field the upload reads (the function
// maps) and the reserved block that closes it.
inline constexpr DWORD kDdfProbe = 106;
inline constexpr DWORD kDdfName = 2;
inline constexpr DWORD kDdfNameLength = 12;
inline constexpr DWORD kDdfProductId = 15;
using lathom::layout::kDdfFuncMap;
using lathom::layout::kDdfFunMap1;
inline constexpr DWORD kFileInfoLength = 150;
inline constexpr DWORD kFileInfoShort = 26;
inline constexpr DWORD kChipInfoMost = 40;
inline constexpr DWORD kRcLength = 52;
inline constexpr DWORD kAsicProbe = 16;
inline constexpr DWORD kAutoCommandProbe = 2;
inline constexpr DWORD kAutoCommandLeast = 98;
inline constexpr DWORD kAutoCommandMost = 0x1000;
inline constexpr DWORD kUserDataProbe = 16;
inline constexpr DWORD kUserDataMost = 0x4000;
inline constexpr DWORD kUserDataLengthField = 8;

// A buffer of the shared record and its length field.
struct RecordBuffer {
    BYTE* data;
    DWORD length;
};

// Frees a record buffer and gives a fresh zero-filled one of `length` bytes (length
// 0 when none could be had) for the caller to store. The record is packed: its
// fields are read and set by value, never bound to references.
inline RecordBuffer Renewed(BYTE* old, DWORD length) {
    FreeRecordBuffer(old);
    BYTE* fresh = NewRecordBuffer(length);
    return {fresh, fresh != nullptr ? length : 0};
}

// A text for the output list of the window (or the caller's own channel).
void ShowToOutput(CTessaroApp& app, CMainUI& ui, DWORD caller, const std::string& text,
                  const std::string& suffix);

} // namespace mainui::upload
