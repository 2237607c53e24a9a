// The command-mode commands on the loaded image: write one element, fill an
// area, read one element, find the first blank element, and compare two files.
// Every access is bounded by the IC's size and by the area buffer's real length,
// so a short or missing buffer is refused rather than read or written past.
#include "tessaro/mainwindow/MainUI.h"

#include "common/CmdModeCodes.h"
#include "common/DriverText.h"
#include "platform/nocase.h"
#include "platform/regular_file.h"
#include "tessaro/core/App.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr const char* kInvalidRomType = "Invalid ROM Type !";
constexpr const char* kInvalidAddressOrValue = "Invalid address or value !";
constexpr const char* kInvalidValue = "Invalid value !";
constexpr const char* kNoSuchRom = "This IC has no this ROM Type !";

// One area of the image per ROM kind word.
struct RomArea {
    DWORD size = 0;         // the IC's size, in elements
    BYTE* buffer = nullptr; // the image buffer
    DWORD bytes = 0;        // the buffer's length in bytes
};
enum class Blank { Zero, Ff, ZeroUnlessMxic };
struct RomKind {
    std::string_view word;
    int bWord; // 16-bit elements
    Blank blank;
    RomArea (*area)(const _stBODYINFO&, const _FILE_BUF&);
};

// The shared record is packed: its fields are read by value.
constexpr RomKind kRomKinds[] = {
    {"Program", 1, Blank::Zero,
     [](const _stBODYINFO& b, const _FILE_BUF& f) {
         return RomArea{b.nSizeOfCode, f.pBufOfCod, f.nSizeOfCod};
     }},
    {"Option", 1, Blank::Zero,
     [](const _stBODYINFO& b, const _FILE_BUF& f) {
         return RomArea{b.nSizeOfOpt, f.pBufOfOpt, f.nSizeOfOpt};
     }},
    {"Data", 0, Blank::Ff,
     [](const _stBODYINFO& b, const _FILE_BUF& f) {
         return RomArea{b.nSizeOfData, f.pBufOfDat, f.nSizeOfDat};
     }},
    {"Voice", 0, Blank::ZeroUnlessMxic,
     [](const _stBODYINFO& b, const _FILE_BUF& f) {
         return RomArea{b.nSizeOfVoice, f.pBufOfVoc, f.nSizeOfVoc};
     }},
};

constexpr DWORD kMaxValue = 0xFFFF;

DWORD ReadElement(const BYTE* buffer, DWORD address, int bWord) {
    if (bWord) {
        return static_cast<DWORD>(buffer[2 * address]) | static_cast<DWORD>(buffer[2 * address + 1]) << 8;
    }
    return buffer[address];
}

void WriteElement(BYTE* buffer, DWORD address, int bWord, DWORD value) {
    if (bWord) {
        buffer[2 * address] = static_cast<BYTE>(value & 0xFF);
        buffer[2 * address + 1] = static_cast<BYTE>((value >> 8) & 0xFF);
    } else {
        buffer[address] = static_cast<BYTE>(value & 0xFF);
    }
}

// kind "=" address [":" value]: the kind word, the address and the value (0 when absent).
struct AddressedText {
    std::string kind;
    DWORD address = 0;
    DWORD value = 0;
};
AddressedText SplitAddressed(std::string text) {
    AddressedText out;
    out.kind = drivertext::GetToken(text, "=");
    out.address = drivertext::String2Data(drivertext::GetToken(text, ":"));
    out.value = drivertext::String2Data(text);
    return out;
}

} // namespace

int CMainUI::YelmGetROMInfo(const std::string& kind, DWORD& size, BYTE*& buffer, int& bWord, int& bZeroBlank,
                            DWORD& capacity) {
    size = 0;
    buffer = nullptr;
    bWord = 0;
    bZeroBlank = 1;
    capacity = 0;
    const _stBODYINFO* body = m_pInfo != nullptr ? m_pInfo->pBody : nullptr;
    if (body == nullptr) {
        return 0;
    }
    for (const RomKind& row : kRomKinds) {
        if (!platform::EqualNoCase(kind, row.word)) {
            continue;
        }
        const _FILE_BUF files = m_pInfo->FileBuf;
        const RomArea area = row.area(*body, files);
        size = area.size;
        buffer = area.buffer;
        bWord = row.bWord;
        bZeroBlank =
            row.blank == Blank::Zero || (row.blank == Blank::ZeroUnlessMxic && body->bHasMXICFlash == 0);
        capacity = area.buffer != nullptr ? area.bytes / (row.bWord ? 2U : 1U) : 0;
        return 1;
    }
    return 0;
}

void CMainUI::YelmError(const char* text) {
    m_pApp->ShowMsgByString(text, m_hWnd, "Error", 1, "", 1, 0);
}

std::optional<CMainUI::YelmRom> CMainUI::YelmArea(const std::string& kind) {
    // The console's commands are refused with their reason before they get here
    // without an IC; this only keeps the areas from being read without one.
    if (m_pInfo == nullptr || m_pInfo->pBody == nullptr) {
        return std::nullopt;
    }
    YelmRom rom;
    if (!YelmGetROMInfo(kind, rom.size, rom.buffer, rom.bWord, rom.bZeroBlank, rom.capacity)) {
        YelmError(kInvalidRomType);
        return std::nullopt;
    }
    return rom;
}

