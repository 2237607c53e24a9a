// The command-mode commands on the loaded image: write one element, fill an
// area, read one element, find the first blank element, and compare two files.
// Every access is bounded by the IC's size and by the area buffer's real length,
// so a short or missing buffer is refused rather than read or written past. Every
// number typed is a number of its base and nothing else, or the command is refused
// with the field and the text typed before the image is touched.
#include "tessaro/mainwindow/MainUI.h"

#include "common/CmdModeCodes.h"
#include "common/DriverText.h"
#include "common/Finally.h"
#include "common/TypedNumber.h"
#include "platform/nocase.h"
#include "platform/regular_file.h"
#include "tessaro/core/App.h"
#include "tessaro/core/WindowThread.h"
#include "tessaro/mainwindow/CmdModeTexts.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace {

// Lines of a comparison handed to the message list in one turn of the window's
// thread: a few milliseconds of appending, so the window still answers within a frame.
constexpr std::size_t kCompareLinesPerTurn = 128;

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
    // The area is the image as it was loaded: a voice file is as long as it is, up
    // to the IC's size, and a command reads and patches the file's bytes, not a chip
    // image of the IC's whole size.
    bool loadedLength;
    RomArea (*area)(const _stBODYINFO&, const _FILE_BUF&);
};

// The shared record is packed: its fields are read by value.
constexpr RomKind kRomKinds[] = {
    {"Program", 1, Blank::Zero, false,
     [](const _stBODYINFO& b, const _FILE_BUF& f) {
         return RomArea{b.nSizeOfCode, f.pBufOfCod, f.nSizeOfCod};
     }},
    {"Option", 1, Blank::Zero, false,
     [](const _stBODYINFO& b, const _FILE_BUF& f) {
         return RomArea{b.nSizeOfOpt, f.pBufOfOpt, f.nSizeOfOpt};
     }},
    {"Data", 0, Blank::Ff, false,
     [](const _stBODYINFO& b, const _FILE_BUF& f) {
         return RomArea{b.nSizeOfData, f.pBufOfDat, f.nSizeOfDat};
     }},
    {"Voice", 0, Blank::ZeroUnlessMxic, true,
     [](const _stBODYINFO& b, const _FILE_BUF& f) {
         return RomArea{b.nSizeOfVoice, f.pBufOfVoc, f.nSizeOfVoc};
     }},
};

const RomKind* FindRomKind(std::string_view word) {
    for (const RomKind& row : kRomKinds) {
        if (platform::EqualNoCase(word, row.word)) {
            return &row;
        }
    }
    return nullptr;
}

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

// kind "=" address [":" value]: the kind word and the two fields as typed (no value
// without the colon).
struct AddressedText {
    std::string kind;
    std::string address;
    std::optional<std::string> value;
};
AddressedText SplitAddressed(std::string text) {
    AddressedText out;
    out.kind = drivertext::GetToken(text, "=");
    const bool hasValue = text.find(':') != std::string::npos;
    out.address = drivertext::GetToken(text, ":");
    if (hasValue) {
        out.value = text;
    }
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
    const RomKind* row = FindRomKind(kind);
    if (body == nullptr || row == nullptr) {
        return 0;
    }
    const _FILE_BUF files = m_pInfo->FileBuf;
    const RomArea area = row->area(*body, files);
    size = area.size;
    buffer = area.buffer;
    bWord = row->bWord;
    bZeroBlank =
        row->blank == Blank::Zero || (row->blank == Blank::ZeroUnlessMxic && body->bHasMXICFlash == 0);
    capacity = area.buffer != nullptr ? area.bytes / (row->bWord ? 2U : 1U) : 0;
    if (row->loadedLength && capacity != 0 && capacity < size) {
        size = capacity;
    }
    return 1;
}

void CMainUI::YelmError(const char* text) {
    m_pApp->ShowMsgByString(text, m_hWnd, "Error", 1, "", 1, 0);
}

void CMainUI::YelmSay(const std::string& text) {
    m_pApp->ShowMsgByString(text, m_hWnd, "Error", 0, "", 1, 0);
}

