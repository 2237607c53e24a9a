// The RFID configuration without a window: which RFID ICs the RFID window offers,
// their ID options (kinds, widths, choices) and the width of their ID checksum, read
// from the scrambled "RFID/*.CFG" files of the program folder, with the fixed option
// values from the scrambled ID code file "RFID/IDCodeFile.idc".
#pragma once

#include "platform/wintypes.h"
#include "tessaro/resources/StringIds.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace rfid {

// Option kinds (`byValueMode`).
inline constexpr BYTE OPT_SEL = 0; // one of listed choices
inline constexpr BYTE TYPE_IN = 1; // typed in hexadecimal

// The option keys of section OPTION, in the order the options are read, shown and packed.
inline constexpr std::array<std::string_view, 5> kOptionKeys = {"AgentID", "CustomerID", "CategoryID",
                                                                "ProductID", "Modal"};
inline constexpr std::string_view kModal = "Modal";

// Limits that keep every shift and buffer defined: a field is 1 to 64 bits wide, a
// listed option has at most 64 choices, the checksum at most 16 bits, and the whole
// ID data block at most 100 bytes.
inline constexpr unsigned kMaxFieldBits = 64;
inline constexpr unsigned kMaxChoices = 64;
inline constexpr unsigned kMaxChecksumBits = 16;
inline constexpr std::size_t kMaxBlockBytes = 100;

inline constexpr char kIdCodeFileName[] = "IDCodeFile.idc";
inline constexpr char kFolderName[] = "RFID";
inline constexpr char kTempPrefix[] = "~HTMP~";

} // namespace rfid

// One choice of a listed option.
struct _RFID_SUBOPT {
    DWORD dwMask = 0;
    std::string strSubOptName;
};

// One ID option of an RFID IC.
struct _RFID_OPT {
    std::string strOptName;
    std::string strOptText;
    BYTE byValueMode = rfid::TYPE_IN;
    WORD wSubOptNum = 0; // typed: width in bits; listed: number of choices (the field width in both cases)
    std::vector<_RFID_SUBOPT> pstSubOpt; // the choices of a listed option, empty for a typed one
    std::uint64_t dw64UserValue = 0;
    int bOpen = 0; // the user sets the value; 0: fixed by the ID code file

    bool IsModal() const;
    // Bits the value may take: the Modal option travels as one byte, every other
    // option as a field of `wSubOptNum` bits.
    unsigned ValueBits() const;
};

// The options of one IC in key order (AgentID, CustomerID, CategoryID, ProductID,
// Modal), each owned here.
class RfidOptMap {
public:
    using Items = std::vector<std::unique_ptr<_RFID_OPT>>;

    // Enters `opt` at its key's place; an option of the same name is replaced.
    void Insert(std::unique_ptr<_RFID_OPT> opt);
    // Exact name, or null.
    _RFID_OPT* Find(std::string_view name) const;
    std::size_t size() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }
    Items::const_iterator begin() const { return m_items.begin(); }
    Items::const_iterator end() const { return m_items.end(); }

private:
    Items m_items;
};

struct _RFID_IC_INFO {
    std::string strBodyName;
    RfidOptMap mOptMap;
    WORD wChkSum = 0; // width in bits of the checksum field

    // A deep copy: a file is read into a copy and the copy taken over only when whole.
    std::unique_ptr<_RFID_IC_INFO> Clone() const;
};

// IC name to configuration, in name order (the order of the IC list).
using RfidMap = std::map<std::string, std::unique_ptr<_RFID_IC_INFO>>;

namespace rfid {

// Whether the device database knows an IC of this name.
using KnowsIC = std::function<bool(const std::string& name)>;

// Outcome of one load: 1 and message 0, or 0 and the message to show titled "Error".
struct LoadResult {
    int ok = 0;
    int msgId = 0;
};

// Loads "<programFolder>/RFID/*.CFG" (the extension without case, the files in name
// order; the first file naming an IC wins) and then the ID code file into `map`.
// Every decoded copy lives in the process's private temporary folder and is removed
// on every path. After a failure `map` holds the ICs parsed before it.
LoadResult LoadRfidCFG(const std::filesystem::path& programFolder, const KnowsIC& knows, RfidMap& map);

// One decoded configuration file: 1 when it was accepted or names an IC already in `map`.
int ParseRfidCFG(const std::filesystem::path& decoded, const KnowsIC& knows, RfidMap& map);
// One option line: 1 when accepted (entered into `opts`) or empty.
int ParseOptInCFG(std::string_view name, std::string_view line, RfidOptMap& opts);
// The scrambled ID code file: the fixed values of every IC of `map`.
LoadResult ParseIDCodeFile(const std::filesystem::path& idcFile, RfidMap& map);

// The bytes of the ID data block this configuration makes (packed fields and
// checksum, then the Modal byte when configured).
std::size_t PackedBits(const _RFID_IC_INFO& ic);
std::size_t BlockBytes(const _RFID_IC_INFO& ic);

// Every open option of `ic` back to 0.
void ClearSingleBodyOptionValue(_RFID_IC_INFO& ic);

} // namespace rfid
