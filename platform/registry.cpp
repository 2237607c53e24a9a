// The registry keys kept in INI files. A sub-key is a section named by its path
// below the application key ("Tessaro\Parameter"; the key itself is "\"), a value
// is a line "name=type:data" so that its type survives: "sz:" text, "dword:"
// eight hexadecimal digits, "hex:" bytes as comma-separated hexadecimal pairs.
// Names and texts are escaped so that no character of theirs can change the
// structure of the file. Reading and atomic writing are the profile layer's.
#include "platform/registry.h"
#include "platform/nocase.h"
#include "platform/paths.h"

#include "platform/profile.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace platform::registry {
namespace {

using ::platform::detail::EqualNoCase;
using ::platform::detail::StartsWithNoCase;

namespace fs = std::filesystem;

constexpr std::string_view kString = "sz:";
constexpr std::string_view kDword = "dword:";
constexpr std::string_view kBinary = "hex:";
constexpr std::string_view kRootSection = "\\";

// The configuration root is XDG_CONFIG_HOME when it holds an absolute path; an unset, empty or
// relative setting falls back to .config in the home folder.
fs::path ConfigFolder() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg == '/')
        return xdg;
    return HomeFolder() / ".config";
}

// Only the low four bits of v count, so callers pass a byte shifted or not: HexDigit(0xAB >> 4) is
// 'A' and HexDigit(0xAB) is 'B'.
char HexDigit(unsigned v) {
    return "0123456789ABCDEF"[v & 0xF];
}

// The hexadecimal number that fills `digits` exactly; nothing for an empty text or
// any character that is no digit. The platform sits below the system's own digit
// decoder, so it reads through the standard library's.
std::optional<DWORD> HexNumber(std::string_view digits) {
    DWORD v = 0;
    const char* end = digits.data() + digits.size();
    // from_chars takes no sign or "0x" prefix and reports a number beyond 32 bits as out of range.
    // So "1F" is 31, while "+1F", "0x1F" and "1G" give nothing.
    const auto [stop, ec] = std::from_chars(digits.data(), end, v, 16);
    if (digits.empty() || ec != std::errc() || stop != end)
        return std::nullopt;
    return v;
}

