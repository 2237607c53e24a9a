/*
 * SelectPackModel turns a SelectPackInput into view state. Open either lists the two connections
 * or shows a "no support" or "no function" text. SelectConnection rebuilds the package rows and
 * the preselected row, and SelectPackage and ListChange refresh the remembered row, the DIP
 * prompt, the picture and the trim group. m_map holds each package name's list position; OnOK uses
 * it to store the choice in CSelectPackDlg's static members and in the package list's dwDefault.
 * The free functions format and parse voltage texts, split trim groups, match pictures and build
 * the guide's failure message.
 */
#include "tessaro/settings/SelectPackModel.h"

#include "common/DriverText.h"
#include "platform/nocase.h"
#include "tessaro/core/BodyInfoTypes.h"
#include "tessaro/settings/PackageChoice.h"
#include "tessaro/settings/ShellOpen.h"
#include "writer/protocol/WriterModels.h"

#include <cstdio>

namespace selpack {

namespace {

// An adapter is any row starting with "ICP" in any case.
bool IsAdapter(const std::string& text) {
    return platform::StartsWithNoCase(text, "ICP");
}

// Cuts at the first space, e.g. "ICP(Harrel-1) 3.3V" gives "ICP(Harrel-1)"; a text without a space
// comes back whole.
std::string FirstWord(const std::string& text) {
    return text.substr(0, text.find(' '));
}

} // namespace

// The local static is built once on first use. FindPicture takes the first match, so the order of
// the table decides which spelling is returned.
const std::vector<std::string>& PictureNames() {
    static const std::vector<std::string> names = {"ICP(Harrel-1)",
                                                   "ICP(Harrel-1) 3.3V",
                                                   "ICP(Harrel-1) 5.5V",
                                                   "ICP(Harrel-2)",
                                                   "ICP(Harrel-3)",
                                                   "ICP(Harrel-3) 3.3V",
                                                   "ICP(Harrel-3) 5.5V",
                                                   "ICP(Harrel-4)",
                                                   "6DFN(2*2*0.35)-A",
                                                   "6DFN(2*2*0.75)-A",
                                                   "6SOT23-A",
                                                   "8SOP-A",
                                                   "8SOP-B",
                                                   "8SOP-C",
                                                   "16NSOP-A",
                                                   "16NSOP-B",
                                                   "16NSOP-C",
                                                   "8DIP-A",
                                                   "8DIP-B",
                                                   "8DIP-C",
                                                   "16DIP-A",
                                                   "16DIP-B",
                                                   "16DIP-C",
                                                   "18DIP-A",
                                                   "20DIP-A",
                                                   "20DIP-B",
                                                   "20DIP-C",
                                                   "24SKDIP-A",
                                                   "24SKDIP-B",
                                                   "28SKDIP-A",
                                                   "40DIP-A",
                                                   "10MSOP-A",
                                                   "10MSOP-B",
                                                   "10SOP-A",
                                                   "10DFN-A",
                                                   "16QFN(3*3)-A",
                                                   "16QFN(4*4)-A",
                                                   "14SOP-A",
                                                   "16SOP-A",
                                                   "18SOP-A",
                                                   "20SOP-A",
                                                   "20SOP-B",
                                                   "20SOP-C",
                                                   "24SOP-A",
                                                   "24SOP-B",
                                                   "28SOP-A",
                                                   "28SOP-B",
                                                   "16TSSOP-A",
                                                   "20TSSOP-A",
                                                   "20SSOP(209MIL)-A",
                                                   "20SSOP(209MIL)-B",
                                                   "20NSOP-A",
                                                   "20QFN(4*4)-A",
                                                   "20QFN(4*4)-B",
                                                   "20QFN(5*5)-A",
                                                   "16SSOP(150MIL)-A",
                                                   "16SSOP(150MIL)-B",
                                                   "16SSOP(150MIL)-C",
                                                   "20SSOP(150MIL)-A",
                                                   "20SSOP(150MIL)-B",
                                                   "24SSOP(150MIL)-A",
                                                   "24SSOP(150MIL)-B",
                                                   "28SSOP(150MIL)-A",
                                                   "28SSOP(150MIL)-B",
                                                   "24QFN(3*3)-A",
                                                   "24QFN(4*4)-A",
                                                   "28QFN(4*4)-A",
                                                   "28QFN(4*4)-B",
                                                   "32QFN(4*4)-A",
                                                   "32QFN(5*5)-A",
                                                   "40QFN(6*6)-A",
                                                   "44LQFP-A",
                                                   "44LQFP-B",
                                                   "44LQFP(FP2.0)-A",
                                                   "44LQFP(FP2.0)-B",
                                                   "44QFP-A",
                                                   "44QFP-B",
                                                   "44QFP-C",
                                                   "46QFN-A",
                                                   "46QFN-B",
                                                   "48LQFP",
                                                   "48LQFP-A",
                                                   "48LQFP-B",
                                                   "48LQFP-C",
                                                   "48SSOP-A",
                                                   "56SSOP-A",
                                                   "52LQFP-A",
                                                   "52QFP-A",
                                                   "52QFP-B",
                                                   "52QFP-C",
                                                   "64LQFP(7*7)-A",
                                                   "64LQFP(7*7)-B",
                                                   "64LQFP(7*7)-C",
                                                   "80LQFP-A",
                                                   "80LQFP-B",
                                                   "100LQFP-A",
                                                   "100QFP-A"};
    return names;
}

// Returns the table's own spelling rather than the caller's.
std::optional<std::string> FindPicture(const std::string& row) {
    for (const auto& n : PictureNames())
        if (platform::EqualNoCase(n, row))
            return n;
    return std::nullopt;
}

// Only the text before the first comma is read. Each part is masked to one byte, so the integer
// part lands in bits 8–15 and the part after the dot in bits 0–7; without a dot the low byte is 0.
// Parts that read as 5 and 0 give 5*256+0 = 1280.
int ParseFloatStringAndTranslate(const std::string& text) {
    const std::string head = text.substr(0, text.find(','));
    const std::size_t dot = head.find('.');
    const DWORD i = drivertext::String2Data(head.substr(0, dot));
    const DWORD f = dot == std::string::npos ? 0 : drivertext::String2Data(head.substr(dot + 1));
    return static_cast<int>((i & 0xFF) * 256 + (f & 0xFF));
}

// Splitting runs while pos <= size, so an empty text yields one empty token and a trailing comma
// adds a final empty token. The tokens are then read as groups of kind, count and count values;
// kind 1 is the 3 V group and kind 0 the other. For tokens 1, 2, "3.0", "3.3", 0, 1, "5.0", want3V
// gives {"3.0","3.3"} and otherwise {"5.0"}.
std::vector<std::string> TrimVoltRows(const std::string& trimVolt, bool want3V) {
    std::vector<std::string> tokens;
    std::size_t pos = 0;
    while (pos <= trimVolt.size()) {
        const std::size_t comma = std::min(trimVolt.find(',', pos), trimVolt.size());
        tokens.push_back(drivertext::Trim(std::string_view(trimVolt).substr(pos, comma - pos)));
        pos = comma + 1;
    }
    std::size_t k = 0;
    while (k + 1 < tokens.size()) {
        const DWORD kind = drivertext::String2Data(tokens[k]);
        const DWORD count = drivertext::String2Data(tokens[k + 1]);
        k += 2;
        std::vector<std::string> values;
        // A group with fewer values than its count takes what remains and ends the scan.
        for (DWORD n = 0; n < count && k < tokens.size(); ++n, ++k)
            values.push_back(tokens[k]);
        if (kind == (want3V ? 1u : 0u) && !values.empty())
            return values;
    }
    return {};
}

// The low nibble minus one is split into whole volts above 3 and tenths: nibble 4 gives c=3 and
// "3.3V", nibble 13 gives c=12 and "4.2V". Nibble 0 wraps to 255 and gives "28.5V".
std::string VoltText3(BYTE byProgramSet) {
    const BYTE c = static_cast<BYTE>((byProgramSet & 0x0F) - 1);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d.%dV", c / 10 + 3, c % 10);
    return buf;
}

// The high byte is printed as volts and the low byte as the digit after the dot, e.g. 0x0500 gives
// "5.0V" and 0x0305 gives "3.5V".
std::string VoltText5(WORD wProgramVDD) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d.%dV", wProgramVDD >> 8, wProgramVDD & 0xFF);
    return buf;
}

