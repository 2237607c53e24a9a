/*
 * Keeps the IC selection dialog's two lists, each with a selected row (-1 for none) and a radio
 * choosing the side. One is the sorted list of all ICs; the other is the most-recent list, stored
 * as comma-separated text. The constructor parses the stored text, and Propose moves both
 * selections to the current IC. Clear and ClearAll shrink the recent list, and OnOK picks a name
 * and rebuilds the stored text with that name first.
 */
#include "tessaro/settings/ICSelectModel.h"

#include "common/DriverText.h"

#include <algorithm>

namespace icselect {

// An IC with the 4 bit set in nHideIC is left out; the rest are sorted by name, comparing bytes.
std::vector<std::string> ListedICs(const std::vector<IcName>& all) {
    std::vector<std::string> out;
    for (const auto& ic : all)
        if ((ic.nHideIC & 4u) == 0)
            out.push_back(ic.name);
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> ParseRecent(const std::string& stored) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    // Splits on commas, trims each token, and drops empty tokens and "VOICE" in any case: " voice,
    // A ,,B" gives A and B. Clamping find's npos to the size lets the last token run to the end. A
    // trailing comma yields one empty token, which is dropped.
    while (pos <= stored.size() && !stored.empty()) {
        const std::size_t comma = std::min(stored.find(',', pos), stored.size());
        std::string token = drivertext::Trim(std::string_view(stored).substr(pos, comma - pos));
        if (!token.empty() && !drivertext::EqualsNoCase(token, "VOICE"))
            out.push_back(std::move(token));
        pos = comma + 1;
    }
    return out;
}

std::string RebuildRecent(std::vector<std::string> recent, const std::string& name) {
    // Any earlier copy of the name is removed before it goes to the front, so choosing B from
    // A,B,C stores "B,A,C" with no trailing comma.
    std::erase(recent, name);
    recent.insert(recent.begin(), name);
    std::string out;
    for (const auto& r : recent)
        out += r + ",";
    while (!out.empty() && out.back() == ',')
        out.pop_back();
    return out;
}

CICSelectModel::CICSelectModel(std::vector<std::string> allICs, const std::string& storedRecent,
                               std::function<bool(const std::string&)> known)
    : m_allIC(std::move(allICs)), m_known(std::move(known)) {
    // Sorted again here, so the caller's order does not matter.
    std::sort(m_allIC.begin(), m_allIC.end());
    allSel = m_allIC.empty() ? -1 : 0;
    m_saRecentIC = ParseRecent(storedRecent);
    recentSel = m_saRecentIC.empty() ? -1 : 0;
    // A stored list that names no usable IC ("VOICE", ",") leaves the recent side empty too.
    if (m_saRecentIC.empty()) {
        recentRadioEnabled = false;
        clearEnabled = false;
        m_radioFrom = 1;
    }
}

// Matching ignores case. A list that lacks the name keeps its old selection, and an empty name
// changes nothing.
void CICSelectModel::Propose(const std::string& current) {
    const auto row = [&current](const std::vector<std::string>& list, int fallback) {
        const auto it = std::find_if(list.begin(), list.end(), [&current](const std::string& name) {
            return drivertext::EqualsNoCase(name, current);
        });
        return it != list.end() ? static_cast<int>(it - list.begin()) : fallback;
    };
    if (current.empty())
        return;
    recentSel = row(m_saRecentIC, recentSel);
    allSel = row(m_allIC, allSel);
}

void CICSelectModel::SetSide(int radio) {
    m_radioFrom = radio == 0 ? 0 : 1;
}

void CICSelectModel::Clear() {
    if (recentSel < 0 || recentSel >= static_cast<int>(m_saRecentIC.size()))
        return;
    m_saRecentIC.erase(m_saRecentIC.begin() + recentSel);
    // After a removal the selection resets to the first row; removing the last row disables the
    // recent side, as ClearAll does.
    if (m_saRecentIC.empty()) {
        ClearAll();
    } else {
        recentSel = 0;
    }
}

void CICSelectModel::ClearAll() {
    m_saRecentIC.clear();
    recentSel = -1;
    recentRadioEnabled = false;
    clearEnabled = false;
    m_radioFrom = 1;
}

// From the recent side, a name the known callback rejects gives Unsupported. An out-of-range
// selection on either side gives Cancelled. The outputs are written only on Accepted.
CICSelectModel::Ok CICSelectModel::OnOK(std::string& chosen, std::string& stored) const {
    std::string name;
    if (m_radioFrom == 0) {
        if (recentSel >= 0 && recentSel < static_cast<int>(m_saRecentIC.size()))
            name = m_saRecentIC[recentSel];
        if (!name.empty() && m_known && !m_known(name))
            return Ok::Unsupported;
    } else if (allSel >= 0 && allSel < static_cast<int>(m_allIC.size())) {
        name = m_allIC[allSel];
    }
    if (name.empty())
        return Ok::Cancelled;
    stored = RebuildRecent(m_saRecentIC, name);
    chosen = name;
    return Ok::Accepted;
}

bool AcceptLockWord(const std::string& typed) {
    return drivertext::EqualsNoCase(typed, "Lock");
}

// Unlike the lock word, the range word must match exactly, case included.
bool AcceptRangeWord(const std::string& typed) {
    return typed == "Partial";
}

} // namespace icselect
