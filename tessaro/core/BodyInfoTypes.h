// The records of the device database: the base record of every listed IC, the
// full description of one IC with its sub-records, package rows, programming
// speeds and the driver's version data. They are plain records because the
// current description travels in _GLOBAL_INFO::pBody to the operation library,
// which reads its leading fields; the arrays they point to are owned by the
// record and released with it (CBodyInfo::ReleaseBodyInfo / ReleaseBodyInfoBase).
#pragma once

#include "platform/wintypes.h"

#include <string>

// Body-type values of nBodyType.
inline constexpr DWORD BODY_TYPE_UNKNOWN = 0;
inline constexpr DWORD BODY_TYPE_OTP = 1;
inline constexpr DWORD BODY_TYPE_MTP = 2;
inline constexpr DWORD BODY_TYPE_MTP2 = 3;
inline constexpr DWORD BODY_TYPE_MEMORY = 4;
inline constexpr DWORD BODY_TYPE_MEMORY2 = 5;
inline constexpr DWORD BODY_TYPE_RFID = 6;
inline constexpr DWORD BODY_TYPE_PTIMER = 7;

// The voice address that marks an external serial flash in place of the voice area.
inline constexpr DWORD MXIC_FLASH_ADDRESS = 0xF0000000;

// The driver format version this program reads.
inline constexpr DWORD SUPPORTED_DRIVER_VERSION = 7;
// The version code by which a driver asks for the newest writer firmware files.
inline constexpr const char* UNFREE_DRIVER_VERSION = "X";

// Length of the LDO trim record sent to the writer (its first byte says so too).
inline constexpr DWORD TRIM_LDO_RECORD_SIZE = 0x2F;

struct _DRIVER_INFO {
    DWORD dwDrvFmtType; // [Version] VersionCode
    DWORD dwDrvVerDate; // first number of the driver file name
    DWORD dwDrvVerTime; // second number of the driver file name
};

// ICs that may stand in for an IC (same sizes), from [DriverChangeable].
struct _stDRIVERCHANGEARY {
    DWORD dwCount;
    std::string* pstrMCUlist; // dwCount names, owned
};

struct _stBODYINFOBASE {
    char szBody[16]; // at most 15 characters kept
    WORD nPID;
    WORD nOID;
    DWORD nBodyType;
    DWORD nSizeOfCode;
    DWORD nSizeOfOpt;
    DWORD nSizeOfData;
    DWORD nSizeOfVoice;
    BYTE byProgramIdx;
    DWORD nHideIC; // flag word of body field 30
    _stDRIVERCHANGEARY stDriverChangeAry;
};

struct _stPARTIALLOCK {
    BYTE byAddrOffset; // option byte holding the lock bit
    WORD byBit;        // the lock bit, as written in the driver
    DWORD dwFirstPage;
    DWORD dwLastPage;
};

struct _stPARTIALLOCKARY {
    DWORD dwCount;
    _stPARTIALLOCK* pPartialLock; // null when dwCount is 0
};

struct _stIGNORE {
    WORD wOffset; // word offset in the option area
    WORD wMask;   // bits to ignore
};

struct _stIGNOREARY {
    DWORD dwCount;
    _stIGNORE* pIgnore;
};

struct _stPACKLIST {
    DWORD dwCount;
    DWORD* pdwPackList; // 1-based table rows; 0 where the driver names no existing row
    DWORD dwDefault;    // position of the default package in the list
};

struct _stPROGRAMMING {
    WORD wDataClk;
    WORD wAddrClk;
    WORD wAddrShift;
};

struct _stISPDATA {
    INT bISP;
    INT nType;
    WORD wBLSize;
    char cISIPName[50];
};

struct _stBODYINFO {
    char szBody[16];
    DWORD nBodyType;
    DWORD nPID;
    DWORD nOID;
    DWORD nAddrOfCode;
    DWORD nSizeOfCode;
    DWORD nAddrOfOpt;
    DWORD nSizeOfOpt;
    DWORD nAddrOfData;
    DWORD nSizeOfData;
    DWORD nAddrOfVoice;
    DWORD nSizeOfVoice;
    DWORD nLockProAddr;
    DWORD nLockProMask;
    DWORD nLockDatAddr;
    DWORD nLockDatMask;
    _stPARTIALLOCKARY* pPartialLockAry; // always present once parsed
    INT m_nTimeTableIndex;
    _stPROGRAMMING stProgramming;
    INT bReset;
    BYTE byPROMWidth;
    INT bForceLockAfterProgram;
    INT bDetect12BitOID;
    char szVersion[10];
    INT bProgMode;
    WORD wProgramVDD;
    WORD wProgramVDDMask;
    WORD wProgramVDDAddr;
    char szTrimVolt[100];
    BYTE byAvaiableProgMode;
    INT bHasMXICFlash;
    BYTE byPowerOnReset;
    BYTE byNoDetectIC;
    BYTE byProgramSet;
    BYTE byMTPCheckID;
    INT bHideCode;
    BYTE byDataNULL;
    BYTE byPowerOnIdx;
    BYTE byProgramIdx;
    _stIGNOREARY* pIgnoreAry; // null when the IC has no [Ignore] entry
    _stPACKLIST stPackList;
    _stPACKLIST stLDOPackList;
    INT bISPType7;
    BYTE byISPBLSize;
    char cISPName[50];
    INT bEnableLDO;
    DWORD dwCustomizedFWVersion;
    WORD wRProgramAddr;
    WORD wRMask;
    WORD wCProgramAddr;
    WORD wCMask;
    DWORD dwDataPage;
    DWORD dwErasePage;
};

// One row of a pin-configuration table.
struct _PACK_INFO {
    INT bDIP = 0; // the package can be converted to DIP
    std::string strPackName;
};

struct _PROG_SPEED {
    char szSpeedName[50];
    BYTE byParType;
    WORD wValue;
};