// The checks run in order: a missing file, then no program associated with the file (the path
// replaces the first "%s" of the translated format), then any other unsuccessful shell code, shown
// as a number. A shell result that succeeds gives an empty string.
std::string GuideFailure(bool exists, int shellResult, const std::string& path,
                         const std::function<std::string(const std::string&)>& translateFormat) {
    if (!exists)
        return "File does not exist.";
    if (shellResult == tessaro::SHELL_ERR_NO_ASSOCIATION) {
        const std::string fmt = translateFormat
                                    ? translateFormat("Unable to open '%s'.\nPlease install Acrobat Reader.")
                                    : "Unable to open '%s'.\nPlease install Acrobat Reader.";
        const std::size_t at = fmt.find("%s");
        return at == std::string::npos ? fmt : fmt.substr(0, at) + path + fmt.substr(at + 2);
    }
    if (!tessaro::ShellSucceeded(shellResult))
        return "Error Code:" + std::to_string(shellResult);
    return {};
}

SelectPackModel::SelectPackModel(SelectPackInput in)
    : m_in(std::move(in)), m_v3(VoltText3(m_in.byProgramSet)), m_v5(VoltText5(m_in.wProgramVDD)) {}

void SelectPackModel::Open() {
    // A non-null list without packages counts as no list. Because of this, SelectConnection can
    // index packages[0] and dereference packList safely.
    const bool hasList = m_in.packList != nullptr && !m_in.packages.empty();
    const bool adapters = writer::ModelOf(m_in.writerType).takesPackageArea;
    if (adapters && hasList) {
        connections = {"Pellick", "ICP"};
        // The saved connection index is used only after an earlier OK set s_bSelPack; otherwise
        // the first connection is chosen.
        SelectConnection(CSelectPackDlg::s_bSelPack ? CSelectPackDlg::s_nConnectIndex : 0);
        return;
    }
    if (adapters) {
        connectionTextId = kTextNoSupportIC;
        connectionSel = 0;
    } else {
        listTextId = kTextNoFunction;
        rowSel = 0;
    }
    okEnabled = false;
    promptEnabled = false;
    wide = false;
}

