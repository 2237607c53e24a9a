/*
 * Builds, seals, saves and loads operation files: a zero-filled head holding the version text and
 * the IC name, a body with the auto-command block and, when user data is chosen, the user-data
 * group, the stored record lengths and the preload names, then a 2-byte sum. Saving runs
 * BuildFile, which calls ConvertData and SealFile, then replaces the target file atomically.
 * Loading checks size, sum, version and IC name before ParseOpData, which finds the names through
 * PreloadNamesAt, refills the set. SpcFileHost carries the callbacks and the flags both directions
 * update: bIsModified, bHasSetWriter and the remembered path.
 */
#include "tessaro/settings/SpcFile.h"

#include "common/ByteOrder.h"
#include "common/ByteSum.h"
#include "platform/atomic_file.h"
#include "platform/regular_file.h"
#include "tessaro/settings/SmartProgramming.h"
#include "writer/protocol/AutoCommand.h"
#include "writer/protocol/UserData.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <system_error>
#include <utility>

namespace spc {
namespace {

bool SameNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Without a ShowError callback the error is dropped silently.
void Show(const SpcFileHost& host, int id, const std::string& text) {
    if (host.ShowError)
        host.ShowError(id, text);
}

bool AllDigits(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "V1.02" -> 1 and 2; every 'V' is dropped, the parts are split at '.'. Nothing
// for a text that is no version: each part must be decimal digits.
std::optional<std::pair<long, long>> VersionOf(const std::string& text) {
    // Every 'V' is removed, not only a leading one. A text without a dot yields an empty minor
    // part, which AllDigits refuses, so "V1" is no version. "V1.2.3" is refused as well, because
    // its minor part "2.3" holds a dot.
    std::string digits;
    std::copy_if(text.begin(), text.end(), std::back_inserter(digits), [](char c) { return c != 'V'; });
    const std::size_t dot = digits.find('.');
    const std::string major = digits.substr(0, dot);
    const std::string minor = dot == std::string::npos ? std::string{} : digits.substr(dot + 1);
    if (!AllDigits(major) || !AllDigits(minor))
        return std::nullopt;
    return std::pair{std::strtol(major.c_str(), nullptr, 10), std::strtol(minor.c_str(), nullptr, 10)};
}

bool IsOwnTemp(const SpcFileHost& host, const std::string& path) {
    if (host.tempFolder.empty())
        return false;
    // equivalent reports an error when either path is missing; the check on ec makes that count as
    // not our temp file.
    std::error_code ec;
    return std::filesystem::equivalent(host.tempFolder / kTempName, path, ec) && !ec;
}

} // namespace

int ExamineFileCheckSum(std::span<const BYTE> file) {
    if (file.size() < kSumSize)
        return 0;
    const std::size_t n = file.size() - kSumSize;
    // The bytes before the sum are added to the trailing little-endian word, and the file is
    // accepted when the low 16 bits come to zero. For example, bytes summing to 0x1234 need the
    // word 0xEDCC, since 0x1234 + 0xEDCC = 0x10000.
    const std::uint32_t sum = bytesum::Sum(file.first(n)) + quillon::Le16(&file[n]);
    return (sum & 0xFFFF) == 0 ? 1 : 0;
}

std::vector<BYTE> ConvertData(CSmartProgramming& smart, _GLOBAL_INFO& ref, std::string& error) {
    _GLOBAL_INFO* info = &ref;
    // The flag is raised for the MakeAutoCommandData call alone and lowered whatever that call
    // returns.
    smart.m_bSaveConfig = 1;
    const bool built = smart.MakeAutoCommandData();
    smart.m_bSaveConfig = 0;
    if (!built || info == nullptr || info->pbyAutocommand == nullptr) {
        error = smart.LastError().empty() ? "the auto-command block cannot be built" : smart.LastError();
        return {};
    }
    std::vector<BYTE> body(info->pbyAutocommand, info->pbyAutocommand + info->dwAutocommandLen);
    if (smart.m_CurOperation.bCheckSpecialData) {
        if (!smart.MakeSpecialData(0)) {
            error = smart.LastError();
            return {};
        }
        // A set with user data chosen but no entry in use has no group: the lengths and
        // names follow the auto-command block at once, and loading reads them there.
        if (info->pbySpecialData != nullptr)
            body.insert(body.end(), info->pbySpecialData, info->pbySpecialData + info->dwSpecialDataLen);
        const _SPECIAL_DATA& sp = smart.m_CurOperation.spSpecialData;
        // Each stored length is written low byte first, in the order of the set's records.
        for (WORD len : sp.wDataLens) {
            body.push_back(static_cast<BYTE>(len));
            body.push_back(static_cast<BYTE>(len >> 8));
        }
        for (const auto& name : sp.szPreload)
            body.insert(body.end(), name.begin(), name.end());
    }
    // The cap matches what LoadSPCFile accepts, so every file saved here can also be read back.
    if (body.size() > kMaxBody) {
        error = "the operation set does not fit an operation file";
        return {};
    }
    return body;
}

std::vector<BYTE> BuildFile(CSmartProgramming& smart, _GLOBAL_INFO& info, const std::string& icField,
                            std::string& error) {
    // The name must leave at least one zero byte in its head field, which LoadSPCFile's strnlen
    // relies on.
    if (icField.size() >= kIcFieldSize) {
        error = "the IC name \"" + icField + "\" is longer than 15 characters";
        return {};
    }
    const std::vector<BYTE> body = ConvertData(smart, info, error);
    // ConvertData returns an empty body on every failure and has already filled error.
    if (body.empty())
        return {};
    std::vector<BYTE> file(kHeadSize, 0);
    std::copy_n(kVersion, kVersionSize, file.begin());
    std::copy(icField.begin(), icField.end(), file.begin() + kVersionSize);
    file.insert(file.end(), body.begin(), body.end());
    SealFile(file);
    return file;
}

void SealFile(std::vector<BYTE>& file) {
    // Two bytes are appended so that ExamineFileCheckSum finds the whole file summing to zero
    // modulo 0x10000.
    const std::uint32_t sum = bytesum::Complement(file);
    file.push_back(static_cast<BYTE>(sum));
    file.push_back(static_cast<BYTE>(sum >> 8));
}

std::optional<std::size_t> PreloadNamesAt(std::span<const BYTE> body) {
    namespace ud = writer::userdata;
    const auto fields = writer::ReadAutoCommand(body);
    if (!fields || (fields->operation & writer::AUTO_OP_USER_DATA) == 0)
        return std::nullopt;
    // The user-data group, when present, starts right after the auto-command block. rest holds
    // that part together with everything after it.
    const auto rest = body.subspan(fields->length);
    std::size_t group = 0;
    if (!rest.empty() && rest[ud::kRecHead] == ud::kRecHeadMark) {
        if (rest.size() < ud::kHeaderSize)
            return std::nullopt;
        // The group's total length is read from its own header. Without the header mark, group
        // stays 0 and the stored lengths begin at rest's first byte.
        group = quillon::Le16(&rest[ud::kSPLens]);
        // A group holds at least its header.
        if (group < ud::kHeaderSize || group > rest.size())
            return std::nullopt;
    }
    // The stored lengths lie between the group and the names.
    const std::size_t names = group + kDataLensSize;
    if (names + kPreloadSize > rest.size())
        return std::nullopt;
    // The returned offset counts from the body's start. For example, a 40-byte auto-command block
    // and a 100-byte group put the names at 40 + 100 + kDataLensSize.
    return fields->length + names;
}

int ParseOpData(CSmartProgramming& smart, std::span<const BYTE> body, int enableSP) {
    // The set is cleared before parsing, so a failed parse leaves it empty; LoadSPCFile restores
    // the earlier set.
    smart.m_CurOperation.Clear();
    const auto fields = writer::ReadAutoCommand(body);
    if (!fields || smart.ParseAutoCommand(body) != 1)
        return -1;
    const std::size_t autoLens = fields->length;
    _LAST_OPERATION& set = smart.m_CurOperation;
    // When user data is off, or the caller disables it, only the auto-command block counts as
    // read.
    if (!set.bCheckSpecialData || !enableSP)
        return static_cast<int>(autoLens);
    const std::optional<std::size_t> names = PreloadNamesAt(body);
    if (!names)
        return -1;
    // The stored lengths are skipped: the records give them.
    const std::size_t group = *names - autoLens - kDataLensSize;
    if (group != 0 && smart.ParseSpecialData(body.subspan(autoLens, group)) != 1)
        return -1;
    auto& preload = set.spSpecialData.szPreload;
    for (std::size_t k = 0; k < preload.size(); ++k) {
        // Name k is read at k times the name size, which takes every name slot to be the same
        // size.
        std::copy_n(body.begin() + static_cast<std::ptrdiff_t>(*names + k * preload[k].size()),
                    preload[k].size(), preload[k].begin());
        // The last byte is forced to zero so every name ends inside its own slot.
        preload[k].back() = '\0';
    }
    // The result is the number of body bytes read, or -1 on failure.
    return static_cast<int>(*names + kPreloadSize);
}

int SaveConfig(CSmartProgramming& smart, SpcFileHost& host, int showResult, const std::string& path) {
    std::string target = path;
    const bool pathGiven = !path.empty();
    if (!pathGiven && SameNoCase(host.strFileType, "voice")) {
        // The voice IC's set is a file of the user's, never the temporary one.
        if (!host.strExtSPCFilePath.empty()) {
            target = host.strExtSPCFilePath;
        } else {
            // A refused or empty answer from the save dialog ends the save with 0 and writes
            // nothing.
            std::optional<std::string> chosen = host.AskSavePath ? host.AskSavePath() : std::nullopt;
            if (!chosen || chosen->empty())
                return 0;
            target = *chosen;
        }
    } else if (!pathGiven) {
        // The temp path is remembered even when the save that follows fails.
        target = (host.tempFolder / kTempName).string();
        if (host.pSPCFilePath != nullptr)
            *host.pSPCFilePath = target;
    }
    std::string error;
    if (host.pInfo == nullptr) {
        if (showResult && host.ShowSaveResult)
            host.ShowSaveResult(target, false);
        return 0;
    }
    // The alias, when set, goes into the head in place of the file type; LoadSPCFile accepts
    // either one.
    const std::string icField = host.strAlias.empty() ? host.strFileType : host.strAlias;
    const std::vector<BYTE> file = BuildFile(smart, *host.pInfo, icField, error);
    const bool ok = !file.empty() &&
                    platform::ReplaceFileAtomically(
                        target, std::string_view(reinterpret_cast<const char*>(file.data()), file.size()));
    if (ok)
        host.bIsModified = 0;
    // A default save to the temp file reports through FileSave unless bUploadBLFile is set. Every
    // other save shows its result only when showResult is set.
    if (ok && !pathGiven && !host.bUploadBLFile && host.FileSave)
        host.FileSave(); // the programming file reports its own save
    else if (showResult && host.ShowSaveResult)
        host.ShowSaveResult(target, ok);
    return ok ? 1 : 0;
}

int LoadSPCFile(CSmartProgramming& smart, SpcFileHost& host, const std::string& path, int quiet) {
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) {
        if (!quiet && host.ShowMissing)
            host.ShowMissing(path);
        return 0;
    }
    std::vector<BYTE> file;
    bool whole = false; // the read met the file's end
    if (const platform::UniqueStream in{platform::OpenRegularStream(path.c_str(), "rb")}) {
        // Head, at most the body buffer and the sum; anything longer cannot be ours.
        file.resize(kHeadSize + kMaxBody + kSumSize + 1);
        file.resize(std::fread(file.data(), 1, file.size(), in.get()));
        // A stream that fails to open leaves whole false, which the check below reports as a
        // format error.
        whole = std::feof(in.get()) != 0;
    }
    if (!whole || file.size() < kHeadSize + kSumSize || file.size() > kHeadSize + kMaxBody + kSumSize ||
        !ExamineFileCheckSum(file)) {
        if (!quiet)
            Show(host, kErrFormat, kTextFormat);
        return 0;
    }
    const std::string version(file.begin(), file.begin() + kVersionSize);
    const auto numbers = VersionOf(version);
    // A text that reads as no version is one this program cannot use either.
    if (!numbers || numbers->first > 1 || (numbers->first == 1 && numbers->second > 2)) {
        if (!quiet)
            Show(host, kErrVersion, std::string(kTextVersion) + " " + version + ")");
        return 0;
    }
    const char* field = reinterpret_cast<const char*>(&file[kVersionSize]);
    const std::string ic(field, strnlen(field, kIcFieldSize));
    // The IC check is skipped when the file names no IC, or when the host has neither a type nor
    // an alias.
    if (!ic.empty() && !(host.strFileType.empty() && host.strAlias.empty()) &&
        !SameNoCase(ic, host.strFileType) && !SameNoCase(ic, host.strAlias)) {
        if (!quiet)
            Show(host, kErrDriver, std::string(kTextDriver) + " " + ic);
        return 0;
    }
    const auto body = std::span<const BYTE>(file).subspan(kHeadSize, file.size() - kHeadSize - kSumSize);
    // A refused file leaves the set as it was: what the lists show stays what is sent.
    _LAST_OPERATION before = smart.m_CurOperation;
    if (ParseOpData(smart, body, host.bEnableSP) < 0) {
        smart.m_CurOperation = std::move(before);
        // This message is shown even when quiet is set.
        Show(host, kErrConfig, kTextConfig);
        // Only the window's own temporary file is dropped; a file the user chose stays.
        if (IsOwnTemp(host, path))
            std::filesystem::remove(path, ec);
        // A remembered path pointing to the refused file is forgotten, so the next save does not
        // go back to it.
        if (host.pSPCFilePath != nullptr && *host.pSPCFilePath == path)
            host.pSPCFilePath->clear();
        return 0;
    }
    // A loaded set counts as changed and not yet sent to the writer.
    host.bIsModified = 1;
    host.bHasSetWriter = 0;
    return 1;
}

} // namespace spc