std::optional<CMainUI::YelmRom> CMainUI::YelmElement(std::string text, DWORD& address, DWORD& value) {
    const AddressedText t = SplitAddressed(std::move(text));
    address = t.address;
    value = t.value;
    const std::optional<YelmRom> rom = YelmArea(t.kind);
    if (!rom) {
        return std::nullopt;
    }
    // A buffer shorter than the IC's area is refused as a whole.
    if (rom->size == 0 || rom->capacity < rom->size || t.address > rom->size - 1 || t.value > kMaxValue) {
        YelmError(kInvalidAddressOrValue);
        return std::nullopt;
    }
    return rom;
}

int CMainUI::YelmModifyROM(std::string text) {
    DWORD address = 0, element = 0;
    const std::optional<YelmRom> rom = YelmElement(std::move(text), address, element);
    if (!rom) {
        return 0;
    }
    WriteElement(rom->buffer, address, rom->bWord, element);
    m_pApp->m_dwSWState = 0;

    ReadTrimIcSwitch(); // the IC's trim switch is read again
    UpdateUI(1, 1, 0, 0, 0, 0, 1, 1, m_pApp->m_strFileName);
    return 1;
}

int CMainUI::YelmModifyAllROM(std::string text) {
    const std::string kind = drivertext::GetToken(text, "=");
    const DWORD value = drivertext::String2Data(text);
    const std::optional<YelmRom> rom = YelmArea(kind);
    if (!rom) {
        return 0;
    }
    if (rom->size == 0 || value > kMaxValue) {
        YelmError(kInvalidValue);
        return 0;
    }
    if (rom->capacity < rom->size) {
        YelmError(kInvalidAddressOrValue);
        return 0;
    }
    for (DWORD a = 0; a < rom->size; ++a) {
        WriteElement(rom->buffer, a, rom->bWord, value);
    }
    m_pApp->m_dwSWState = 0;
    UpdateUI(1, 1, 0, 0, 0, 0, 1, 1, m_pApp->m_strFileName);
    return 1;
}

DWORD CMainUI::YelmReadROM(std::string text) {
    DWORD address = 0, value = 0;
    const std::optional<YelmRom> rom = YelmElement(std::move(text), address, value);
    if (!rom) {
        return CMDMODE_FAIL;
    }
    return ReadElement(rom->buffer, address, rom->bWord);
}

DWORD CMainUI::YelmGetFirstEmpty(std::string text) {
    const std::string kind = drivertext::GetToken(text, " ");
    const std::optional<YelmRom> rom = YelmArea(kind);
    if (!rom) {
        return CMDMODE_FAIL;
    }
    if (rom->size == 0) {
        YelmError(kNoSuchRom);
        return CMDMODE_FAIL;
    }
    if (rom->capacity < rom->size) {
        YelmError(kInvalidAddressOrValue);
        return CMDMODE_FAIL;
    }
    const DWORD blank = rom->bZeroBlank ? 0 : (rom->bWord ? 0xFFFF : 0xFF);
    for (DWORD a = 0; a < rom->size; ++a) {
        if (ReadElement(rom->buffer, a, rom->bWord) == blank) {
            return a;
        }
    }
    return CMDMODE_NO_EMPTY;
}

int CMainUI::YelmFileCompare(const std::string& fileA, const std::string& fileB) {
    const auto a = platform::ReadRegularFile(fileA.c_str());
    const auto b = platform::ReadRegularFile(fileB.c_str());
    if (!a || !b) {
        return 0;
    }
    // A file's byte at `position`, or the end-of-file mark past its end.
    const auto byteAt = [](const std::vector<unsigned char>& file, unsigned long position) {
        return position < file.size() ? static_cast<int>(file[position]) : std::char_traits<char>::eof();
    };
    const auto plain = [this](const std::string& line) {
        m_pApp->ShowMsgByString(line, m_hWnd, "", 0, "", 1, 0);
    };
    const auto translated = [this](const std::string& line) {
        m_pApp->ShowMsgByString(line, m_hWnd, "Error", 1, "", 1, 0);
    };
    const auto byteText = [](int c) {
        if (c == std::char_traits<char>::eof()) {
            return std::string("N/A");
        }
        char out[8];
        std::snprintf(out, sizeof out, "%02xH", c);
        return std::string(out);
    };

    int count = 0;
    for (unsigned long position = 0;; ++position) {
        const int ca = byteAt(*a, position);
        const int cb = byteAt(*b, position);
        const bool endA = ca == std::char_traits<char>::eof();
        const bool endB = cb == std::char_traits<char>::eof();
        if (endA && endB) {
            break;
        }
        if (!endA && !endB && ca == cb) {
            continue;
        }
        if (count == 0) {
            translated("File is different on below position:");
            plain("FileA: " + fileA);
            plain("FileB: " + fileB);
            translated("Address      FileA   FileB");
        }
        char line[64];
        std::snprintf(line, sizeof line, "%08lx : %s    %s", position, byteText(ca).c_str(),
                      byteText(cb).c_str());
        plain(line);
        ++count;
    }

    if (count == 0) {
        translated("These two files are the same !");
        return 1;
    }
    // The translation is used as the format only when it converts as the English text does.
    const std::string format = m_pApp->LoadLocalFormat("Different Count: %d");
    char summary[256];
    std::snprintf(summary, sizeof summary, format.c_str(), count);
    m_pApp->ShowMsgByString(summary, m_hWnd, "Error", 0, "", 1, 0);
    return 0;
}