std::string SelectPackModel::CutAdapter(const std::string& row) const {
    return m_in.bShow3V && IsAdapter(row) ? FirstWord(row) : row;
}

int SelectPackModel::Lookup(const std::string& name) const {
    const auto it = m_map.find(name);
    return it == m_map.end() ? 0 : it->second;
}

std::string SelectPackModel::SelectedRow() const {
    return rowSel >= 0 && rowSel < static_cast<int>(rows.size()) ? rows[rowSel] : std::string{};
}

// An out-of-range row falls back to the first connection. The rows, the selection and the name map
// are all rebuilt from scratch on each call.
void SelectPackModel::SelectConnection(int row) {
    // Without a package list the combo holds only the "no support" text.
    if (connections.empty())
        return;
    if (row < 0 || row >= static_cast<int>(connections.size()))
        row = 0;
    connectionSel = row;
    m_strConnection = connections[row];
    rows.clear();
    rowSel = -1;
    m_map.clear();
    const bool socket = platform::EqualNoCase(m_strConnection, "Pellick");
    const bool icp = platform::EqualNoCase(m_strConnection, "ICP");
    // A row remembered for this connection overrides the preference worked out below whenever it
    // is non-empty.
    std::string wanted = socket ? m_strSocketPack : m_strICPPack;
    const std::string remembered = wanted;
    const int selPack = CSelectPackDlg::s_bSelPack;
    const int connect = CSelectPackDlg::s_nConnectIndex;
    // With bShow3V each adapter gives two rows, one with the V3 suffix and one with the V5 suffix;
    // other packages give one row.
    auto list = [&](const std::string& n) {
        if (m_in.bShow3V && IsAdapter(n)) {
            rows.push_back(n + " " + m_v3);
            rows.push_back(n + " " + m_v5);
        } else {
            rows.push_back(n);
        }
    };
    // A reference into the caller's list, so the corrections below change its default directly.
    DWORD& dwDefault = m_in.packList->dwDefault;
    const DWORD count = static_cast<DWORD>(m_in.packages.size());
    if (socket) {
        bool found = false;
        for (DWORD i = 0; i < count; ++i) {
            const std::string& n = m_in.packages[i].name;
            m_map[n] = static_cast<int>(i);
            // Empty names and Harrel-2, -3 and -5 stay out of the socket rows but still get a map
            // entry, so Lookup can find them.
            if (n.empty() || platform::EqualNoCase(n, "ICP(Harrel-2)") ||
                platform::EqualNoCase(n, "ICP(Harrel-3)") || platform::EqualNoCase(n, "ICP(Harrel-5)"))
                continue;
            list(n);
            if (!m_strDefault.empty() && m_strDefault == n)
                dwDefault = i;
            // With no earlier OK, or when connection index 1 was saved, the preference tracks the
            // last listed name until Harrel-1 is listed; from then on it stays Harrel-1.
            if (!found && (selPack == 0 || connect == 1)) {
                wanted = n;
                if (platform::EqualNoCase(n, "ICP(Harrel-1)")) {
                    wanted = "ICP(Harrel-1)";
                    found = true;
                }
            }
        }
        // A default that points past the list is reset to the first position.
        if (dwDefault >= count)
            dwDefault = 0;
    } else if (icp) {
        for (DWORD i = 0; i < count; ++i) {
            const std::string& n = m_in.packages[i].name;
            m_map[n] = static_cast<int>(i);
            // The ICP connection lists only adapters. Harrel-3 is preferred when there was no
            // earlier OK or index 0 was saved; each other adapter sets rowSel to 0 as a fallback.
            if (!IsAdapter(n))
                continue;
            list(n);
            if (platform::EqualNoCase(n, "ICP(Harrel-3)") && (selPack == 0 || connect == 0))
                wanted = "ICP(Harrel-3)";
            else
                rowSel = 0;
        }
    }
    // Without a preference, the default package's name is the target.
    const std::string name = !wanted.empty() ? wanted : m_in.packages[dwDefault < count ? dwDefault : 0].name;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        bool match;
        // A remembered row must match exactly, voltage suffix included. Otherwise the suffix is
        // cut only from the twin of the voltage chosen last (m_bSel3V): with m_bSel3V=1,
        // "ICP(Harrel-3) 3.3V" becomes "ICP(Harrel-3)" and matches, while its 5 V twin keeps its
        // suffix and does not. With no match, rowSel keeps the value it had after the listing
        // loop.
        if (!remembered.empty()) {
            match = rows[r] == remembered;
        } else {
            std::string text = rows[r];
            if (m_in.bShow3V && text.rfind("ICP", 0) == 0) {
                const bool hasV3 = text.find(m_v3) != std::string::npos;
                if (m_bSel3V ? hasV3 : !hasV3)
                    text = FirstWord(text);
            }
            match = text == name;
        }
        if (match) {
            rowSel = static_cast<int>(r);
            break;
        }
    }
    // ListChange clears the DIP check through ShowDIPPrompt, so the caller's DIP choice is saved
    // here and put back afterwards.
    const int keepDIP = m_bConvertToDIP;
    ListChange();
    dipChecked = keepDIP != 0;
    m_bConvertToDIP = keepDIP;
}

