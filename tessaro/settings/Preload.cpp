/*
 * Reads preload files into lists of 32-bit values and writes those lists back out as files.
 * ReadPreloadFile checks the file, limits its size and picks the text or binary reader from the
 * extension; each reader replaces `values` only when it succeeds. SavePreloadAsFiles and
 * KeepPreloadFilesBeside both name their files from ExportBase as "<base><k>.BIN" and
 * "<base><k>.TXT", where k is the entry index. The TXT name goes into the entry's fixed-size name
 * field, so both functions refuse any name that would not fit with its terminating zero.
 */
#include "tessaro/settings/Preload.h"

#include "common/ByteOrder.h"
#include "common/HexDigit.h"
#include "platform/atomic_file.h"
#include "platform/regular_file.h"
#include "tessaro/settings/SpcFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace preload {
namespace {

std::string TooMany() {
    return "The preload file holds more than " + std::to_string(kMaxValues) + " values";
}

// One non-empty, lower-cased line: the digits of its base from the start, then the
// base's suffix ("h", "b" or nothing) and trailing blanks only. Nothing for a line
// without digits, with other text or with a value over 32 bits.
std::optional<DWORD> ValueOf(std::string_view line) {
    // The base comes from a suffix letter found anywhere in the line, with 'h' tested first: "1bh"
    // reads as hexadecimal, so its 'b' is a digit. "101b" reads as binary (5), and "42" as
    // decimal.
    const int base = line.find('h') != std::string_view::npos   ? 16
                     : line.find('b') != std::string_view::npos ? 2
                                                                : 10;
    std::uint64_t v = 0;
    std::size_t i = 0;
    // The loop stops at the first character that is not a digit of the base. The 64-bit sum
    // catches any value above 32 bits after each digit, and one more digit cannot overflow 64
    // bits.
    for (int d; i < line.size() && (d = quillon::DigitValue(line[i], base)) != quillon::kNotADigit; ++i) {
        v = v * static_cast<unsigned>(base) + static_cast<unsigned>(d);
        if (v > 0xFFFFFFFFu)
            return std::nullopt;
    }
    // A line such as "h" or "x5" has no leading digits.
    if (i == 0)
        return std::nullopt;
    // The suffix must come right after the digits: "ffh" gives 255, but "ff h" and "ff" are
    // refused.
    if (base != 10) {
        if (i == line.size() || line[i] != (base == 16 ? 'h' : 'b'))
            return std::nullopt;
        ++i;
    }
    // Only trailing blanks may follow, and '\r' counts as a blank so that CRLF files are read.
    for (; i < line.size(); ++i)
        if (line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
            return std::nullopt;
    return static_cast<DWORD>(v);
}

} // namespace

int ReadTextForm(std::span<const BYTE> file, std::vector<DWORD>& values, PreloadMessage& message) {
    if (file.empty()) {
        message = {kErrEmpty, kTextEmpty};
        return 0;
    }
    const std::string_view text(reinterpret_cast<const char*>(file.data()), file.size());
    std::vector<DWORD> out;
    std::size_t lineNo = 0;
    // The final line is read even without a newline, because `nl` falls back to the text's end.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t nl = std::min(text.find('\n', at), text.size());
        std::string_view line = text.substr(at, nl - at);
        at = nl + 1;
        ++lineNo;
        line.remove_prefix(std::min(line.find_first_not_of(' '), line.size()));
        line.remove_prefix(std::min(line.find_first_not_of('\t'), line.size()));
        // Blank lines add no value, but `lineNo` still counts them so that the error names the
        // file's real line.
        if (line.empty() || line == "\r")
            continue;
        // This is checked before a value is added, so the line holding value 16384 is refused.
        if (out.size() == kMaxValues) {
            message = {0, TooMany()};
            return 0;
        }
        // Lower-casing lets "FFH" and "101B" match the lower-case suffixes.
        std::string lower(line);
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        const auto v = ValueOf(lower);
        if (!v) {
            // A cut or unreadable line would give a wrong or repeated serial number.
            message = {0, "Line " + std::to_string(lineNo) +
                              " of the preload file holds no value or a value over 32 bits"};
            return 0;
        }
        out.push_back(*v);
    }
    values = std::move(out);
    return 1;
}

