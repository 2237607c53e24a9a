// Programming files without a window: the file-type tables, the name helpers and
// the record layout decisions that reading and saving share.
#pragma once

#include "common/ByteOrder.h"
#include "platform/wintypes.h"

#include <cstdint>
#include <ctime>
#include <string>

namespace fileio {

// File-type codes, from the suffix of the file name.
inline constexpr int FILE_TYPE_OTP = 0;
inline constexpr int FILE_TYPE_MTP = 1;
inline constexpr int FILE_TYPE_BTP = 2;
inline constexpr int FILE_TYPE_VOC = 3;
inline constexpr int FILE_TYPE_DAT = 4;
inline constexpr int FILE_TYPE_V61 = 5;
inline constexpr int FILE_TYPE_PND = 7;
inline constexpr int FILE_TYPE_UNKNOWN = 255;

// Results of reading a record file.
inline constexpr DWORD READ_OK = 0;
inline constexpr DWORD READ_NO_IC = 1;
inline constexpr DWORD READ_BAD_CHECKSUM = 2;
inline constexpr DWORD READ_BAD_ADDRESS = 3;
inline constexpr DWORD READ_BAD_RECORD = 4;
inline constexpr DWORD READ_CANNOT_OPEN = 5;
// A readable file that holds no data record. Kept apart from READ_CANNOT_OPEN so
// that a valid head-only file is not reported as an unreadable path.
inline constexpr DWORD READ_NO_DATA = 6;

// Comment classes of programming files.
inline constexpr BYTE COMMENT_CFG_VER = 2;
inline constexpr BYTE COMMENT_IDE_VER = 9;
inline constexpr BYTE COMMENT_COMPILER_VER = 10;
inline constexpr BYTE COMMENT_LINKER_VER = 11;
inline constexpr BYTE COMMENT_PARTIAL = 15;
inline constexpr BYTE COMMENT_IDENTIFY = 16;
inline constexpr BYTE COMMENT_BTP = 18;
inline constexpr BYTE COMMENT_SPC = 19;
inline constexpr BYTE COMMENT_ISP = 20;

// The fewest text bytes a comment class needs; 0 for classes of any length. A
// shorter comment is ignored instead of being read past its end.
DWORD CommentMinLength(BYTE cls, const BYTE* text, DWORD length);

// The largest piece of an area in one data record, and the largest data area that
// fits one record (its length field counts the address and checksum too).
inline constexpr DWORD MAX_PIECE = 0xC000;
inline constexpr DWORD MAX_DATA_RECORD = 0xFFFA;

// Range buttons of the checksum.
inline constexpr int RANGE_CODE = 1201;
inline constexpr int RANGE_CODE_OPTION = 1202;
inline constexpr int RANGE_ALL = 1203;

// The file-information block.
inline constexpr DWORD FILE_INFO_LEN = 150;

// Why a file that a person or a host named cannot be read, from the error (errno)
// of the stat or open that failed.
enum class FileFault {
    kNotFound,     // no such file, or no such folder on the way
    kNoPermission, // the user may not read it, or may not enter a folder on the way
    kNotRegular,   // a folder, a FIFO, a device, a socket: nothing a file is read from
    kOther,        // anything else; the system's own words say what
};
FileFault FileFaultOf(int error);

// The refusal of such a file: the string-table text that names the fault, and what
// follows it (never translated). A missing file is named by its file name, as the
// missing-file message names it everywhere; every other fault by the whole path,
// since a folder on the way may be its cause, and one that only the system can
// explain carries the system's words.
struct FileFaultText {
    int id;
    std::string suffix;
};
FileFaultText DescribeFileFault(const std::string& path, int error);

// Why a file could not be saved at `path`, from the error (errno) of the step that
// failed: a destination that is no regular file is named so whatever the error; a
// folder that is there but takes no new file (a system folder such as /proc) is no
// missing folder. `suffix` carries the system's words where only they explain.
FileFaultText DescribeSaveFault(const std::string& path, int error);

// The file-name part of a path ('/' or '\\' separate folders).
std::string FileNamePart(const std::string& path);
// The file name without folder and extension.
std::string FileTitle(const std::string& path);
int FileTypeFromName(const std::string& path);
std::string FileExtFromFileType(int code);
std::string FileExtFromBodyType(DWORD bodyType, int bPnd);
// The package named in the file name after "PACKAGE", up to its last "."; empty
// when there is none. Folders never name a package.
std::string PackageFromName(const std::string& path);
// The path with the extension of its file-name part replaced by `ext` (added when
// it has none).
std::string ReplaceExtension(const std::string& path, const std::string& ext);
// A name the user typed for a file of kind `ext` (".MTP"), as a desktop file
// dialog's default suffix completes it: `ext` added when the file-name part has no
// "." at all; a name with any extension, an empty name or an empty `ext` unchanged.
std::string WithDefaultExtension(const std::string& path, const std::string& ext);
// The extension of the file-name part, with its "."; empty when it has none.
std::string ExtensionOf(const std::string& path);
// The save dialog's proposal: the path without its last four characters (its
// ".ext"), then "-read"; a name of four characters or fewer keeps nothing.
std::string ProposedSaveName(const std::string& path);
// Whole minutes from local midnight, 1 January 2007, to `now`.
DWORD TimeStampAt(std::time_t now);
// The driver field of the file-information block from the driver's path: the
// file name with leading characters of "DriverMCU_" and trailing characters of
// ".drv" trimmed (as sets, case counts), its ninth character removed when it has
// one, at most 12 characters.
std::string DriverField(const std::string& driverPath);

} // namespace fileio

namespace fileio {

// Controls of the main window that show the checksum and the verify code.
inline constexpr int IDC_CHECKSUM = 1034;
inline constexpr int IDC_VERIFY_CODE = 1036;

// Little-endian fields of records and blocks.
using quillon::Le16;
using quillon::Le32;
using quillon::PutLe16;
using quillon::PutLe32;

} // namespace fileio
