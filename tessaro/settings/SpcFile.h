// Operation files (.spc): one smart-programming operation set on disk. The file is a
// 5-byte version text, a 16-byte IC field, the auto-command block, and - when the set
// writes user-specified data - that block's first group, the three data lengths and
// the three 200-byte preload file names, closed by a 16-bit file sum.
#pragma once

#include "common/GlobalInfo.h"
#include "platform/wintypes.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

class CSmartProgramming;

namespace spc {

inline constexpr char kVersion[] = "V1.02";
inline constexpr std::size_t kVersionSize = 5;
inline constexpr std::size_t kIcFieldSize = 16; // 15 characters and a terminator
inline constexpr std::size_t kHeadSize = kVersionSize + kIcFieldSize;
inline constexpr std::size_t kSumSize = 2;
inline constexpr std::size_t kMaxBody = 32768;
inline constexpr std::size_t kDataLensSize = 6;
inline constexpr std::size_t kPreloadSize = 600;
inline constexpr char kTempName[] = "spc.tmp";

// Message ids and texts shown for a refused file.
inline constexpr int kErrFormat = 24;
inline constexpr char kTextFormat[] = "ERR_0010: Invalid SPC file format !";
inline constexpr int kErrVersion = 25;
inline constexpr char kTextVersion[] =
    "ERR_0011: This SPC file version cannot be used in this program version ! (Version:";
inline constexpr int kErrDriver = 26;
inline constexpr char kTextDriver[] = "ERR_0012: Driver type mismatched ! Driver type in File is";
inline constexpr int kErrConfig = 210;
inline constexpr char kTextConfig[] = "SPC file config Invalid!";

// What loading and saving use of the window around them; every hook may be empty.
struct SpcFileHost {
    std::string strFileType; // the current IC's name
    std::string strAlias;    // the main window's alias for it, may be empty
    int bEnableSP = 1;       // user-specified data is available
    int bUploadBLFile = 0;
    _GLOBAL_INFO* pInfo = nullptr;       // the shared record the smart object builds its blocks into
    int bIsModified = 0;                 // the set changed since the last save or load
    int bHasSetWriter = 0;               // the set has been sent to the writer
    std::string* pSPCFilePath = nullptr; // the main window's m_strSPCFilePath
    std::filesystem::path tempFolder;    // where spc.tmp lives
    // Where the voice IC's set goes without a path: the caller's operation file, else
    // the user's choice ("Save Operation File"; nothing when cancelled).
    std::string strExtSPCFilePath;
    std::function<std::optional<std::string>()> AskSavePath;
    // The main window's File Save: a set saved without a path goes with the programming file.
    std::function<void()> FileSave;
    // An error box: string id, whole text, title "Error".
    std::function<void(int id, const std::string& text)> ShowError;
    // The file-not-found message of the application.
    std::function<void(const std::string& path)> ShowMissing;
    // The open/save result message (kind 0): file and success.
    std::function<void(const std::string& path, bool ok)> ShowSaveResult;
};

// 1 when the 16-bit sum of all bytes but the last two plus the last two read as a
// 16-bit value is 0.
int ExamineFileCheckSum(std::span<const BYTE> file);
// The body after the head: auto-command block, then (with user data) the group,
// lengths and names. Empty with the reason in `error` when a block cannot be built.
std::vector<BYTE> ConvertData(CSmartProgramming& smart, _GLOBAL_INFO& info, std::string& error);
// The whole file for `icField`; empty with the reason in `error` when the name does
// not fit the field or a block cannot be built.
std::vector<BYTE> BuildFile(CSmartProgramming& smart, _GLOBAL_INFO& info, const std::string& icField,
                            std::string& error);
// Appends the 16-bit sum that makes the whole file's sum check out (ExamineFileCheckSum).
void SealFile(std::vector<BYTE>& file);
// Where a body holds its three preload file names: after the auto-command block, the
// user data's first group (when it has one) and the three data lengths. Nothing when
// the set writes no user data or a part does not fit the body.
std::optional<std::size_t> PreloadNamesAt(std::span<const BYTE> body);
// Reads a body into the operation set: -1 when the auto-command block is invalid,
// otherwise the body bytes used.
int ParseOpData(CSmartProgramming& smart, std::span<const BYTE> body, int enableSP);

// Writes the operation set to `path` (empty: spc.tmp in the temporary folder, which
// then becomes the host's m_strSPCFilePath) through a file beside it and a rename, so
// a failed save leaves the old file whole. 1 on success, 0 on failure.
int SaveConfig(CSmartProgramming& smart, SpcFileHost& host, int showResult, const std::string& path);
// Checks and loads a file into the operation set: 1, or 0 with the message shown
// (unless quiet; a configuration that does not parse is always reported). Only the
// window's own spc.tmp is ever deleted, never a file the user picked.
int LoadSPCFile(CSmartProgramming& smart, SpcFileHost& host, const std::string& path, int quiet);

} // namespace spc
