// Control ids of the main window: the view lays them out, the logic addresses
// them through tessaro::CUiWindow.
#pragma once

#include "platform/wintypes.h"

namespace mainui {

// WM_FUN_MESSAGE codes of window switching: run the operation handed back, and
// switch to another window (lParam its type: 6 RFID, 7 P-Timer).
inline constexpr WPARAM FUN_MSG_MULTI_UI_OP = 0x117;
inline constexpr WPARAM FUN_MSG_JUMP_TO_MULTI_UI = 0x119;

inline constexpr int IDC_BTN_BLANK = 1001;
inline constexpr int IDC_BTN_PROGRAM = 1002;
inline constexpr int IDC_BTN_VERIFY = 1003;
inline constexpr int IDC_BTN_LOCK = 1006;
inline constexpr int IDC_CHK_CHECK_ID = 1008;
inline constexpr int IDC_DETECTED_IC = 1012;
inline constexpr int IDC_PROGRESS = 1015;
inline constexpr int IDC_TAB_DATA = 1018;
inline constexpr int IDC_BTN_ERASE = 1019;
inline constexpr int IDC_OUTPUT_LIST = 1020;
inline constexpr int IDC_BTN_READ = 1021;
inline constexpr int IDC_BTN_SMART = 1022;
inline constexpr int IDC_IC_COMBO = 1033;
inline constexpr int IDC_BTN_DRIVER = 1053;
inline constexpr int IDC_BTN_CHECK_IC = 1196;
inline constexpr int IDC_BTN_RESET_PC = 1198;
inline constexpr int IDC_RANGE_CODE = 1201;
inline constexpr int IDC_RANGE_CODE_OPT = 1202;
inline constexpr int IDC_RANGE_ALL = 1203;
inline constexpr int IDC_FW_TEXT = 1217;
inline constexpr int IDC_OP_TIME = 1219;
inline constexpr int IDC_IC_VERSION = 1264;
inline constexpr int IDC_CHK_ERASE_BEFORE = 1269;
inline constexpr int IDC_CHK_AUTO_UPLOAD = 1276;
inline constexpr int IDC_CHK_PREV104 = 1317;
inline constexpr int IDC_SECURITY_MODE = 1465;
inline constexpr int IDC_DRIVER_INFO = 1483;
inline constexpr int IDC_CHK_BOOTLOADER = 1486;

} // namespace mainui
