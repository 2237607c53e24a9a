#include "writer/brisalt/core/ErrorTexts.h"

#include <array>
#include <cstdio>
#include <string_view>

namespace {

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
    {32, "Chip ID is Dismatched"},
    {33, "Chip is not Blank"},
    {34, "Program Error"},
    {35, "Verify Error"},
    {36, "Lock Error"},
    {37, "Read Error"},
    {38, "Writer User Data Error(please open the file and download)"},
    {39, "No Auto Operation is set"},
    {40, "Erase Error"},
    {41, "Download to Writer Error"},
    {42, "Upload to PC Error"},
    {43, "User Specified Data Exceeded"},
    {45, "Calibrate HIRC Failed (Error Code\xEF\xBC\x9A"
         "00)"},
    {46, "Writer Flash Timeout"},
    {47, "Writer F/W is too old"},
    {49, "Check Device Error"},
    {50, "Chip is Locked"},
    {51, "The address where user specified data is about to be writen to in IC is not empty"},
    {52, "Enter Programming Mode Error(Maybe the IC package selected or wire connected error)"},
    {53, "Data Checksum Error"},
    {54, "LIRC calibration fail"},
    {55, "Writer System Data Error"},
    {56, "The selected IC package is not matched to the Pellick($$$%04X$$$0000H)"},
    {57, "Pellick Life exceeds ! Please replace it by new one"},
    {60, "Overcurrent occurs ! Please re-power on writer & download file again"},
    {62, "LCM checksum is different with flash"},
    {63, "More than limit number of burn"},
    {80, "Hardware(Flash) Error"},
    {81, "Hardware(Power) Error"},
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
    {253, "Initial Writer ......"},
    {254, "Timeout"},
    {255, "Writer is Busy"},
};

constexpr std::array<std::string_view, 256> BuildTable() {
    std::array<std::string_view, 256> table{};
    for (const Entry& e : kTexts)
        table[e.code] = e.text;
    return table;
}

constexpr auto kTable = BuildTable();

} // namespace

std::string WriterErrorText(unsigned code) {
    if (code < kTable.size() && !kTable[code].empty())
        return std::string(kTable[code]);
    char text[64];
    std::snprintf(text, sizeof text, "Unexpected Error !! (ErrorCode:%4XH)", code);
    return text;
}

std::string WithFailingPlace(std::string text, const unsigned char (&status)[8]) {
    switch (status[0]) {
    case 0x21:
    case 0x22:
    case 0x23:
    case 0x25: {
        const unsigned address = status[3] | (status[4] << 8) | (status[5] << 16);
        char place[40];
        std::snprintf(place, sizeof place, "@@@%X@@@%s", address, status[2] == 3 ? "Voice" : "ROM");
        return text + place;
    }
    default:
        return text;
    }
}

std::string VisiblePart(const std::string& text) {
    return text.substr(0, text.find("@@@"));
}
