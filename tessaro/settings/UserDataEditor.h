// The rules of the "User Specified Data" editor without a window: three entries
// (First, Second, Third), each with a target area, packing, offset, length and a
// source (a preload list, a counter expression or an area sum); the check-box
// interlocks, the Field and Pack lists of the IC, which detail controls are live,
// the OK check with its collected fault text, and the settings record built from
// the entries. The Qt dialog shows this state and forwards the user's input.
#pragma once

#include "platform/wintypes.h"
#include "tessaro/core/Operation.h"

#include <array>
#include <functional>
#include <span>
#include <string>
#include <vector>

struct _stBODYINFO;

namespace userdata {

inline constexpr int kEntries = 3;

enum Source : int { kSourceNone = -1, kSourcePreload = 0, kSourceExpression = 1, kSourceSum = 2 };
enum class FieldKind { Program, EEData, Data };

// One item of an entry's Field list and what it writes into byDataType.
struct FieldItem {
    FieldKind kind;
    std::string text;
    BYTE byDataType;
};
// One item of the SUM area list: its text and ROM type.
struct SumAreaItem {
    std::string text;
    BYTE romType;
};
struct PackItem {
    std::string text;
    BYTE byPack;
};

// What an entry's controls show; texts as the boxes hold them.
struct EntryState {
    bool inUse = false;
    int field = -1; // index into FieldItems(), -1 nothing selected
    int pack = -1;  // index into PackItems(k)
    std::string offset;
    std::string length; // the Length box (its spin keeps it within 1..4)
    bool checkEmpty = false;
    int source = kSourceNone;
    std::string preloadName;
    std::string expression; // "N+1", "N-1", "N+k", "N-k" or a calculator expression
    std::string postfix;    // the calculator's postfix form; empty for counters
    std::string seed;
    std::string count; // "Record": number of calculated values
    int sumArea = -1;
    int sumUnit = -1; // 0 "By Byte", 1 "By Word"
    std::string sumStart;
    std::string sumEnd;
    std::vector<DWORD> values; // the working list, one 32-bit value per chip
};

// Which of an entry's controls are enabled (hidden ones stay hidden whatever this says).
struct EntryEnables {
    bool checkBox = false;   // "Second"/"Third" (First is always checked and fixed)
    bool setting = false;    // Field, Pack, Offset, Length, Check Empty, the source radios
    bool preload = false;    // file name, "OpenFile", "CheckValue"
    bool expression = false; // "Exp =", expression, "Select", "Enter", "N (Seed)", start value
    bool record = false;     // "Record", its edit and the second "CheckValue"
    bool sum = false;        // the SUM area, unit, start and end
};

struct EditorContext {
    const _stBODYINFO* ic = nullptr;
    WORD wBLSize = 0; // program addresses the boot loader takes at the top
    bool bPartialEnabled = false;
    DWORD dwPartialStart = 0;
    DWORD dwPartialEnd = 0;
    std::function<BYTE(BYTE romType)> GetROMIndex;            // empty: the ROM type itself
    std::function<std::string(const std::string&)> Translate; // empty: the English text
};

class CSpecialDataModel {
public:
    explicit CSpecialDataModel(EditorContext ctx);

    // ---- the lists of the IC -------------------------------------------------------
    const std::vector<FieldItem>& FieldItems() const { return m_fields; }
    const std::vector<SumAreaItem>& SumAreaItems() const { return m_sumAreas; }
    // The packs entry k offers for its current Field.
    std::vector<PackItem> PackItems(int k) const;

    // ---- opening --------------------------------------------------------------------
    // Fills the entries from the settings (ShowOperation). The warnings due (a stored
    // type-2 record), each {text, caption}.
    std::vector<std::pair<std::string, std::string>> ShowOperation(const _SPECIAL_DATA& sp);

    // ---- the user's input ------------------------------------------------------------
    const EntryState& Entry(int k) const { return m_entries[static_cast<std::size_t>(k)]; }
    EntryState& MutableEntry(int k) { return m_entries[static_cast<std::size_t>(k)]; }
    EntryEnables Enables(int k) const;
    // "Second"/"Third" checked or cleared, with the interlocks.
    void SetInUse(int k, bool inUse);
    void SetField(int k, int index);
    void ChooseSource(int k, int source);
    // The expression-select dialog's result (its postfix is emptied).
    void SetExpression(int k, const std::string& expression);
    // The calculator's result: the postfix is kept unless the text is "N+1" or "N-1".
    void SetCalculatorResult(int k, const std::string& expression, const std::string& postfix);
    // A preload file read: its (lower-cased) name and values.
    void SetPreload(int k, const std::string& name, std::vector<DWORD> values);

    // ---- checks ----------------------------------------------------------------------
    // 0 ready, 3 no start value, 4 no number of values.
    int CountExpression(int k);
    bool CheckNSeed(int k, std::string& message) const;
    // The collected fault text ("" when the entries can be saved).
    std::string CheckUserInput();
    // Rebuilds `sp` from the entries; false (nothing changed) with `error` when an
    // entry cannot be written as a record.
    bool SaveOperation(_SPECIAL_DATA& sp, std::string& error) const;

private:
    std::string T(const std::string& english) const;
    BYTE RomIndex(BYTE romType) const;
    void ClearSource(int k);
    void ClearSetting(int k);
    void Defaults(int k);
    bool FieldIsEEData(int k) const;
    int PackIndexOf(int k, BYTE pack) const;

    EditorContext m_ctx;
    std::vector<FieldItem> m_fields;
    std::vector<SumAreaItem> m_sumAreas;
    bool m_wordPacks = false;
    std::array<EntryState, kEntries> m_entries;
};

// The debug display's text of settings (shown when S/W Mode is "Debug").
std::string DebugText(const _SPECIAL_DATA& sp, const std::array<std::string, kEntries>& expressions);

// The value most bytes of Length `length` hold (1 -> 255 ... 4 -> 0xFFFFFFFF), 0 otherwise.
DWORD LargestSeed(int length);

} // namespace userdata
