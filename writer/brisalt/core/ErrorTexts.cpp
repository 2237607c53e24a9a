/*
 * Maps the writer's status codes to their English texts through a 256-slot table that is built at
 * compile time from a list of code and text pairs. Codes with no slot fall back to a text that
 * names the code in hex. The other helpers work on texts that already exist: one appends a chip
 * error's failing address and area, one reduces a decorated text to what the console shows, and
 * two fill the writer-number refusal templates.
 */
#include "writer/brisalt/core/ErrorTexts.h"

#include "common/DecoratedText.h"
#include "common/WriterNumberTexts.h"
#include "writer/brisalt/Brisalt.h"
#include "writer/protocol/WriterProtocol.h"

#include <array>
#include <cstdio>
#include <string_view>

namespace {

using namespace writer;

// One code and its text. Each code must be below 256, because BuildTable indexes a 256-slot array
// while being evaluated as a constant, and a larger code would stop the build.
struct Entry {
    unsigned code;
    std::string_view text;
};

// Text 45 carries a full-width colon, unlike the later calibration texts.
constexpr Entry kTexts[] = {
    {4, "Program"},
    {5, "Program All"},
    {6, "Verify"},
    {7, "Verify All"},
    {8, "Read"},
    {9, "Read All"},
    {10, "Blank"},
    {11, "Blank All"},
    {12, "Erase"},
    {13, "Erase All"},
    {14, "Write User Specified Data"},
    {WRITER_ERROR_CHIP_ID, "Chip ID is Dismatched"},
    {WRITER_ERROR_NOT_BLANK, "Chip is not Blank"},
    {WRITER_ERROR_PROGRAM, "Program Error"},
    {WRITER_ERROR_VERIFY, "Verify Error"},
    {WRITER_ERROR_LOCK, "Lock Error"},
    {WRITER_ERROR_READ, "Read Error"},
    {WRITER_ERROR_USER_DATA, "Writer User Data Error(please open the file and download)"},
    {WRITER_ERROR_NO_AUTO, "No Auto Operation is set"},
    {40, "Erase Error"},
    {WRITER_ERROR_DOWNLOAD, "Download to Writer Error"},
    {WRITER_ERROR_UPLOAD, "Upload to PC Error"},
    {43, "User Specified Data Exceeded"},
    {45, "Calibrate HIRC Failed (Error Code\xEF\xBC\x9A"
         "00)"},
    {WRITER_ERROR_FLASH_TIMEOUT, "Writer Flash Timeout"},
    {47, "Writer F/W is too old"},
    {49, "Check Device Error"},
    {WRITER_ERROR_LOCKED, "Chip is Locked"},
    {51, "The address where user specified data is about to be writen to in IC is not empty"},
    {52, "Enter Programming Mode Error(Maybe the IC package selected or wire connected error)"},
    {WRITER_ERROR_CHECKSUM, "Data Checksum Error"},
    {54, "LIRC calibration fail"},
    {55, "Writer System Data Error"},
    {WRITER_ERROR_PACKAGE, "The selected IC package is not matched to the Pellick($$$%04X$$$0000H)"},
    {57, "Pellick Life exceeds ! Please replace it by new one"},
    {60, "Overcurrent occurs ! Please re-power on writer & download file again"},
    {62, "LCM checksum is different with flash"},
    {63, "More than limit number of burn"},
    {WRITER_ERROR_HW_FLASH, "Hardware(Flash) Error"},
    {WRITER_ERROR_HW_POWER, "Hardware(Power) Error"},
    {82, "Power Error! Please Re-power on the Writer"},
    {83, "LDO calibration fail"},
    {84, "Option CMP0 Fail"},
    {85, "IC Parameter value error"},
    {86, "SW is too old!"},
    {87, "Program SN error!"},
    {88, "IC Parameter format error"},
    {89, "Please connect the specific Pellick to proceed."},
    {91, "This IC is restricted to use and cannot be operated."},
    {92, "WRITER_ERROR_ TEMPERATUREFAIL"},
    {93, "WRITER_ERROR_ TEMPERATUREBOARD"},
    {97, "Calibrate HIRC Failed (Error Code:01)"},
    {98, "Calibrate HIRC Failed (Error Code:02)"},
    {99, "Calibrate HIRC Failed (Error Code:03)"},
    {100, "Option protection read error"},
    {101, "WRITER_ERROR_VDD_NO_CONNECTION"},
    {102, "Calibrate HIRC Failed (Error Code:06)"},
    {119, "ERR_0034: Not supported F/W version !"},
    {WRITER_INITIALISING, "Initial Writer ......"},
    {WRITER_NO_ANSWER, "Timeout"},
    {WRITER_BUSY, "Writer is Busy"},
};

// Codes without an entry keep an empty view, which WriterErrorText takes to mean there is no text.
// If a code appeared twice, its later entry would win.
constexpr std::array<std::string_view, 256> BuildTable() {
    std::array<std::string_view, 256> table{};
    for (const Entry& e : kTexts)
        table[e.code] = e.text;
    return table;
}

constexpr auto kTable = BuildTable();

} // namespace

std::string WriterErrorText(unsigned code) {
    // This code is tested before the table, so it always gets the host's own text whatever the
    // table holds.
    if (code == static_cast<unsigned>(FUN_DATA_NOT_IN_WRITER))
        return kNoDownloadText;
    if (code < kTable.size() && !kTable[code].empty())
        return std::string(kTable[code]);
    char text[64];
    // The code is padded to four hex digits with spaces. For example, 300 (0x12C) gives
    // "Unexpected Error !! (ErrorCode: 12CH)". The 64-byte buffer holds the fixed text plus even
    // eight digits.
    std::snprintf(text, sizeof text, "Unexpected Error !! (ErrorCode:%4XH)", code);
    return text;
}

std::string WithFailingPlace(std::string text, const unsigned char (&status)[8]) {
    // Only codes that NamesFailingPlace accepts get a suffix; every other text comes back as it
    // was given.
    if (!NamesFailingPlace(status[status::kCode]))
        return text;
    const unsigned address = Le24(&status[status::kAddress]);
    char place[40];
    // The address is printed in hex without leading zeros, so 0x1A2B gives "@@@1A2B@@@ROM" for any
    // area other than kAreaVoice. Even eight digits, "Voice" and both markers fit in 40 bytes.
    std::snprintf(place, sizeof place, "@@@%X@@@%s", address,
                  status[status::kArea] == kAreaVoice ? "Voice" : "ROM");
    return text + place;
}

std::string ConsoleText(const std::string& text) {
    const quillon::DecoratedText d = quillon::SplitDecoratedText(text);
    // No package is known here, so the note for the code is given with none. Every other form
    // shows its message alone.
    if (d.form == quillon::DecoratedText::Form::Code)
        return d.message + quillon::CodeNote(d.value, std::nullopt);
    return d.message;
}

std::string AbsentWriterText(int writer, const std::string& id) {
    // Both refusal texts fill a writer-number template with the number and the writer's ID; they
    // differ only in which template they use.
    return quillon::FillWriterNumberText(quillon::kListedWriterAbsent, writer, id);
}

std::string MovedWriterText(int writer, const std::string& id) {
    return quillon::FillWriterNumberText(quillon::kDownloadWriterAbsent, writer, id);
}
