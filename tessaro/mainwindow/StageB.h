// The writer transfers that finish an IC selection (stage B) and the writer's
// display data: the rules and block layouts as pure functions, shared by the main
// object and its tests.
#pragma once

#include "platform/wintypes.h"
#include "writer/protocol/LcdData.h"
#include "writer/protocol/SecurityCode.h"

#include <array>
#include <span>

namespace stageb {

// Which steps the writer's automatic command gets for a selected IC.
struct AutoSteps {
    int bCheckID = 0;
    bool erase = false;
    bool blankCheck = false;
    bool program = true; // Program always goes with its Verify
    bool lock = false;
};
// Body types 4 and 5 (memories) take neither Blank Check nor Lock, the voice chip no
// Lock; Erase goes to the erasable types 2..4 and to ICs with an external flash.
AutoSteps StageBAutoSteps(DWORD bodyType, bool externalFlash, bool voiceChip, BYTE mtpCheckId);

// ---- the writer's display (LCD) data, data kind 33 -------------------------------------------
inline constexpr int LCD_SUB_HEADER = writer::lcd::kSubHeader;
inline constexpr int LCD_SUB_CODE = writer::lcd::kSubCode;
inline constexpr int LCD_SUB_OPTION = writer::lcd::kSubOption;
inline constexpr int LCD_SUB_SECURITY = writer::lcd::kSubSecurity;
inline constexpr DWORD kLcdHeaderSize = writer::lcd::kHeaderSize;
inline constexpr DWORD kLcdSecuritySize = 64;
// The byte of the option image whose two low bits the display program needs set
// (the low byte of option word 8), unless the writer runs in its K770 mode.
inline constexpr DWORD kLcdOptionFlagsByte = 16;
inline constexpr BYTE kLcdOptionFlags = 0x03;
// The display controller that the display programs are written for.
inline constexpr const char* kLcdController = "QZ71K3";

// Header: length 34, the 24-bit version, zeros, and the 16-bit two's complement of
// the byte sum of bytes 0..31.
std::array<BYTE, kLcdHeaderSize> LcdHeaderBlock(DWORD version);

// The security block's check word: the file checksum in mode 1, 0xFF00 in mode 2,
// 0xFFFF otherwise.
WORD LcdCheckWord(int mode, WORD fileChecksum);

// Security block: all 0xFF but the version's low 16 bits, the check word, the
// burn-count limit and the file code and password of the security settings.
std::array<BYTE, kLcdSecuritySize> LcdSecurityBlock(DWORD version, WORD checkWord, DWORD burnCountLimit,
                                                    std::span<const BYTE, writer::kFileCodeBytes> fileCode,
                                                    std::span<const BYTE, writer::kPasswordBytes> password);

// The length the writer reports for the display data it holds (bytes 1..2 after a
// 0x5A mark for a writer of type 1, bytes 0..1 for type 3); 0 when none.
WORD LcdReadBackLength(DWORD writerType, std::span<const BYTE> head);

} // namespace stageb
