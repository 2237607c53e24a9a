/*
 * Maps each converter result code to the message text shown to the user. Each message number is
 * one below its code, so code 2 gives "Lathom_ERR_0001" and code 22 gives "Lathom_ERR_0021".
 */
#include "lathom/Errors.h"

namespace lathom {

// Returns a fixed literal for each code from 1 to 22. Code 12 and any code outside that range fall
// to the default case.
std::string_view CodeText(int code) {
    switch (code) {
    case 1:
        return "Success !";
    case 2:
        return "Lathom_ERR_0001: Find no Driver Files";
    case 3:
        return "Lathom_ERR_0002: Load Driver Files Fail";
    case 4:
        return "Lathom_ERR_0003: Body count mismatch in INI";
    case 5:
        return "Lathom_ERR_0004: This IC isn't support in INI";
    case 6:
        return "Lathom_ERR_0005: Part of Partial Lock in INI is incorrect";
    case 7:
        return "Lathom_ERR_0006: Part of Match Pattern in INI is incorrect";
    case 8:
        return "Lathom_ERR_0007: Part of Programming in INI is incorrect";
    case 9:
        return "Lathom_ERR_0008: Part of Poweron in INI is incorrect";
    case 10:
        return "Lathom_ERR_0009: Lens of Command OP in Poweron Section is larger than its maximum value";
    case 11:
        return "Lathom_ERR_0010: Part of Timetable in INI is incorrect";
    case 13:
        return "Lathom_ERR_0012: Part of Ignore in INI is incorrect";
    case 14:
        return "Lathom_ERR_0013: Part of ConditionalCheck in INI is incorrect";
    case 15:
        return "Lathom_ERR_0014: Buffer is not enough";
    case 16:
        return "Lathom_ERR_0015: Not supported MCU type";
    case 17:
        return "Lathom_ERR_0016: Not supported EEData type";
    case 18:
        return "Lathom_ERR_0017: Part of Trim_RC is incorrect";
    case 19:
        return "Lathom_ERR_0018: Not supported IRC value in Trim_RC section";
    case 20:
        return "Lathom_ERR_0019: Part of BodyPinConfig in INI is incorrect";
    case 21:
        return "Lathom_ERR_0020: Part of PinConfigTable in INI is incorrect";
    case 22:
        return "Lathom_ERR_0021: Part of OptionTable in INI is invalid (Table Size Overflow)";
    // An empty text adds only the detail and the note when AddCheckError reports an unknown code.
    default:
        return "";
    }
}

} // namespace lathom
