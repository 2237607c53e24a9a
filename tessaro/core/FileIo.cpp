// The pure helpers of programming files (see FileIo.h).
#include "tessaro/core/FileIo.h"

#include "tessaro/resources/StringIds.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <string_view>
#include <sys/stat.h>
#include <system_error>

namespace fileio {

namespace {

// Takes the text by value and returns it upper-cased; each char goes through unsigned char so that
// bytes above 0x7F are valid input to toupper.
std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// Strips leading and trailing whitespace as isspace sees it; an all-blank text gives an empty
// string, since begin meets end.
std::string Trim(const std::string& text) {
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && blank(static_cast<unsigned char>(text[begin]))) {
        ++begin;
    }
    while (end > begin && blank(static_cast<unsigned char>(text[end - 1]))) {
        --end;
    }
    return text.substr(begin, end - begin);
}

// A file-type code paired with its upper-case extension, dot included; FileTypeFromName and
// FileExtFromFileType search kFileTypes by one column to get the other.
struct FileTypeRow {
    int code;
    std::string_view ext;
};

// One row per file type that the program opens and saves.
constexpr std::array<FileTypeRow, 7> kFileTypes{{
    {FILE_TYPE_OTP, ".OTP"},
    {FILE_TYPE_MTP, ".MTP"},
    {FILE_TYPE_BTP, ".BTP"},
    {FILE_TYPE_VOC, ".VOC"},
    {FILE_TYPE_DAT, ".DAT"},
    {FILE_TYPE_V61, ".V61"},
    {FILE_TYPE_PND, ".PND"},
}};

// The position of the extension's "." in the file-name part, or npos.
std::size_t ExtensionDot(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t dot = path.rfind('.');
    // A dot before the last separator belongs to a folder, so "dir.v1/file" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return std::string::npos;
    }
    return dot;
}

} // namespace

DWORD CommentMinLength(BYTE cls, const BYTE* text, DWORD length) {
    switch (cls) {
    case COMMENT_CFG_VER:
        return 2;
    case COMMENT_PARTIAL:
        return 9;
    case COMMENT_IDENTIFY:
        // COMMENT_IDENTIFY text is led by a count byte: a first byte of 5 needs 6 bytes; with no
        // text only the count byte itself is needed.
        return length >= 1 && text != nullptr ? 1u + text[0] : 1u;
    case COMMENT_BTP:
        return 5;
    case COMMENT_ISP:
        return 3;
    default:
        return 0;
    }
}

// Maps the errno of a failed stat or open onto the four faults; any errno not listed, 0 included,
// is kOther.
FileFault FileFaultOf(int error) {
    switch (error) {
    case ENOENT:
        return FileFault::kNotFound;
    case EACCES:
    case EPERM:
        return FileFault::kNoPermission;
    case EISDIR: // a folder
    case EINVAL: // what the regular-file open answers for a FIFO, a device or a socket
    case ENXIO:  // a FIFO without a writer, or a device that is not there
        return FileFault::kNotRegular;
    default:
        return FileFault::kOther;
    }
}

FileFaultText DescribeFileFault(const std::string& path, int error) {
    switch (FileFaultOf(error)) {
    case FileFault::kNotFound:
        return {IDS_ERR_FIND_FILE, FileNamePart(path)};
    case FileFault::kNoPermission:
        return {IDS_FILE_NO_PERMISSION, " " + path};
    case FileFault::kNotRegular:
        return {IDS_FILE_NOT_REGULAR, " " + path};
    case FileFault::kOther:
        break;
    }
    // Error 0 adds no parenthesis: an unexplained failure on "/a/b" gives " /a/b" alone, any other
    // error gives " /a/b (message)" with the generic category's text.
    const std::string why = error != 0 ? std::error_code(error, std::generic_category()).message() : "";
    return {IDS_FILE_UNREADABLE, " " + path + (why.empty() ? "" : " (" + why + ")")};
}

FileFaultText DescribeSaveFault(const std::string& path, int error) {
    struct stat st {};
    // The destination is checked first: an existing path that is a folder or device is reported as
    // not regular whatever errno the save gave.
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        return {IDS_SAVE_NOT_REGULAR, ""};
    }
    switch (error) {
    case ENOENT: {
        const std::filesystem::path folder = std::filesystem::path(path).parent_path();
        // A bare name such as "out.MTP" has an empty parent, so the working folder "." is tested;
        // a parent that is missing or not a folder means no folder, one that exists means it takes
        // no new file.
        if (::stat(folder.empty() ? "." : folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            return {IDS_SAVE_NO_FOLDER, ""};
        }
        return {IDS_SAVE_FOLDER_CLOSED, ""};
    }
    case ENOTDIR: // a file where the path needs a folder
        return {IDS_SAVE_NO_FOLDER, ""};
    case EACCES:
    case EPERM:
    case EROFS:
        return {IDS_SAVE_NO_PERMISSION, ""};
    case EISDIR:
    case EINVAL:
    case ENXIO:
        return {IDS_SAVE_NOT_REGULAR, ""};
    default:
        break;
    }
    // Unlisted errors carry only the system's text, since the save messages name no path.
    const std::string why = error != 0 ? std::error_code(error, std::generic_category()).message() : "";
    return {IDS_SAVE_UNWRITABLE, why.empty() ? "" : " (" + why + ")"};
}