int ReadBinaryForm(std::span<const BYTE> file, std::vector<DWORD>& values, PreloadMessage& message) {
    if (file.empty()) {
        message = {kErrEmpty, kTextEmpty};
        return 0;
    }
    if (file.size() > kMaxBinaryBytes) {
        message = {0, "The preload file is longer than " + std::to_string(kMaxBinaryBytes) + " bytes"};
        return 0;
    }
    // The count rounds up: 5 bytes give 2 values, and the second holds only byte 4, in its low
    // byte.
    std::vector<DWORD> out((file.size() + 3) / 4, 0);
    for (std::size_t i = 0; i < file.size(); ++i)
        out[i / 4] |= DWORD{file[i]} << (8 * (i % 4));
    values = std::move(out);
    return 1;
}

bool IsTextPath(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    // The extension must be exactly the dot plus three characters.
    if (dot == std::string::npos || path.size() - dot != 4)
        return false;
    std::string ext = path.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".txt";
}

int ReadPreloadFile(const std::string& path, std::vector<DWORD>& values, PreloadMessage& message) {
    // Only a regular file is read: a FIFO or a device in its place would block the
    // read for ever or never end.
    auto file = platform::ReadRegularFile(path.c_str());
    if (!file) {
        // errno is taken at once, before later calls can change it.
        const int error = errno;
        // The message starts as "not found" with the path as its text. The branches below change
        // it only for a file that is not regular or cannot be read.
        message = {0, path, "Error", true};
        if (error == EINVAL || error == EISDIR) {
            message.notRegular = true;
            message.text = "Preload file \"" + path + "\" is not a regular file !";
        } else if (error != ENOENT) {
            // There, but not to be read (no permission, a folder on the way that is
            // a file): "not found" would send the user looking for it.
            message.missing = false;
            message.text = "Preload file \"" + path + "\" cannot be read: " + std::strerror(error) + " !";
        }
        return 0;
    }
    const bool text = IsTextPath(path);
    // Neither form can fill more than a list's worth from far larger files.
    const std::size_t cap = text ? 64u * 1024 * 1024 : kMaxBinaryBytes + 1;
    if (file->size() > cap)
        file->resize(cap);
    // A text file that reaches the cap is refused instead of being read with its last line cut.
    if (text && file->size() == cap) {
        message = {0, TooMany()};
        return 0;
    }
    return text ? ReadTextForm(*file, values, message) : ReadBinaryForm(*file, values, message);
}

std::vector<BYTE> ValueBytes(std::span<const DWORD> values) {
    std::vector<BYTE> out(4 * values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        quillon::PutLe32(&out[4 * i], values[i]);
    return out;
}

std::string ExportBase(const std::string& spcPath) {
    const std::size_t dot = spcPath.rfind('.');
    const std::size_t slash = spcPath.rfind('/');
    // A dot in a folder name is no extension: "/a.b/prog" gives "/a.b/prog_", and "/x/prog.hex"
    // gives "/x/prog_".
    const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExt ? spcPath.substr(0, dot) : spcPath) + "_";
}

int SavePreloadAsFiles(_SPECIAL_DATA& sp, const std::string& base, std::vector<std::string>& saved,
                       std::string& error) {
    // The loop is bounded by both the record count and the records present.
    for (std::size_t k = 0; k < std::min<std::size_t>(sp.byTypeCnt, sp.spRecord.size()); ++k) {
        const _SP_RECORD& r = sp.spRecord[k];
        if (r.byRecType != 1)
            continue;
        // Entries keep 1 to 4 bytes per value; both files hold one 32-bit value each.
        const std::size_t width = std::clamp<std::size_t>(r.byDataSize / 8, 1, 4);
        const std::vector<BYTE>& data = sp.pbyDataBuf[k];
        // Bytes left over after the last whole value are dropped.
        const std::size_t count = std::min<std::size_t>(sp.wDataLens[k], data.size()) / width;
        std::vector<DWORD> values(count, 0);
        for (std::size_t i = 0; i < count; ++i)
            for (std::size_t b = 0; b < width; ++b)
                values[i] |= DWORD{data[i * width + b]} << (8 * b);
        const std::vector<BYTE> bin = ValueBytes(values);
        std::string txt;
        char line[16];
        for (DWORD v : values) {
            // Each value is written as eight upper-case hexadecimal digits with an "h" suffix.
            // ValueOf reads this back after lower-casing.
            std::snprintf(line, sizeof line, "%08Xh\r\n", static_cast<unsigned>(v));
            txt += line;
        }
        const std::string binName = base + std::to_string(k) + ".BIN";
        const std::string txtName = base + std::to_string(k) + ".TXT";
        // The field needs room for a terminating zero.
        if (txtName.size() >= sp.szPreload[k].size()) {
            error = "The preload file name " + txtName + " is longer than " +
                    std::to_string(sp.szPreload[k].size() - 1) + " characters";
            return 0;
        }
        for (const auto& [name, bytes] :
             {std::pair<const std::string&, std::string_view>{
                  binName, {reinterpret_cast<const char*>(bin.data()), bin.size()}},
              std::pair<const std::string&, std::string_view>{txtName, txt}}) {
            if (!platform::ReplaceFileAtomically(name, bytes)) {
                error = "Cannot write " + name;
                return 0;
            }
            saved.push_back(name);
        }
        // The field is zero-filled before the copy, so no tail of a longer old name remains.
        sp.szPreload[k].fill('\0');
        std::copy(txtName.begin(), txtName.end(), sp.szPreload[k].begin());
    }
    return 1;
}

