// The rules of the "Read locked IC's checksum" dialog without a window: the read
// of the checksum, verify code and identification code that programming left in
// a locked IC's option area, through the writer, and their decoding. The opener
// (the main window) fills in the checksum range and the IC family; the writer and
// the main window's image building are reached through ReadLockHost.
#pragma once

#include "platform/wintypes.h"

#include <functional>
#include <span>
#include <string>

struct _GLOBAL_INFO;
class CMainUI;

namespace readlock {

inline constexpr int IDD_READ_LOCK = 301;
inline constexpr int IDC_IDENT = 1443;
inline constexpr int IDC_CHECKSUM = 1444;
inline constexpr int IDC_VERIFY = 1445;
inline constexpr int IDC_READ = 1431;
inline constexpr int IDC_EXIT = 2;
inline constexpr int IDC_STATUS = 1466;
inline constexpr int IDC_FW = 1485;

inline constexpr char kTitle[] = "Read locked IC's checksum";
inline constexpr char kTextFormatError[] = "Checksum format error!";
inline constexpr char kTextNoChecksum[] = "No checksum!";
inline constexpr char kTextReadError[] = "Read error!";
inline constexpr char kTextNA[] = "N/A";
// The message shown for writers too old for the read.
inline constexpr int kMsgOldWriter = 202;

// What the dialog shows. `status` is an English text (the language file's key);
// the others are shown as they are.
struct ReadLockView {
    std::string ident;    // 1443
    std::string checksum; // 1444
    std::string verify;   // 1445
    std::string status;   // 1466
    std::string fw;       // 1485
    bool fwVisible = false;
    bool readEnabled = true; // 1431
    bool exitEnabled = true; // 2
};

// The selected IC's family and the checksum range chosen in the main window.
struct ReadLockFamily {
    BYTE byFlag = 0; // 1, 2 or 3; 0: none chosen
    bool bType2021 = false;
    bool bType31 = false;
    bool bType26 = false;
    bool bType8 = false;
};

// Decodes an option-area record into `view` (the texts it decides; the others
// are left alone). The record may be of any length: bytes beyond it read as 0.
void ShowChecksum(std::span<const BYTE> area, const ReadLockFamily& family, ReadLockView& view);

// What the read needs from the main window and the writer.
struct ReadLockHost {
    _GLOBAL_INFO* info = nullptr;   // the writer state and the shared image buffers
    bool bSkipICCheck = false;      // the default package is an "ICP" one, or DIP is set
    DWORD nSizeOfOpt = 0;           // the IC's option area in words
    std::function<int()> examineIC; // nonzero: the IC in the socket is the selected one
    std::function<int(unsigned, int, int, int, int, int)> funOperate; // 0 on success
    // Builds the IC's image space in info->pbyROMData; the option area's byte
    // offset in it, or -1 when the IC has none.
    std::function<int()> createROMDataSpace;
    std::function<void()> removeBootLoader;
    std::function<void(int id, const char* caption)> showMsgByID;
};

// The host on the main window (its writer, IC check and image building).
ReadLockHost ReadLockHostFor(CMainUI& ui);

class CReadLock {
public:
    int m_bRead = 0;
    ReadLockFamily m_family;
    ReadLockView m_view;

    // Read: runs to the end on the caller's thread; Read and Exit are enabled
    // again on every path.
    void OnRead(ReadLockHost& host);

private:
    void ReadByChecksumUpload(ReadLockHost& host);
    void ReadByImage(ReadLockHost& host);
};

} // namespace readlock
