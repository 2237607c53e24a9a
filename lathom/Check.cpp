// The check of every IC description in the newest drivers.
#include "lathom/Errors.h"
#include "lathom/LathomApp.h"
#include "lathom/TextUtil.h"

#include "cfgcodec/DecodedIni.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/profile.h"

namespace lathom {

// Adds one line per error: the code's text, the detail in parentheses when there is one, then
// whatever m_refusalNote holds. While m_showErrors is zero nothing is added, so the report stays
// as it was.
void CLathomApp::AddCheckError(std::string& report, int code, std::string_view detail) const {
    if (!m_showErrors)
        return;
    report += CodeText(code);
    report += detail.empty() ? std::string() : "(" + std::string(detail) + ")";
    report += m_refusalNote + "\n";
}

// Returns 2 when no driver of this kind exists and 3 when it cannot be decoded, both without a
// report line. Returns 0 at the first failing IC, after adding its line, and 1 when every listed
// IC parses and finishes.
int CLathomApp::CheckDescription(DriverKind kind, std::string_view section, std::string_view label,
                                 std::string& report) {
    const auto driver = GetNewestDriver(kind);
    if (driver.empty())
        return 2;
    const cfgcodec::DecodedIni ini(driver);
    if (!ini.Ok())
        return 3;
    const std::string countText = ReadDriverValue(section, "count", ini.Path());
    // The text is tested before the integer read, because that read cannot tell a missing count
    // from a count of 0. A count of 0 still passes with no IC checked.
    if (Trim(countText).empty()) {
        AddCheckError(report, kLoadDriverFail, label);
        return 0;
    }
    const int count = static_cast<int>(GetPrivateProfileInt(section, "count", 0, ini.Path()));
    // Second bodies sit in the section named with a 2 appended, so "Body" gives "Body2".
    const std::string secondSection = std::string(section) + "2";
    for (int i = 1; i <= count; ++i) {
        // Each IC starts from bare tables and an empty note, so nothing from the previous IC
        // reaches it.
        m_area.ResetAreas();
        m_refusalNote.clear();
        const std::string key = "body" + std::to_string(i);
        const std::string line = ReadDriverValue(section, key, ini.Path());
        if (Trim(line).empty()) {
            AddCheckError(report, kBodyCountMismatch, key + " in " + std::string(label));
            return 0;
        }
        std::string rest = line;
        const std::string icName = GetToken(rest, ",");
        std::string second;
        // FindBodyLine clears second when the IC has no line there, so an empty second means the
        // IC has a single body.
        FindBodyLine(icName, secondSection, "body", second, ini.Path());
        // Every IC is checked against its own pin tables: a slave that the main
        // window marked for the IC it has selected says nothing about these.
        int code = ParseBody(line, ini.Path(), 0, 0, 0, "", false);
        if (code == kOk && !second.empty()) {
            // Chip 1's tables are built only after the first body parsed, and before the second
            // body is parsed.
            m_area.InitOtherChip();
            code = ParseBody(second, ini.Path(), 0, 1, 0, "", false);
        }
        for (unsigned chip = 0; chip < 2 && code == kOk; ++chip)
            if (m_area.HasChip(chip))
                code = FinishAreas(nullptr, 64, 1, 1, 0, 0, chip);
        if (code != kOk) {
            AddCheckError(report, code, icName);
            return 0;
        }
    }
    return 1;
}

int CLathomApp::DebugEformatINI() {
    m_showErrors = 1;
    // The store is overwritten IC by IC: it no longer holds the caller's selection.
    m_storeValid = false;
    std::string report;
    const int mcu = CheckDescription(kDriverMcu, "Body", "EFormat.INI", report);
    const int other = CheckDescription(kDriverOtherChip, "OtherChip", "OtherChip.INI", report);
    // The collected error lines are replaced by the success text only when both checks return
    // nonzero.
    if (mcu != 0 && other != 0)
        report = "Check INI Success !";
    MessageBox(nullptr, report, "Lathom", MB_OK);
    return 1;
}

} // namespace lathom