void SelectPackModel::SelectPackage(int row) {
    // A row outside the list means no selection.
    rowSel = row >= 0 && row < static_cast<int>(rows.size()) ? row : -1;
    ListChange();
}

void SelectPackModel::ListChange() {
    // The socket's remembered row is kept when the socket list is empty; the ICP row is always
    // overwritten, even with an empty text.
    if (platform::EqualNoCase(m_strConnection, "Pellick")) {
        if (!rows.empty())
            m_strSocketPack = SelectedRow();
    } else {
        m_strICPPack = SelectedRow();
    }
    // The voltage suffix is cut so the name matches a map key; an unknown name reads as position
    // 0.
    const int p = Lookup(CutAdapter(SelectedRow()));
    ShowDIPPrompt(p < static_cast<int>(m_in.packages.size()) ? m_in.packages[p].bDIP : 0);
    // The picture is matched against the full row, suffix included, and finding one switches the
    // dialog to the wide layout.
    const auto pic = FindPicture(SelectedRow());
    picture = pic ? *pic : std::string{};
    wide = pic.has_value();
    ShowTrimVolt(m_in.nTrim3V == 1);
    // Just after ShowDIPPrompt this is always 0; only SetConvertToDIP sets it to 1.
    m_bConvertToDIP = dipChecked ? 1 : 0;
}

