// Dolvar's help texts: fixed lines per command, printed and nothing more. What a
// parameter does is decided by Tessaro's command processor.
#include "dolvar/Dispatcher.h"

#include <array>

namespace dolvar {

namespace {

struct CommandHelp {
    DWORD code;
    const char* title;
    int dashes; // 0: no line of dashes
    std::vector<const char*> lines;
};

const std::vector<CommandHelp>& HelpTable() {
    static const std::vector<CommandHelp> table = {
        {1,
         "[T] obtain the writer number",
         16,
         {"Syntax: -T  [/WWriterNumer]", "        WriterNumer - writer number 1 to 8, default 1",
          "Remark: The command flashes all three LED lights of the writer, to identify",
          "        each writer when several are connected; with one writer it is not needed.",
          "Example: -T          ; writer 1", "         -T  /W2      ; writer 2"}},
        {2,
         "[D] download a file to writer",
         28,
         {"Syntax: -D  /FFilePathName [/MMCUType] [/KPackageName] [/LUpload] [/WWriterNumber]",
          "        FilePathName - the file to download",
          "        MCUType      - the IC when a \".V61\" file is opened",
          "        PackageName  - the package, needed with the Kestrane writer",
          "        Upload       - \"1\" forbids, \"0\" allows uploading the programming data",
          "                       from the writer", "        WriterNumer  - writer number 1 to 8, default 1",
          "Remark: 1. A \".V61\" file (binary) is the program code of the IC named by /M.",
          "        2. To get all package names of an IC use the command \"K\".", "Example: -D  /FQZ20M8.MTP",
          "         -D  /FQZ64V1.V61  /MQZ64V1",
          "         -D  /FQZ71K3.MTP /K28SKDIP-A       ; with the Kestrane writer",
          "         -D  /FQZ71K3.MTP /K28SKDIP-A /L1   ; with the Kestrane writer"}},
        {3,
         "[U] upload data from writer to PC and save it as a file",
         53,
         {"Syntax: -U  [/FFilePathName]  [/WWriterNumber]",
          "        FilePathName - the file to store; the extension may be left out (the file",
          "                       type stored in the writer is used); without it the file",
          "                       name stored in the writer is used",
          "        WriterNumer  - writer number 1 to 8, default 1", "Example: -U  /FUploadFile",
          "         -U  /W3"}},
        {4,
         "[E] erase IC(Erase)",
         12,
         {"Syntax: -E  [/EROMType0=StartAddress-EndAddress,ROMType1,ROMType2]",
          "            [/WWriterNumber]", "        ROMType      - \"Program\", \"Option\" or \"Data\"",
          "        StartAddress, EndAddress - a partial range",
          "        WriterNumber - writer number 1 to 8, default 1",
          "Remark: 1. Only \"Program\" and \"Voice\" (voice only for flash-type voice OTP ICs)",
          "           can be erased partly; without a range the whole ROM.",
          "        2. Download the programming file to the writer first.", "Example: -E",
          "         -E  /EProgram=0h-2FFh,Option", "         -E  /EData", "         -E  /EProgram"}},
        {5,
         "[B] check if IC is blank(Blank Check)",
         24,
         {"Syntax: -B  [/BROMType0=StartAddress-EndAddress,ROMType1,...ROMType3]",
          "            [/WWriterNumber]",
          "        ROMType      - \"Program\", \"Option\", \"Data\" or \"Voice\"",
          "        StartAddress, EndAddress - a partial range",
          "        WriterNumber - writer number 1 to 8, default 1",
          "Remark: 1. Only \"Program\" and \"Voice\" can be checked partly.",
          "        2. Download the programming file to the writer first.",
          "        3. The command only reports whether the IC is empty; it is not needed",
          "           before programming.", "Example: -B", "         -B  /BProgram=0h-2FFh,Option",
          "         -B  /BVoice=2000h-3FFFh", "         -B  /BProgram,Voice"}},
        {6,
         "[P] program IC with data in writer(Program)",
         34,
         {"Syntax: -P  [/PROMType0=StartAddress-EndAddress,ROMType1,...ROMType3]",
          "            [/WWriterNumber]",
          "        ROMType      - \"Program\", \"Option\", \"Data\" or \"Voice\"",
          "        StartAddress, EndAddress - a partial range",
          "        WriterNumber - writer number 1 to 8, default 1",
          "Remark: 1. Only \"Program\" and \"Voice\" can be programmed partly.",
          "        2. Download the programming file to the writer first.",
          "        3. Program includes a verify; the \"V\" command may follow as a double check.",
          "Example: -P                                  ; all", "         -P  /PProgram=0h-2FFh,Option",
          "         -P  /PVoice=2000h-3FFFh", "         -P  /PProgram,Voice"}},
        {7,
         "[V] verify IC with data in writer(Verify)",
         33,
         {"Syntax: -V  [/VROMType0=StartAddress-EndAddress,ROMType1,...ROMType3]",
          "            [/WWriterNumber]",
          "        ROMType      - \"Program\", \"Option\", \"Data\" or \"Voice\"",
          "        StartAddress, EndAddress - a partial range",
          "        WriterNumber - writer number 1 to 8, default 1",
          "Remark: 1. Only \"Program\" and \"Voice\" can be verified partly.",
          "        2. Download the programming file to the writer first.",
          "        3. \"P\" already verifies, so this command is a double check.", "Example: -V",
          "         -V  /VProgram=0h-2FFh,Option", "         -V  /VVoice=2000h-3FFFh",
          "         -V  /VProgram,Voice"}},
        {8,
         "[L] lock IC",
         11,
         {"Syntax: -L  [/LROMType0=StartAddress-EndAddress,ROMType1][/WWriterNumber]",
          "        ROMType      - \"Program\" or \"Data\"",
          "        StartAddress, EndAddress - a partial range",
          "        WriterNumber - writer number 1 to 8, default 1",
          "Remark: 1. Only \"Program\" can be locked partly.",
          "        2. Download the programming file to the writer first.", "Example: -L",
          "         -L  /LProgram=0h-7FFh,Data", "         -L  /LProgram"}},
        {9,
         "[R] read data in IC to writer(Read)",
         29,
         {"Syntax: -R [/WWriterNumber]", "        WriterNumber - writer number 1 to 8, default 1",
          "Remark: 1. No partial read.", "        2. Download the programming file to the writer first.",
          "Example: -R"}},
        {10,
         "[S] set setting for Auto-Programming",
         36,
         {"Syntax: -S [/EROMType0=StartAddress-EndAddress,ROMType1,ROMType2]    ; erase",
          "           [/BROMType0=StartAddress-EndAddress,ROMType1,...ROMType3] ; blank",
          "           [/PROMType0=StartAddress-EndAddress,ROMType1,...ROMType3] ; program",
          "           [/VROMType0=StartAddress-EndAddress,ROMType1,...ROMType3] ; verify",
          "           [/LROMType0=StartAddress-EndAddress,ROMType1]             ; lock",
          "           [/UPackType-StartAddress-LengthType-CheckBlank-SourceType",
          "           -SourceTypeParam1..SourceTypeParamN,PackType-..,PackType-...]",
          "                                                                 ;Users Specified Data",
          "           [/WWriterNumber]",
          "        PackType   - \"0\" binary byte, \"1\" BCD byte, \"2\" binary word, \"3\" BCD word",
          "                     (word forms only for ICs with a 16-bit ROM)",
          "        StartAddress - where the data is written, hexadecimal",
          "        LengthType - the length of each value in bytes, 1 to 4",
          "        CheckBlank - \"1\" blank check before programming, \"0\" not",
          "        SourceType - \"0\" preload file, parameter 1 the file name (in double quotes",
          "                     when it holds \"-\" or \",\");",
          "                     \"1\" expression, parameter 1 \"0\" for N+1 or \"1\" for N-1,",
          "                     parameter 2 the seed N;",
          "                     \"2\" sum, parameter 1 \"0\" Program ROM or \"1\" Voice ROM,",
          "                     parameter 2 \"0\" sum by byte or \"1\" by word, parameters 3 and 4",
          "                     the start and end address of the summed range",
          "Remark: 1. Prefix \"U\" sets user-specified data, at most three groups separated by \",\".",
          "        2. The settings are stored in the writer and run by \"A\".",
          "        3. Blank, program and verify share one range, given once.",
          "        4. Download the programming file to the writer first.",
          "Example: -S /EProgram=0h-2FFh  /B/P/VProgram=0h-2FFh",
          "         -S  /B/P/VOption,Data  /LData",
          "         -S                        ; all operations, all ROMs except user-specified data",
          "         -S /U0-100H-4-1-1-0-20,1-200H-2-0-2-0-0-0H-FFH   ; N+1 from 20, sum of 0H-FFH",
          "         -S /U0-100H-2-1-0-USD.BIN                          ; values of USD.BIN"}},
        {11,
         "[A] run Auto-Programming",
         24,
         {"Syntax   : -A  [/WWriterNumber]", "        WriterNumber - writer number 1 to 8, default 1",
          "Remark: Set the settings with \"S\" first.", "Example: -A"}},
        {12,
         "[W] write IC directly with a specified value",
         44,
         {"Syntax:     -W  /PROMType=StartAddress:Value  [/WWriterNumber]",
          "        ROMType      - \"Program\" or \"Data\"",
          "        StartAddress - where the value is written",
          "        Value        - hexadecimal, at most 16 words",
          "Remark: Download the programming file to the writer first.",
          "Example: -W  /PProgram=100h:01234567h", "         -W  /PData=04h:24959h /W2"}},
        {13,
         "[C] get the ROM checksum from the programming file",
         50,
         {"Syntax    : -C  /FFilePathName  [/RROMRangeFlag]", "        FilePathName - the programming file",
          "        ROMRangeFlag - 1 Program ROM, 2 Program and Option ROM,",
          "                       3 Program, Option and Data (or Voice) ROM, default 3",
          "Remark: The checksum is shown on the console.", "Example: -C  /FQZ20M8.MTP /R2"}},
        {15,
         "[K] get all the package name of IC",
         0,
         {"Syntax    : -K /MMCUType", "        MCUType - the IC name", "Remark: One package name per line.",
          "Example: -K /MQZ71K3"}},
    };
    return table;
}

void HelpLine(std::FILE* out, const std::string& text) {
    std::fputs(text.c_str(), out);
    std::fputc('\n', out);
}

} // namespace

void PrintCommandHelp(DWORD code, std::FILE* out) {
    HelpLine(out, "");
    if (code == kQuitCode) {
        return;
    }
    for (const CommandHelp& help : HelpTable()) {
        if (help.code != code) {
            continue;
        }
        HelpLine(out, help.title);
        if (help.dashes > 0) {
            HelpLine(out, std::string(static_cast<std::size_t>(help.dashes), '-'));
        }
        for (const char* text : help.lines) {
            HelpLine(out, text);
        }
        return;
    }
    static constexpr std::array<const char*, 13> kSummary = {
        "-T : obtain the writer number",
        "-D : download a file to writer",
        "-U : upload data from writer to PC and save it as a file",
        "-E : erase IC",
        "-B : check if IC is blank",
        "-P : program IC with data in writer",
        "-V : verify IC with data in writer",
        "-L : lock IC",
        "-R : read data in IC to writer",
        "-S : set setting for Auto-Programming",
        "-A : run Auto-Programming",
        "-W : write IC directly with a specified value",
        "-C : get the ROM checksum from the programming file",
    };
    HelpLine(out, "Writer Command Parameter..");
    for (const char* text : kSummary) {
        HelpLine(out, text);
    }
    HelpLine(out, "");
    HelpLine(out, "Usage: 1. $ dolvar -Command /Parameter");
    HelpLine(out, "          e.g. $ dolvar -D /FQZ20M8.MTP /W2");
    HelpLine(out, "       2. Type command/? to retrieve further information of command");
    HelpLine(out, "          e.g. $ dolvar -P/?");
}

} // namespace dolvar