// Control characters, the escape character itself, and the characters that the
// INI form gives a meaning to are written as \xHH; so are blanks at either end,
// which the reader would otherwise trim away.
std::string Escape(std::string_view text, std::string_view special) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // In " a b " only the first and last blanks become \x20; the middle one stays.
        const bool edgeBlank = (c == ' ' || c == '\t') && (i == 0 || i + 1 == text.size());
        if (c < 0x20 || c == 0x7F || c == '\\' || edgeBlank ||
            special.find(static_cast<char>(c)) != std::string_view::npos) {
            // Each escaped byte is always two digits, so Unescape can read back exactly four
            // characters: a tab becomes \x09, and ';' in a key becomes \x3B.
            out += "\\x";
            out += HexDigit(c >> 4);
            out += HexDigit(c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string Unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only a backslash, 'x' and two hexadecimal digits decode. A "\n", a bad "\x4G" or a short
        // "\x4" at the end is copied as it stands, so hand-written backslashes survive.
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
            if (const auto byte = HexNumber(text.substr(i + 2, 2))) {
                out += static_cast<char>(*byte);
                // This skips 'x' and the first digit; the loop's ++i passes the second.
                i += 3;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// "Tessaro\\Parameter" however it was spelt: no empty parts, no outer '\'.
std::string SectionFor(std::string_view subkey) {
    std::string path;
    std::size_t pos = 0;
    // The `<=` visits the text after the last separator, and an empty subkey, exactly once; pos
    // then moves past the end.
    while (pos <= subkey.size()) {
        auto next = subkey.find('\\', pos);
        if (next == std::string_view::npos)
            next = subkey.size();
        // Parts are trimmed and escaped one by one. So " A \\\\B\\" becomes "A\\B", and an empty
        // or all-blank subkey maps to the root section.
        std::string_view part = subkey.substr(pos, next - pos);
        while (!part.empty() && (part.front() == ' ' || part.front() == '\t'))
            part.remove_prefix(1);
        while (!part.empty() && (part.back() == ' ' || part.back() == '\t'))
            part.remove_suffix(1);
        if (!part.empty()) {
            if (!path.empty())
                path += '\\';
            // ']' would close the section header, and '=' or ';' could make the line read as a
            // pair or a comment.
            path += Escape(part, "[]=;");
        }
        pos = next + 1;
    }
    return path.empty() ? std::string(kRootSection) : path;
}

std::string KeyFor(std::string_view name) {
    // Keys also escape quotes, since the reader strips a surrounding pair from keys. '=' would
    // split the pair, and a leading ';' or '[' would turn the line into a comment or a header.
    return Escape(name, "[]=;\"'");
}

std::optional<std::string> RawValue(const fs::path& file, std::string_view subkey, std::string_view name) {
    // The marker cannot be a stored value: every stored value carries a type prefix.
    static constexpr std::string_view kMissing = "\x01";
    // Section and key are mapped exactly as Batch maps them when writing, so a read finds what was
    // written; the profile layer compares without case.
    std::string raw = GetPrivateProfileString(SectionFor(subkey), KeyFor(name), kMissing, file);
    if (raw == kMissing)
        return std::nullopt;
    return raw;
}

// A value as text; values written by hand without a type read as text too.
std::optional<std::string> AsString(std::optional<std::string> raw) {
    if (!raw)
        return std::nullopt;
    // Typed text is unescaped after its prefix.
    if (raw->starts_with(kString))
        return Unescape(std::string_view(*raw).substr(kString.size()));
    // A dword or binary value is no text, so reading it as a string gives nothing rather than
    // "dword:...".
    if (raw->starts_with(kDword) || raw->starts_with(kBinary))
        return std::nullopt;
    return Unescape(*raw);
}

} // namespace

fs::path UserKeyFile() {
    return ConfigFolder() / "Orvane" / "Quillon" / "registry.ini";
}

fs::path MachineKeyFile() {
    return ConfigFolder() / "Orvane" / "Quillon" / "machine.ini";
}

std::optional<std::string> GetString(std::string_view subkey, std::string_view name) {
    return AsString(RawValue(UserKeyFile(), subkey, name));
}

std::optional<DWORD> GetDword(std::string_view subkey, std::string_view name) {
    const auto raw = RawValue(UserKeyFile(), subkey, name);
    // Only a "dword:" value reads; an untyped "5" written by hand gives nothing.
    if (!raw || !raw->starts_with(kDword))
        return std::nullopt;
    const std::string_view digits = std::string_view(*raw).substr(kDword.size());
    // At most eight digits keeps the value within 32 bits. Fewer are accepted, so "dword:ff" reads
    // as 255.
    if (digits.empty() || digits.size() > 8)
        return std::nullopt;
    return HexNumber(digits);
}

std::optional<std::vector<BYTE>> GetBinary(std::string_view subkey, std::string_view name) {
    const auto raw = RawValue(UserKeyFile(), subkey, name);
    if (!raw || !raw->starts_with(kBinary))
        return std::nullopt;
    // Each byte is exactly two digits, separated by single commas. "hex:0A,ff" gives {10, 255} and
    // "hex:" an empty vector, while "hex:A,0B" or "hex:0A;0B" fail as a whole.
    std::string_view rest = std::string_view(*raw).substr(kBinary.size());
    std::vector<BYTE> bytes;
    while (!rest.empty()) {
        if (rest.size() < 2)
            return std::nullopt;
        const auto byte = HexNumber(rest.substr(0, 2));
        if (!byte)
            return std::nullopt;
        bytes.push_back(static_cast<BYTE>(*byte));
        rest.remove_prefix(2);
        // A comma after the last byte is consumed and ends the loop, so "hex:0A," reads as {10}.
        if (!rest.empty()) {
            if (rest.front() != ',')
                return std::nullopt;
            rest.remove_prefix(1);
        }
    }
    return bytes;
}

namespace {

std::string DwordText(DWORD value) {
    std::string text(kDword);
    // The output is always eight upper-case digits, high nibble first: 255 gives "dword:000000FF",
    // within GetDword's eight-digit limit.
    for (int shift = 28; shift >= 0; shift -= 4)
        text += HexDigit(value >> shift);
    return text;
}

std::string BinaryText(std::span<const BYTE> value) {
    std::string text(kBinary);
    // {0x0A, 0xFF} gives "hex:0A,FF"; an empty span gives "hex:", which GetBinary reads as no
    // bytes.
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (i != 0)
            text += ',';
        text += HexDigit(value[i] >> 4);
        text += HexDigit(value[i]);
    }
    return text;
}

} // namespace

Batch& Batch::SetString(std::string_view subkey, std::string_view name, std::string_view value) {
    // No extra characters are escaped here, only control characters, backslashes and edge blanks.
    // Behind the "sz:" prefix a value cannot start with a quote, so no pair of quotes gets
    // stripped. Subkey and name stay raw until Commit maps them.
    m_changes.push_back({std::string(subkey), std::string(name), std::string(kString) + Escape(value, "")});
    return *this;
}

Batch& Batch::SetDword(std::string_view subkey, std::string_view name, DWORD value) {
    m_changes.push_back({std::string(subkey), std::string(name), DwordText(value)});
    return *this;
}

Batch& Batch::SetBinary(std::string_view subkey, std::string_view name, std::span<const BYTE> value) {
    m_changes.push_back({std::string(subkey), std::string(name), BinaryText(value)});
    return *this;
}

Batch& Batch::DeleteValue(std::string_view subkey, std::string_view name) {
    // An empty value is the marker WritePrivateProfileStrings takes as deleting the key.
    m_changes.push_back({std::string(subkey), std::string(name), std::nullopt});
    return *this;
}

// All queued changes go to the user file with one read and one atomic replace. The queue is
// emptied before writing, so even a failed Commit drops its changes and leaves the Batch empty for
// reuse.
bool Batch::Commit() {
    const fs::path file = UserKeyFile();
    std::vector<ProfileEdit> edits;
    edits.reserve(m_changes.size());
    bool sets = false;
    for (const Change& c : m_changes) {
        edits.push_back({.section = SectionFor(c.subkey), .key = KeyFor(c.name), .value = c.value});
        // This records whether any change adds content; only then may a file or folder be created.
        sets = sets || c.value.has_value();
    }
    m_changes.clear();
    // Deleting from a key that was never written creates nothing.
    if (!sets && !fs::exists(file))
        return true;
    std::error_code ec;
    // The folder is made only when something is set. Failing to make it fails the commit before
    // the file is touched, and ec stays clear when no folder was needed.
    if (sets)
        fs::create_directories(file.parent_path(), ec);
    return !ec && WritePrivateProfileStrings(edits, file);
}

// Each single-value setter is a one-change Batch, so it shares Commit's folder creation and atomic
// write.
bool SetString(std::string_view subkey, std::string_view name, std::string_view value) {
    return Batch().SetString(subkey, name, value).Commit();
}

bool SetDword(std::string_view subkey, std::string_view name, DWORD value) {
    return Batch().SetDword(subkey, name, value).Commit();
}

bool SetBinary(std::string_view subkey, std::string_view name, std::span<const BYTE> value) {
    return Batch().SetBinary(subkey, name, value).Commit();
}

bool DeleteValue(std::string_view subkey, std::string_view name) {
    return Batch().DeleteValue(subkey, name).Commit();
}

// DeleteKey removes the sub-key's own section and every section below it; for the root it removes
// all sections. Matching ignores case and needs the "section\\" prefix, so deleting "A" spares
// "AB" but takes "a\\B".
bool DeleteKey(std::string_view subkey) {
    const fs::path file = UserKeyFile();
    if (!fs::exists(file))
        return true;
    const std::string section = SectionFor(subkey);
    const bool root = section == kRootSection;
    const std::string below = section + "\\";
    std::vector<ProfileEdit> edits;
    for (const std::string& name : GetPrivateProfileSectionNames(file)) {
        if (root || EqualNoCase(name, section) || StartsWithNoCase(name, below))
            edits.push_back({.section = name, .key = std::nullopt, .value = std::nullopt});
    }
    // When no section matches, the edit list is empty and leaves the text as it was, so per the
    // profile layer nothing is written.
    return WritePrivateProfileStrings(edits, file);
}

std::optional<std::string> GetMachineString(std::string_view subkey, std::string_view name) {
    return AsString(RawValue(MachineKeyFile(), subkey, name));
}

// Returns the immediate child names of a machine sub-key. When names differ only in case, the
// first spelling is kept. error becomes 0, 2 when not found, or 5 when the file can't be read, the
// codes ErrorText describes.
std::optional<std::vector<std::string>> EnumMachineSubKeys(std::string_view subkey, int& error) {
    constexpr int kNotFound = 2;
    constexpr int kAccessDenied = 5;
    error = 0;
    const fs::path file = MachineKeyFile();
    std::error_code ec;
    const bool exists = fs::exists(file, ec);
    const std::string section = SectionFor(subkey);
    const bool root = section == kRootSection;
    // The root exists even without a file and then has no children; any other sub-key is not
    // found.
    if (!exists) {
        if (root) {
            return std::vector<std::string>{};
        }
        error = kNotFound;
        return std::nullopt;
    }
    if (::access(file.c_str(), R_OK) != 0) {
        error = kAccessDenied;
        return std::nullopt;
    }
    const std::string below = root ? std::string() : section + "\\";
    // A sub-key is found when its own section exists or any section lies below it, so a lone
    // "A\\B\\C" makes "A" exist with child "B".
    bool found = root;
    std::vector<std::string> children;
    for (const std::string& name : GetPrivateProfileSectionNames(file)) {
        if (!root && EqualNoCase(name, section)) {
            found = true;
            continue;
        }
        // The root section holds the application key's own values, not a child.
        if (name == kRootSection || (!root && !StartsWithNoCase(name, below))) {
            continue;
        }
        found = true;
        const std::string rest = name.substr(below.size());
        // Only the part right after the prefix counts: "A\\B\\C" listed under "A" yields "B".
        const std::string child = rest.substr(0, rest.find('\\'));
        const bool known = std::any_of(children.begin(), children.end(),
                                       [&](const std::string& c) { return EqualNoCase(c, child); });
        if (!child.empty() && !known) {
            children.push_back(child);
        }
    }
    if (!found) {
        error = kNotFound;
        return std::nullopt;
    }
    return children;
}

// Returns the texts for the codes EnumMachineSubKeys sets; any other code gets a generic text with
// its number.
std::string ErrorText(int error) {
    switch (error) {
    case 0:
        return "The operation completed successfully.";
    case 2:
        return "The system cannot find the file specified.";
    case 5:
        return "Access is denied.";
    default:
        return "Unknown error " + std::to_string(error) + ".";
    }
}

} // namespace platform::registry