std::optional<CMainUI::YelmRom> CMainUI::YelmArea(const std::string& kind) {
    // The console's commands are refused with their reason before they get here
    // without an IC; this only keeps the areas from being read without one.
    if (m_pInfo == nullptr || m_pInfo->pBody == nullptr) {
        return std::nullopt;
    }
    if (kind.empty()) {
        YelmError(cmdmode::kRomKindMissing);
        return std::nullopt;
    }
    YelmRom rom;
    if (!YelmGetROMInfo(kind, rom.size, rom.buffer, rom.bWord, rom.bZeroBlank, rom.capacity)) {
        YelmError(kInvalidRomType);
        return std::nullopt;
    }
    rom.word = FindRomKind(kind)->word;
    return rom;
}

std::optional<DWORD> CMainUI::YelmNumber(YelmField field, const YelmRom& rom, const std::string& text) {
    const typednumber::Number n = typednumber::Read(text);
    const bool address = field == YelmField::Address;
    switch (n.fault) {
    case typednumber::Fault::kNone:
    case typednumber::Fault::kTooLarge: // out of range: the range check refuses it with its own text
        return n.value;
    case typednumber::Fault::kEmpty:
        YelmSay(
            cmdmode::Text(*m_pApp, address ? cmdmode::kAddressMissing : cmdmode::kValueMissing, {rom.word}));
        return std::nullopt;
    case typednumber::Fault::kNotANumber:
        break;
    }
    YelmSay(cmdmode::Text(*m_pApp, address ? cmdmode::kAddressNotANumber : cmdmode::kValueNotANumber,
                          {text, rom.word}));
    return std::nullopt;
}