void SelectPackModel::ShowDIPPrompt(int bDIP) {
    dipVisible = bDIP != 0;
    dipChecked = false;
}

void SelectPackModel::SetConvertToDIP(bool checked) {
    dipChecked = checked;
    m_bConvertToDIP = checked ? 1 : 0;
}

void SelectPackModel::ShowTrimVolt(bool b3V) {
    // Once hidden, the trim box stays hidden for this model, because every later call returns
    // here.
    if (!trimVisible)
        return;
    if (m_in.trimVolt.empty()) {
        trimVisible = false;
        return;
    }
    trimRows = TrimVoltRows(m_in.trimVolt, b3V);
    if (trimRows.empty()) {
        trimVisible = false;
        trimSel = -1;
        return;
    }
    trimSel = 0;
    // The trim box moves up into the DIP prompt's place when the prompt is hidden.
    trimMovedUp = !dipVisible;
}

bool SelectPackModel::GuideClickable() const {
    const std::string row = SelectedRow();
    // The comparison is exact and case-sensitive, so a row carrying a voltage suffix does not
    // offer the guide.
    return row == "ICP(Harrel-2)" || row == "ICP(Harrel-3)";
}

SelectPackModel::OkOutcome SelectPackModel::OnOK(const std::string& trimText) {
    OkOutcome out;
    std::string package = SelectedRow();
    int package3V = 0;
    if (m_in.bShow3V) {
        // The 3 V flag comes from the row containing the V3 text; an adapter row is then cut to
        // its name before lookup.
        package3V = package.find(m_v3) != std::string::npos ? 1 : 0;
        if (IsAdapter(package))
            package = FirstWord(package);
    }
    const int p = Lookup(package);
    // When the caller fixed a default package, choosing any other position is refused and nothing
    // is stored.
    if (!m_strDefault.empty() && static_cast<DWORD>(p) != m_in.packList->dwDefault) {
        out.error = kDefaultMismatch;
        return out;
    }
    CSelectPackDlg::s_strPackage = package;
    CSelectPackDlg::m_bPackage3V = package3V;
    CSelectPackDlg::s_nConnectIndex = connectionSel;
    CSelectPackDlg::s_PackIndex = p;
    m_in.packList->dwDefault = static_cast<DWORD>(p);
    // Setting s_bSelPack makes the next Open reuse the saved connection index and preferences.
    CSelectPackDlg::s_bSelPack = 1;
    m_bSel3V = package3V;
    if (trimVisible && !trimText.empty()) {
        char buf[32];
        // Printed as four decimal digits, e.g. 1280 gives "TrimRCVDD=1280" and 768 gives
        // "TrimRCVDD=0768".
        std::snprintf(buf, sizeof buf, "TrimRCVDD=%04d", ParseFloatStringAndTranslate(trimText));
        out.trimSetting = buf;
    }
    out.accepted = true;
    return out;
}

// The buttons sit on either side of the centre line, 50 apart from it when wide and 20 otherwise.
// Width 400, height 300, buttons 80×24, not wide: OK at x=100, Cancel at x=220, top at y=226.
SelectPackModel::Buttons SelectPackModel::PlaceButtons(int width, int height, int buttonW, int buttonH,
                                                       bool wide) {
    const int gap = wide ? 50 : 20;
    return {width / 2 - buttonW - gap, width / 2 + gap, height - buttonH - 50};
}

} // namespace selpack
