// The record every deliverable on the writer road shares. A front end owns it
// (zero-filled), Tessaro fills its data areas, Brisalt reads them for each
// transfer and writes the writer state back. It crosses library boundaries, so
// its field order, widths and 1-byte packing are fixed; pointers are native.
#pragma once

#include "platform/wintypes.h"

#include <cstddef>

struct _stBODYINFO;

inline constexpr DWORD CALLER_TYPE_UI = 0;       // main window
inline constexpr DWORD CALLER_TYPE_COPYDATA = 1; // a command-mode command
inline constexpr DWORD CALLER_TYPE_DOS_CMD = 2;  // console command line
inline constexpr DWORD CALLER_TYPE_WIN_APP = 3;  // outside program

// Brisalt's messages to the window given to SetMsgWnd.
inline constexpr UINT WM_FUN_MESSAGE = WM_USER + 200;
inline constexpr WPARAM FUN_MSG_TEXT = 0x100;  // lParam: const char* text
inline constexpr WPARAM FUN_MSG_RANGE = 0x110; // lParam: const int[2] {lower, upper}
inline constexpr WPARAM FUN_MSG_POS = 0x111;   // lParam: percent 0..100, -1 after a failed data block
inline constexpr WPARAM FUN_MSG_EVENT = 0x114; // lParam: 2 download the file again, 21 the chip is locked
// The end of an outside program's operation (WinAppInterface); lParam the operation,
// or 0 when the libraries could not be bound or the writer not connected.
inline constexpr WPARAM FUN_MSG_WINAPP_DONE = 0x200;
inline constexpr WPARAM FUN_MSG_WINAPP_FAILED = 0x201;

#pragma pack(push, 1)

struct _FILE_BUF {
    DWORD nSizeOfCod;
    DWORD nSizeOfOpt;
    DWORD nSizeOfDat;
    DWORD nSizeOfVoc;
    BYTE* pBufOfCod;
    BYTE* pBufOfOpt;
    BYTE* pBufOfDat;
    BYTE* pBufOfVoc;
};

// Values of bIsShowMsg: the operation layer sends no texts, all its texts and its
// progress, or only its error reports (an operation a caller runs quietly whose
// failure the user must still learn of).
inline constexpr INT SHOW_MSG_NONE = 0;
inline constexpr INT SHOW_MSG_ALL = 1;
inline constexpr INT SHOW_MSG_ERRORS_ONLY = 2;

struct _GLOBAL_INFO {
    INT bIsDebugMode;
    DWORD dwCallerType;
    INT bIsShowMsg;
    BYTE byNoWriter;
    WORD wDeviceType;
    DWORD dwFwVer;
    DWORD dwPurpose;
    DWORD dwWriterType;
    _stBODYINFO* pBody;
    _FILE_BUF FileBuf;
    BYTE* pbyROMData;
    DWORD dwROMDataLen;
    BYTE* pbyPartialLockMap;
    DWORD dwPartialLockMapLen;
    BYTE* pbyStatisticData;
    DWORD dwStatisticDataLen;
    BYTE* pbyAutocommand;
    DWORD dwAutocommandLen;
    BYTE* pbyDeviceDescription;
    DWORD dwDeviceDescriptionLen;
    BYTE* pbyFileInfo;
    DWORD dwFileInfoLen;
    BYTE* pbyRCDataArea;
    DWORD dwRCDataAreaLen;
    BYTE* pbyRCTempDataArea;
    DWORD dwRCTempDataAreaLen;
    BYTE* pbySpecialData;
    DWORD dwSpecialDataLen;
    BYTE* pbyCurrentSP;
    DWORD dwCurrentSPLen;
    BYTE* pbyTempBuf;
    DWORD dwTempBufLen;
    BYTE* pbySmartAdapter;
    DWORD dwSmartAdapterLen;
    BYTE* pbyPowerTable;
    DWORD dwPowerTableLen;
    INT bSecurityMode;
    BYTE byFwType;
    BYTE byFlashRomID;
    BYTE* pbyTrimLDO; // 47-byte LDO-trim record; its first byte is its length (0x2F)
    BYTE byMinVer;
};

#pragma pack(pop)

static_assert(sizeof(_FILE_BUF) == 16 + 4 * sizeof(void*));
static_assert(offsetof(_GLOBAL_INFO, dwCallerType) == 4);
static_assert(offsetof(_GLOBAL_INFO, bIsShowMsg) == 8);
static_assert(offsetof(_GLOBAL_INFO, byNoWriter) == 12);
static_assert(offsetof(_GLOBAL_INFO, wDeviceType) == 13);
static_assert(offsetof(_GLOBAL_INFO, dwFwVer) == 15);
static_assert(offsetof(_GLOBAL_INFO, dwPurpose) == 19);
static_assert(offsetof(_GLOBAL_INFO, dwWriterType) == 23);
static_assert(offsetof(_GLOBAL_INFO, pBody) == 27);
static_assert(offsetof(_GLOBAL_INFO, FileBuf) == 27 + sizeof(void*));
static_assert(sizeof(void*) != 8 || sizeof(_GLOBAL_INFO) == 254,
              "_GLOBAL_INFO is 254 bytes with 8-byte pointers");
static_assert(sizeof(void*) != 8 || offsetof(_GLOBAL_INFO, pbyROMData) == 83);
static_assert(sizeof(void*) != 8 || offsetof(_GLOBAL_INFO, bSecurityMode) == 239);
static_assert(sizeof(void*) != 8 || offsetof(_GLOBAL_INFO, byMinVer) == 253);
