// The English message texts of Tessaro, by string id. Texts keep "#n" where the
// message breaks its line: translation turns it into a line feed.
#include "tessaro/resources/StringTable.h"

#include <algorithm>
#include <array>
#include <utility>

namespace tessaro {

namespace {

// Sorted by id.
constexpr std::array<StringResource, 118> kStrings{{
    {1, "Unable to connect to writer"},
    {2, "- The total groups of preload and expression is overflow (Maximum:"},
    {9, "ERR_0003: Failed to find "},
    {18, "ERR_0004: Invalid file format or failed to find driver !"},
    {20, "ERR_0006: Find no Lathom.DLL !"},
    {21, "ERR_0007: Load Lathom.DLL failed !"},
    {22, "ERR_0008: Find no Brisalt.DLL !"},
    {23, "ERR_0009: Load Brisalt.DLL failed !"},
    {24, "ERR_0010: Invalid SPC file format !"},
    {25, "ERR_0011: This SPC file version cannot be used in this program version ! (Version:"},
    {26, "ERR_0012: Driver type mismatched ! Driver type in File is"},
    {28, "ERR_0001: No language file found !"},
    {29, "ERR_0002: Error occurred when loading language file !"},
    {31, "Connected to writer"},
    {32, "Unable to identify this IC (No ID)"},
    {33, "No IC in writer"},
    {34, "No operation is set"},
    {35, "Please select a programming command"},
    {36, "Incorrect expression format !"},
    {37, "Overflow value !"},
    {40, "Driver is mismatched with the IC type ! (Read ID:"},
    {41, "Will reset the counter, do you wish continue ?"},
    {44, "Expression is too long !"},
    {45, "Do you wish to save the current operations ?"},
    {46, "- Value of \"Start Address\" must be between "},
    {48, "- Value of \"Address of Sum\" must be between 0 ~ "},
    {49, "- End address must be larger than or equal to the start address in \"Address of Sum\""},
    {50, "- No preload file"},
    {57, "ERR_0018: Load RFID CFG files failed !"},
    {58, "RFID needs IDCodeFile.idc to operate. Please ask your agent or Orvane for this file."},
    {59, "ERR_0019: Incorrect RFID CFG files !"},
    {61, "ERR_0021: Load IDCodeFile.idc failed !"},
    {62, "ERR_0022: Failed to load ID value !"},
    {63, "Please enter a number between 0 ~ "},
    {64, "Option value have been changed !Do you wish to save it ?"},
    {67, "ERR_0024: Save file failed !"},
    {68, "Check if IC is blank"},
    {70, "Write data in writer to IC"},
    {71, "Erase IC"},
    {72, "Check if data in writer and IC is the same"},
    {73, "Lock IC"},
    {74, "Read data in IC to writer"},
    {75, "IC type in texttool"},
    {100, "- No seed value or group number"},
    {101, "Does not support this IC"},
    {102, "Setting for Auto Programming, Partial Programming, and User Specified Data"},
    {103, "IC type in opened file or in \"Select IC and Process\""},
    {104, "Check this to check ID before writer operations"},
    {106, "ERR_0026: Download driver failed !"},
    {108, "Opened file is empty"},
    {109, "No user specified data setting"},
    {117, "ERR_0028: The specfied IC is invalid !"},
    {120, "To set writer and run auto-programming"},
    {121, "Please select a section to delete"},
    {122, "Maximum number of section is"},
    {123, "Value of start or end address is invalid (section"},
    {125, "Address range may be different when switching to Map mode"},
    {127, "Obtain the IC type in texttool"},
    {128,
     "The specified start address or range (end address - start address + 1) will be a multiple of N (N : "},
    {129, "ERR_0030: Find or Load Driver Failed !"},
    {131, "Cannot exit program when the writer is running !"},
    {132, "ERR_0032: Obtain next user specified data failed !"},
    {133, "Not supported this function for this type of IC"},
    {134, "saved"},
    {135, "save failed !"},
    {136, "exported"},
    {137, "export failed !"},
    {138, "\"Plug and Burn\" is only for off-line programming"},
    {140, "Address range may be different when switching to different unit"},
    {141, "ERR_0034: Not supported F/W version !"},
    {142, "Not support user specified data for Memory IC for this F/W version"},
    {143, "Not support expression \"N-1\" and more USD records for this F/W version"},
    {144, "Now only support \"N+1\" and \"N-1\" expression !"},
    {149, "F/W updating ......"},
    {150, "Update F/W OK"},
    {151, "ERR_0038: Update F/W Failed !"},
    {153, "ERR_0039: Invalid F/W ! Please execute \"Menu\\Tool\\FW Update\" firstly !"},
    {154, "Not support F/W Update function for this writer !"},
    {155, "No writer is connected !"},
    {156, "F/W Version is newest !"},
    {157, "F/W Version is newest !#nDo you still wish to update?"},
    {160, "This writer cannot support this IC (IC ROM Size is too large)"},
    {162, "Because of the writer H/W restriction, the last"},
    {163, "bytes of the Voice/Data#nROM cannot be used(No upload, download, and program).#n#nAvailable ROM "
          "Range is"},
    {165, "No support this IC on Kestrane yet !"},
    {166, "This writer has no this function !"},
    {167, "The F/W version in writer is not for programming Orvane 8 bits MCU.#nDo you wish to update to the "
          "F/W version for Orvane 8 bits MCU? "},
    {183, "LCD data updating......"},
    {185, "Update LCD data Failed!"},
    {190, "ERR_0013: Load Orrisk.dll failed !"},
    {198, "The file contains \"Partial Lock\" , Quillon will do a special treatment."},
    {202, "''Read locked IC's checksum'' and ''Identification Code'' functions are only for Kestrane "
          "Firmware V0109 or later version,#n If you need these two functions, please update Kestrane "
          "firmware or replace writer."},
    {204, "This file has been modified by another program.#nDo you want to reload it?"},
    {205, "Does not support USD records being programmed to EEData for this F/W version!"},
    {206, "Only support \"N+1\" and \"N-1\" expression for this F/W version!"},
    {207, "The PID of burn file doesn't match, please contact to Orvane!"},
    {208, "Setting error:not to choice program,you can't lock IC!"},
    {210, "SPC file config Invalid!"},
    {212, "Six characters, not all the same and not running up one by one (such as 123456)"},
    {213, "Four hexadecimal digits (0-9, A-F) that name the programming file"},
    {215, "The range does not in program configuration has code"},
    {216, "Intelligent burning will be saved to %s, are you sure you want to save it?"},
    {218, "ERR_0042: LCD FW is outdated, update failed!"},
    {219, "ERR43:Driver is outdated!"},
    {222, "The security mode doesn't support this IC."},
    {223, "ERR_0044: The slave IC's file is missing:"},
    {224, "ERR_0045: The slave IC's file is damaged:"},
    {225, "ERR_0046: The slave IC's file cannot be read:"},
    {226, "ERR_0047: No permission to read the file:"},
    {227, "ERR_0048: Not a file to read (a folder, a device or a pipe):"},
    {228, "ERR_0049: The file cannot be read:"},
    {233, "This SIP file is not supported by the IC. The slave IC's file is for another IC:"},
    {234, "ERR_0050: No such folder to save in"},
    {235, "ERR_0051: No permission to write there"},
    {236, "ERR_0052: Not a file to write (a folder, a device or a pipe)"},
    {237, "ERR_0053: The file cannot be written"},
    {238, "ERR_0054: The folder takes no new file"},
    {32872, "Tallow is no support temperature trim"},
}};

// lower_bound in FindStringResource is only valid on an array sorted by id, so an entry added out
// of order fails to compile. This check also catches a declared size of 118 that is larger than
// the entries written, because the leftover entries are value-initialised with id 0 and would
// follow 32872. Too many entries for the size are a compile error of the initialiser itself. Equal
// ids pass this check, and the lookup then returns the first of them.
static_assert(std::ranges::is_sorted(kStrings, {}, &StringResource::id));

} // namespace

// The span views the static array, so it stays valid for the whole run of the program.
std::span<const StringResource> AllStringResources() {
    return kStrings;
}

// A binary search over 118 entries takes about seven comparisons.
std::optional<std::string_view> FindStringResource(int id) {
    // Finds the first entry whose id is not below `id`, comparing the id member through the
    // projection.
    const auto it = std::ranges::lower_bound(kStrings, id, {}, &StringResource::id);
    // lower_bound also stops on a larger id, so both the end and a mismatch mean a missing id. For
    // example, 47 lands on 48 and 300 lands on 32872, and both are refused, while 40000 runs past
    // the end.
    if (it == kStrings.end() || it->id != id) {
        return std::nullopt;
    }
    // The view points into string literals of static storage, so callers may keep it after the
    // call.
    return it->text;
}

std::string_view LoadStringResource(int id) {
    // The missing case becomes a default string_view of size 0. Code that must know whether the id
    // exists calls FindStringResource instead.
    return FindStringResource(id).value_or(std::string_view{});
}

} // namespace tessaro
