// The rules of the "Select IC Connection Method" dialog without a window: the
// connection rows, the package rows of each connection (in-circuit adapters once
// or once per supply voltage), which row is preselected, the package list's
// default corrections, the DIP prompt, the trim-voltage groups, the picture, the
// dialog's width and button places, and what OK stores in the process-wide
// package choice.
#pragma once

#include "platform/wintypes.h"
#include "writer/protocol/WriterModels.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct _stPACKLIST;

namespace selpack {

// One position of the IC's package list.
struct PackEntry {
    std::string name;
    int bDIP = 0;
};

struct SelectPackInput {
    int nTrim3V = 0; // 1 asks for the 3 V group of trim voltages
    int bShow3V = 0; // list every in-circuit adapter once per supply voltage
    DWORD writerType = writer::WRITER_NONE;
    _stPACKLIST* packList = nullptr; // the list in use (its dwDefault is written)
    std::vector<PackEntry> packages; // by position
    std::string trimVolt;            // the IC's trim-voltage text
    BYTE byProgramSet = 0;
    WORD wProgramVDD = 0;
};

// The picture table's names, in table order (97 rows).
const std::vector<std::string>& PictureNames();
// The first picture-table name equal to `row` in any case, or nothing.
std::optional<std::string> FindPicture(const std::string& row);
// "3.3V" -> 0x0303: the integer and decimal parts as high and low bytes.
int ParseFloatStringAndTranslate(const std::string& text);
// The trim-voltage rows of the first group of the wanted kind that has values.
std::vector<std::string> TrimVoltRows(const std::string& trimVolt, bool want3V);
// The two supply-voltage texts, V3 from the programming-set nibble, V5 from Program VDD.
std::string VoltText3(BYTE byProgramSet);
std::string VoltText5(WORD wProgramVDD);

inline constexpr int kTextNoSupportIC = 165;
inline constexpr int kTextNoFunction = 166;
inline constexpr const char* kDefaultMismatch = "The specified IC package for this programming file is";

// The in-circuit guide: its file name, and the message a failed opening shows.
inline constexpr const char* kGuideName = "ICP_Programming_Guide";
// Empty when the shell result says the guide opened.
std::string GuideFailure(bool exists, int shellResult, const std::string& path,
                         const std::function<std::string(const std::string&)>& translateFormat);

class SelectPackModel {
public:
    explicit SelectPackModel(SelectPackInput in);

    // Set by the caller before Open.
    int m_bPrompt = 1;
    int m_bConvertToDIP = 0;
    int m_bSel3V = 0;
    std::string m_strDefault;

    void Open();
    void SelectConnection(int row);
    void SelectPackage(int row);
    void SetConvertToDIP(bool checked);

    // What the view shows.
    std::vector<std::string> connections; // rows; a single string-table row is `connectionTextId`
    int connectionTextId = 0;
    int connectionSel = -1;
    std::vector<std::string> rows;
    int listTextId = 0; // the list's only row is this string-table text
    int rowSel = -1;
    bool okEnabled = true;
    bool promptEnabled = true;
    bool wide = false;
    bool dipVisible = false;
    bool dipChecked = false;
    bool trimVisible = true;
    bool trimMovedUp = false;
    std::vector<std::string> trimRows;
    int trimSel = -1;
    std::string picture; // the matched picture name, empty when none
    std::string m_strConnection;
    std::string m_strSocketPack, m_strICPPack;
    const std::string& V3() const { return m_v3; }
    const std::string& V5() const { return m_v5; }

    // The in-circuit guide is offered for the selected row.
    bool GuideClickable() const;

    struct OkOutcome {
        bool accepted = false;
        std::string error;       // English text before m_strDefault (mismatch)
        std::string trimSetting; // "TrimRCVDD=%04d", empty when none is sent
    };
    // OK with the trim box's text (empty when hidden); stores the package choice.
    OkOutcome OnOK(const std::string& trimText);

    // Button placement for a client width/height (OK's and Cancel's left and top).
    struct Buttons {
        int okLeft, cancelLeft, top;
    };
    static Buttons PlaceButtons(int width, int height, int buttonW, int buttonH, bool wide);

private:
    std::string SelectedRow() const;
    std::string CutAdapter(const std::string& row) const;
    void ListChange();
    void ShowDIPPrompt(int bDIP);
    void ShowTrimVolt(bool b3V);
    int Lookup(const std::string& name) const;

    SelectPackInput m_in;
    std::map<std::string, int> m_map;
    std::string m_v3, m_v5;
};

} // namespace selpack
