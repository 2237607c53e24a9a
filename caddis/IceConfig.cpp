// GetICEType and GetCircuitNameFromFPGASection: two sections of the development
// environment's configuration file, which is CFG-coded. It is decoded into a
// file of this process's private temporary folder that is removed on every path.
#include "caddis/CaddisLegacy.h"
#include "caddis/Library.h"
#include "caddis/Machine.h"
#include "caddis/Strings.h"
#include "cfgcodec/DecodedIni.h"
#include "common/HexDigit.h"
#include "platform/nocase.h"
#include "qtplatform/HostWindow.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace caddis {

namespace {

// Returned by GetICEType for a USB emulator port without reading the configuration.
constexpr int kUsbEmulatorType = 8;
constexpr int kRefusedFamily = -1;
// An ICE_TYPE field of 255 matches any value in the emulator block.
constexpr WORD kAny = 255;
// Types above this are still returned, but are first shown in an error box.
constexpr int kHighestKnownType = 15;
// What the readers look at of a line: longer lines are read whole and the rest ignored.
constexpr std::size_t kSectionLinePrefix = 256;
constexpr std::size_t kEntryLinePrefix = 500;
// Digits past the first 20 of a run are ignored.
constexpr std::size_t kMaxDigits = 20;

// One id and version pair, as written in a line and as read from the emulator block.
struct IdVer {
    WORD id;
    WORD version;
};

// One parsed [ICE_TYPE] line: the type it yields, the value matched against block byte 10, and the
// id/version pairs matched against the block in order.
struct IceTypeLine {
    WORD type;
    WORD slot3;
    std::vector<IdVer> pairs;
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view TrimLeft(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    return s;
}

std::string_view TrimRight(std::string_view s) {
    while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// Drops everything from the first ';'; a line without one is kept whole.
std::string_view CutComment(std::string_view s) {
    return s.substr(0, s.find(';'));
}

// Leading blanks, a run of hexadecimal digits, then H (hexadecimal), O (octal) or
// nothing (decimal); a run ending in B with no H after it is binary. The run is
// converted in its base up to the first character that is not a digit of it.
std::uint64_t ParseNumber(std::string_view field) {
    field = TrimLeft(field);
    std::size_t n = 0;
    while (n < field.size() && quillon::IsHexDigit(field[n]))
        ++n;
    std::string_view run = field.substr(0, n);
    const char suffix = n < field.size() ? platform::LowerAscii(field[n]) : '\0';
    int base = 10;
    // B is itself a hexadecimal digit, so it ends up inside the run: "1Fh" gives 31, "17o" gives
    // 15 (o stops the run), "101b" gives 5, and "1F" with no suffix converts only the 1 and gives
    // 1.
    if (suffix == 'h') {
        base = 16;
    } else if (suffix == 'o') {
        base = 8;
    } else if (!run.empty() && platform::LowerAscii(run.back()) == 'b') {
        base = 2;
        run.remove_suffix(1);
    }
    run = run.substr(0, kMaxDigits);
    std::uint64_t value = 0;
    for (char c : run) {
        const int d = quillon::DigitValue(c, base);
        if (d == quillon::kNotADigit)
            break;
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(d);
    }
    return value;
}

// Keeps only the low 16 bits, so 65537 becomes 1.
WORD Word(std::string_view field) {
    return static_cast<WORD>(ParseNumber(field));
}

// The decoded file, positioned after the header of `section`; nothing when it
// cannot be decoded or opened (`opened` false) or has no such section.
struct SectionReader {
    cfgcodec::DecodedIni decoded;
    std::ifstream in;
    bool opened = false;
    bool found = false;

    // Each early return leaves found false. Opened also stays false for a missing path, a failed
    // decode or a decoded file that cannot be opened, which GetCircuitNameFromFPGASection tells
    // apart from a missing section.
    SectionReader(const char* path, std::string_view section) {
        if (!path)
            return;
        decoded = cfgcodec::DecodedIni(path, {}, "cfg");
        if (!decoded.Ok())
            return;
        in.open(decoded.Path(), std::ios::binary);
        if (!in)
            return;
        opened = true;
        const std::string header = "[" + std::string(section) + "]";
        std::string line;
        while (std::getline(in, line)) {
            // Header lines are compared on their first 256 characters, trimmed and without regard
            // to case, so "  [ice_type] " matches [ICE_TYPE].
            const auto text = TrimRight(TrimLeft(std::string_view(line).substr(0, kSectionLinePrefix)));
            if (platform::EqualNoCase(text, header)) {
                found = true;
                return;
            }
        }
    }
    // Closes the stream before the decoded file is removed, on every path out of the constructor.
    ~SectionReader() {
        in.close();
        decoded.Remove();
    }
    // The next line's text, cut to the length of an entry line's prefix.
    std::optional<std::string> Next() {
        std::string line;
        if (!std::getline(in, line))
            return std::nullopt;
        line.resize(std::min(line.size(), kEntryLinePrefix));
        return line;
    }
};

// One [ICE_TYPE] line; nothing when it is invalid.
std::optional<IceTypeLine> ParseIceType(std::string_view raw) {
    // Fields are split on commas after the comment is cut: the type, then slot3, then alternating
    // id and version. So "3,255,1,2,4,5" gives type 3, slot3 255 and pairs {1,2},{4,5}; a line
    // with fewer than two commas is invalid.
    std::string_view text = CutComment(raw);
    const auto first = text.find(',');
    if (first == std::string_view::npos)
        return std::nullopt;
    IceTypeLine line{Word(text.substr(0, first)), 0, {}};
    text.remove_prefix(first + 1);
    const auto second = text.find(',');
    if (second == std::string_view::npos)
        return std::nullopt;
    line.slot3 = Word(text.substr(0, second));
    text.remove_prefix(second + 1);
    while (true) {
        const auto comma = text.find(',');
        if (comma == std::string_view::npos)
            break; // a last id without its version is ignored
        const WORD id = Word(text.substr(0, comma));
        text.remove_prefix(comma + 1);
        const auto next = text.find(',');
        // The version runs to the next comma or, for the last pair, to the end of the text.
        line.pairs.push_back({id, Word(text.substr(0, next))});
        if (next == std::string_view::npos)
            break;
        text.remove_prefix(next + 1);
    }
    return line;
}

void ShowBox(const std::string& text) {
    qtplatform::ShowHostMessageBox(text, kCaption, MB_OK | MB_ICONERROR);
}

// Refuses only when some even position of the block holds 'C' followed by a 0 byte, and the path
// from its last ']' on (the whole path when there is none) contains QZ12 in any case.
bool RefusedFamily(const std::array<BYTE, 12>& block, std::string_view path) {
    bool chipFamily = false;
    for (std::size_t i = 0; i < block.size(); i += 2)
        chipFamily |= block[i] == 'C' && block[i + 1] == 0;
    if (!chipFamily)
        return false;
    const auto bracket = path.rfind(']');
    const std::string tail(bracket == std::string_view::npos ? path : path.substr(bracket));
    std::string upper;
    for (char c : tail)
        upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    return upper.find("QZ12") != std::string::npos;
}

bool Matches(const IceTypeLine& line, const std::array<BYTE, 12>& block) {
    // The four pairs are block bytes 0-1, 4-5, 6-7 and 8-9, each as id then version; byte 10 is
    // checked against slot3, and bytes 2, 3 and 11 are never compared.
    const IdVer emulator[] = {
        {block[0], block[1]}, {block[4], block[5]}, {block[6], block[7]}, {block[8], block[9]}};
    if (line.slot3 != kAny && line.slot3 != block[10])
        return false;
    // Only as many pairs as the line gives are checked, up to four: a line with no pairs matches
    // on slot3 alone, and any fifth pair or later is ignored.
    for (std::size_t i = 0; i < line.pairs.size() && i < std::size(emulator); ++i) {
        const IdVer& want = line.pairs[i];
        if (want.version != kAny && want.version != emulator[i].version)
            return false;
        if (want.id != kAny && want.id != emulator[i].id)
            return false;
    }
    return true;
}

} // namespace

} // namespace caddis

using namespace caddis;

QUILLON_EXPORT int GetICEType(const char* configPath) {
    ProcessState* s = Attached();
    // Outside emulation mode, or when the process is not attached, the answer is 0 without reading
    // anything.
    if (!s || !platform::EqualNoCase(s->section->ExecMode(), kExecModeEmulation))
        return 0;
    if (s->section->PortType() == kPortUsbEmulator)
        return kUsbEmulatorType;
    std::array<BYTE, 12> block{};
    ::Read_id_ver(block.data());
    if (RefusedFamily(block, configPath ? configPath : ""))
        return kRefusedFamily;
    std::vector<IceTypeLine> lines;
    {
        SectionReader reader(configPath, "ICE_TYPE");
        if (!reader.found)
            return 0;
        while (const auto raw = reader.Next()) {
            const auto text = TrimRight(CutComment(TrimLeft(*raw)));
            if (text.empty())
                continue;
            // A following section header ends the list; blank and comment-only lines are skipped.
            if (text.front() == '[')
                break;
            auto line = ParseIceType(*raw);
            // An invalid line shows a box and ends reading, but the lines before it are still
            // matched.
            if (!line) {
                ShowBox(LoadCaddisString(IDS_INVALID_ICE_TYPE));
                break;
            }
            lines.push_back(std::move(*line));
        }
    }
    // The first matching line wins, in file order.
    for (const auto& line : lines) {
        if (!Matches(line, block))
            continue;
        if (line.type > kHighestKnownType) {
            std::string text = LoadCaddisString(IDS_ICE_TYPE_ERROR);
            char hex[16];
            std::snprintf(hex, sizeof hex, "%X", line.type);
            // Replaces the first %1!X! in the loaded text with the type in hexadecimal, so type 16
            // shows as 10.
            if (const auto at = text.find("%1!X!"); at != std::string::npos)
                text.replace(at, 5, hex);
            ShowBox(text);
        }
        return line.type;
    }
    return 0;
}

QUILLON_EXPORT int GetCircuitNameFromFPGASection(int id, const char* configPath, char* name, WORD* value) {
    // Returns -1 when not attached or when the file could not be decoded or opened, 0 when it has
    // no FPGA section, 1 when the id's line carries a value, and -2 otherwise.
    if (!Attached())
        return -1;
    SectionReader reader(configPath, "FPGA");
    if (!reader.opened)
        return -1;
    if (!reader.found)
        return 0;
    while (const auto raw = reader.Next()) {
        const auto trimmed = TrimRight(CutComment(TrimLeft(*raw)));
        if (trimmed.empty())
            continue;
        std::string_view text = TrimRight(CutComment(*raw));
        const auto comma = text.find(',');
        // The id is compared as an unsigned number, so -1 matches only a line whose number is
        // 4294967295; a line without a comma never matches.
        if (ParseNumber(text.substr(0, comma)) == static_cast<std::uint64_t>(static_cast<unsigned>(id)) &&
            comma != std::string_view::npos) {
            std::string_view rest = text.substr(comma + 1);
            // The circuit name is the text between the first two quotes after the comma; with no
            // closing quote it runs to the end of the line, and no value can follow.
            const auto open = rest.find('"');
            std::string_view circuit;
            std::size_t after = std::string_view::npos;
            if (open != std::string_view::npos) {
                const auto close = rest.find('"', open + 1);
                circuit = rest.substr(open + 1, close == std::string_view::npos ? std::string_view::npos
                                                                                : close - open - 1);
                after = close == std::string_view::npos ? std::string_view::npos : close + 1;
            }
            // The name is cut to kCircuitNameSize - 1 characters and always terminated, and it is
            // written even when the line turns out to have no value and the search goes on.
            if (name) {
                const std::size_t n =
                    std::min(circuit.size(), static_cast<std::size_t>(kCircuitNameSize - 1));
                std::copy_n(circuit.data(), n, name);
                name[n] = '\0';
            }
            const auto valueComma = after == std::string_view::npos ? after : rest.find(',', after);
            // The value is the number after the first comma that follows the closing quote.
            if (valueComma != std::string_view::npos) {
                if (value)
                    *value = static_cast<WORD>(ParseNumber(rest.substr(valueComma + 1)));
                return 1;
            }
        }
        // A header ends the search only after the current line has been tried as an entry.
        if (trimmed.front() == '[')
            break;
    }
    // Reached when the section or the file ends without a line that carries both the id and a
    // value.
    return -2;
}