std::string FileNamePart(const std::string& path) {
    // Both separators count, so "a/b\\c.OTP" gives "c.OTP"; a path ending in a separator gives an
    // empty name.
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FileTitle(const std::string& path) {
    const std::string name = FileNamePart(path);
    // The last dot of the name is used, so "dir/x.y.OTP" gives "x.y" and ".cfg" gives an empty
    // title.
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

int FileTypeFromName(const std::string& path) {
    const std::size_t dot = ExtensionDot(path);
    if (dot == std::string::npos) {
        return FILE_TYPE_UNKNOWN;
    }
    // Upper-casing makes the match case-blind: "prog.otp" gives FILE_TYPE_OTP; the whole tail from
    // the last dot must match, so "a.OTP.bak" is unknown.
    const std::string ext = Upper(path.substr(dot));
    for (const FileTypeRow& row : kFileTypes) {
        if (ext == row.ext) {
            return row.code;
        }
    }
    return FILE_TYPE_UNKNOWN;
}

std::string FileExtFromFileType(int code) {
    for (const FileTypeRow& row : kFileTypes) {
        // FILE_TYPE_V61 is excluded, so it and any code not in the table give an empty string.
        if (row.code == code && code != FILE_TYPE_V61) {
            return std::string(row.ext);
        }
    }
    return {};
}

std::string FileExtFromBodyType(DWORD bodyType, int bPnd) {
    // bPnd matters only for body types 1 to 3; types outside 1 to 7 give an empty extension.
    switch (bodyType) {
    case 1:
        return bPnd ? ".PND" : ".OTP";
    case 2:
    case 3:
        return bPnd ? ".PND" : ".MTP";
    case 4:
    case 5:
        return ".MEM";
    case 6:
        return ".ROP";
    case 7:
        return ".OPN";
    default:
        return {};
    }
}

std::string PackageFromName(const std::string& path) {
    const std::string name = Upper(FileNamePart(path));
    static constexpr std::string_view kKey = "PACKAGE";
    const std::size_t at = name.find(kKey);
    const std::size_t dot = name.rfind('.');
    // The first "PACKAGE" and the last dot are used and the result stays upper-case: "chip package
    // qfp.OTP" gives "QFP"; a dot before the end of the key gives empty.
    if (at == std::string::npos || dot == std::string::npos || dot < at + kKey.size()) {
        return {};
    }
    return Trim(name.substr(at + kKey.size(), dot - at - kKey.size()));
}

std::string ReplaceExtension(const std::string& path, const std::string& ext) {
    const std::size_t dot = ExtensionDot(path);
    // With no extension `ext` is appended: "dir.v1/file" with ".MTP" gives "dir.v1/file.MTP".
    return (dot == std::string::npos ? path : path.substr(0, dot)) + ext;
}

std::string WithDefaultExtension(const std::string& path, const std::string& ext) {
    const std::string name = FileNamePart(path);
    // Any dot in the name, even a trailing one as in "prog.", counts as an extension and leaves
    // the path unchanged.
    if (ext.empty() || name.empty() || name.find('.') != std::string::npos) {
        return path;
    }
    return path + ext;
}

std::string ExtensionOf(const std::string& path) {
    const std::size_t dot = ExtensionDot(path);
    // Keeps the case as written, unlike FileTypeFromName: "a.otp" gives ".otp".
    return dot == std::string::npos ? std::string() : path.substr(dot);
}

std::string ProposedSaveName(const std::string& path) {
    // Four characters are cut whatever the extension's length: "x/prog.OTP" gives "x/prog-read",
    // and "a.b" gives "-read".
    return (path.size() > 4 ? path.substr(0, path.size() - 4) : std::string()) + "-read";
}

DWORD TimeStampAt(std::time_t now) {
    std::tm start{};
    start.tm_year = 2007 - 1900;
    start.tm_mon = 0;
    start.tm_mday = 1;
    // mktime reads these fields as local time; tm_isdst of -1 lets it decide on daylight saving
    // itself.
    start.tm_isdst = -1;
    const std::time_t origin = std::mktime(&start);
    // A failing mktime or a time before the origin gives 0; one hour after the origin gives 60.
    if (origin == static_cast<std::time_t>(-1) || now < origin) {
        return 0;
    }
    return static_cast<DWORD>((now - origin) / 60);
}

std::string DriverField(const std::string& driverPath) {
    std::string name = FileNamePart(driverPath);
    static constexpr std::string_view kLeading = "DriverMCU_";
    static constexpr std::string_view kTrailing = ".drv";
    // Trimming is by character set, not prefix: "DriverMCU_ABC12345X.drv" loses leading set
    // characters up to "A" and trailing "drv." to leave "ABC12345X", whose ninth character is then
    // erased to give "ABC12345".
    const std::size_t first = name.find_first_not_of(kLeading);
    name = first == std::string::npos ? std::string() : name.substr(first);
    const std::size_t last = name.find_last_not_of(kTrailing);
    name = last == std::string::npos ? std::string() : name.substr(0, last + 1);
    if (name.size() >= 9) {
        name.erase(8, 1);
    }
    // The 12-character cap applies after the erase.
    return name.substr(0, std::min<std::size_t>(name.size(), 12));
}

} // namespace fileio