std::optional<CMainUI::YelmRom> CMainUI::YelmElement(std::string text, DWORD& address, DWORD& value) {
    const AddressedText t = SplitAddressed(std::move(text));
    const std::optional<YelmRom> rom = YelmArea(t.kind);
    if (!rom) {
        return std::nullopt;
    }
    // Without its colon the text names no value: 0, as the command has always read it.
    const std::optional<DWORD> a = YelmNumber(YelmField::Address, *rom, t.address);
    const std::optional<DWORD> v = a && t.value ? YelmNumber(YelmField::Value, *rom, *t.value) : DWORD{0};
    if (!a || !v) {
        return std::nullopt;
    }
    address = *a;
    value = *v;
    // A buffer shorter than the IC's area is refused as a whole.
    if (rom->size == 0 || rom->capacity < rom->size || address > rom->size - 1 || value > kMaxValue) {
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
    const std::optional<YelmRom> rom = YelmArea(kind);
    if (!rom) {
        return 0;
    }
    const std::optional<DWORD> value = YelmNumber(YelmField::Value, *rom, text);
    if (!value) {
        return 0;
    }
    if (rom->size == 0 || *value > kMaxValue) {
        YelmError(kInvalidValue);
        return 0;
    }
    if (rom->capacity < rom->size) {
        YelmError(kInvalidAddressOrValue);
        return 0;
    }
    for (DWORD a = 0; a < rom->size; ++a) {
        WriteElement(rom->buffer, a, rom->bWord, *value);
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
    // A file that cannot be read is named with the system's reason: a bare failure
    // would leave the script's author guessing which file, and why.
    const auto read = [this](const std::string& path) {
        errno = 0;
        auto bytes = platform::ReadRegularFile(path.c_str());
        if (!bytes) {
            YelmSay(
                cmdmode::Text(*m_pApp, cmdmode::kFileUnreadable, {path, platform::OpenFailureReason(errno)}));
        }
        return bytes;
    };
    const auto a = read(fileA);
    const auto b = read(fileB);
    if (!a || !b) {
        return 0;
    }
    // A file's byte at `position`, or the end-of-file mark past its end.
    const auto byteAt = [](const std::vector<unsigned char>& file, unsigned long position) {
        return position < file.size() ? static_cast<int>(file[position]) : std::char_traits<char>::eof();
    };
    // Every text is said as it stands: the translated ones are looked up here, on the
    // window's thread, before the lines start.
    std::function<void(const std::string&, const char*)> say = [this](const std::string& line,
                                                                      const char* caption) {
        m_pApp->ShowMsgByString(line, m_hWnd, caption, 0, "", 1, 0);
    };
    const std::string differentHeader = m_pApp->LoadLocalString("File is different on below position:");
    const std::string columns = m_pApp->LoadLocalString("Address      FileA   FileB");
    const std::string same = m_pApp->LoadLocalString("These two files are the same !");
    // The translation is used as the format only when it converts as the English text does.
    const std::string countFormat = m_pApp->LoadLocalFormat("Different Count: %d");
    const auto byteText = [](int c) {
        if (c == std::char_traits<char>::eof()) {
            return std::string("N/A");
        }
        char out[8];
        std::snprintf(out, sizeof out, "%02xH", c);
        return std::string(out);
    };

    const auto compare = [&] {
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
                say(differentHeader, "Error");
                say("FileA: " + fileA, "");
                say("FileB: " + fileB, "");
                say(columns, "Error");
            }
            char line[64];
            std::snprintf(line, sizeof line, "%08lx : %s    %s", position, byteText(ca).c_str(),
                          byteText(cb).c_str());
            say(line, "");
            ++count;
        }
        if (count == 0) {
            say(same, "Error");
            return 1;
        }
        char summary[256];
        std::snprintf(summary, sizeof summary, countFormat.c_str(), count);
        say(summary, "Error");
        return 0;
    };
    // A line for each differing byte, thousands of them for files of a ROM image's
    // size: they are said from a thread of their own while the window's thread
    // serves the window, which paints and answers as each line reaches its list or
    // the console.
    if (m_hWnd == nullptr || std::this_thread::get_id() != m_uiThread) {
        return compare();
    }
    // While the lines are said the window serves its user, and keeps out what an
    // operation keeps out (the busy token, the greyed menus and buttons, the close):
    // nothing else speaks among the lines, no dialog of the window holds the answer
    // back, and the console is not told the program ends before it has answered.
    if (!tessaro::ClaimBusyToken(m_bProgCmdToken)) {
        m_pApp->ShowMsgByString(cmdmode::kWindowBusy, m_hWnd, "Error", 1, "", 1, 0);
        return 0;
    }
    UpdateUIWhenAccessWriter(1);
    const quillon::Finally release([this] {
        UpdateUIWhenAccessWriter(0);
        // A comparison needs no file open, where an operation does: what the window
        // offers afterwards follows its file and writer again, not just the writer.
        if (HasUserInterface()) {
            EnableMenuAndOp();
        }
        m_bProgCmdToken.store(0);
    });
    // Where the lines go is found once, on the sayer's thread: each search for the
    // console asks every program that publishes windows, and without a console every
    // line came back to the window's thread to search again before it could serve
    // anything else.
    std::vector<std::string> batch;
    const auto flush = [&] {
        if (!batch.empty()) {
            OnUiThread([&] {
                for (const std::string& line : batch) {
                    m_pView->AddOutputLine(line);
                }
            });
            batch.clear();
        }
    };
    const bool commandOfThisWindow =
        m_pInfo != nullptr && m_pInfo->dwCallerType == CALLER_TYPE_COPYDATA && HasUserInterface();
    const auto route = [&] {
        if (!commandOfThisWindow) {
            return;
        }
        if (const HWND console = m_pApp->CommandModeWindow()) {
            say = [this, console](const std::string& line, const char*) {
                m_pApp->SendToCommandMode(console, static_cast<UINT>(CMDMODE_PRINT), line.c_str(),
                                          static_cast<DWORD>(line.size() + 1));
            };
            return;
        }
        // A script with no console: the lines go to the message list a batch to a turn
        // of the window's thread, which lays out and paints the list once for each
        // batch, not once for each line.
        say = [&](const std::string& line, const char*) {
            batch.push_back(line);
            if (batch.size() >= kCompareLinesPerTurn) {
                flush();
            }
        };
    };
    std::thread sayer;
    std::atomic<bool> saying{false};
    return tessaro::RunWorkerServing(sayer, saying, [&] {
        route();
        const int result = compare();
        flush();
        return result;
    });
}