int KeepPreloadFilesBeside(const std::string& spcPath, const std::string& savedFile,
                           const std::filesystem::path& privateFolder, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // If there is no operation file, there is nothing to keep; this counts as success.
    if (spcPath.empty() || !fs::is_regular_file(spcPath, ec))
        return 1;
    const std::optional<std::vector<BYTE>> read = platform::ReadRegularFile(spcPath.c_str());
    // A file that is no operation file names nothing to keep; it is saved as it is.
    if (!read || read->size() < spc::kHeadSize + spc::kSumSize || !spc::ExamineFileCheckSum(*read))
        return 1;
    // The checksum is taken off so that the name fields can be edited; SealFile later seals the
    // file again.
    std::vector<BYTE> file(read->begin(), read->end() - spc::kSumSize);
    const std::optional<std::size_t> names =
        spc::PreloadNamesAt(std::span<const BYTE>(file).subspan(spc::kHeadSize));
    if (!names)
        return 1;
    // kNameRoom is the length of one entry's name field.
    constexpr std::size_t kNameRoom = std::tuple_size_v<decltype(_SPECIAL_DATA::szPreload)::value_type>;
    const std::string base = ExportBase(savedFile);
    struct Kept {
        std::size_t at;
        std::string name;
    };
    std::vector<Kept> kept;
    for (std::size_t k = 0; k < spc::kPreloadSize / kNameRoom; ++k) {
        // Offsets count from the start of the whole file, including its header.
        const std::size_t at = spc::kHeadSize + *names + k * kNameRoom;
        const auto* field = reinterpret_cast<const char*>(&file[at]);
        const fs::path named(std::string(field, ::strnlen(field, kNameRoom)));
        // If the folder cannot be compared, `ec` is set and the check fails, so that entry is
        // skipped.
        if (named.empty() || !fs::equivalent(named.parent_path(), privateFolder, ec))
            continue; // a file of the user's own stays where it is
        const std::string txt = base + std::to_string(k) + ".TXT";
        if (txt.size() >= kNameRoom) {
            error = "The preload file name " + txt + " is longer than " + std::to_string(kNameRoom - 1) +
                    " characters";
            return 0;
        }
        // The binary file's path is the text file's path with its extension changed.
        fs::path bin = named;
        bin.replace_extension(".BIN");
        for (const auto& [from, to] :
             {std::pair{named, txt}, std::pair{bin, base + std::to_string(k) + ".BIN"}}) {
            const std::optional<std::vector<BYTE>> bytes = platform::ReadRegularFile(from.c_str());
            if (!bytes) {
                error = "Cannot read the preload file " + from.string();
                return 0;
            }
            if (!platform::ReplaceFileAtomically(
                    to, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()))) {
                error = "Cannot write " + to;
                return 0;
            }
        }
        // The operation file's bytes change only after every copy has succeed. On an error they
        // stay as read, while copies already written remain on disk.
        kept.push_back({at, txt});
    }
    if (kept.empty())
        return 1;
    for (const Kept& k : kept) {
        std::fill_n(file.begin() + static_cast<std::ptrdiff_t>(k.at), kNameRoom, BYTE{0});
        std::copy(k.name.begin(), k.name.end(), file.begin() + static_cast<std::ptrdiff_t>(k.at));
    }
    spc::SealFile(file);
    // The file is replaced as a whole, so a failed write leaves the old operation file in place.
    if (!platform::ReplaceFileAtomically(
            spcPath, std::string_view(reinterpret_cast<const char*>(file.data()), file.size()))) {
        error = "Cannot write " + spcPath;
        return 0;
    }
    return 1;
}

} // namespace preload
