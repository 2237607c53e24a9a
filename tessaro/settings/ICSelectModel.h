// The rules of the "IC Select" dialog and of the two typed confirmations (lock and
// partial range) without a window: the recent-IC list's parse and rebuild, the
// all-IC list's hide filter, the two sides' enabled controls, and what each typed
// word must be.
#pragma once

#include "platform/wintypes.h"

#include <functional>
#include <string>
#include <vector>

namespace icselect {

// The all-IC list: every name whose hide flags lack bit 2 (value 4).
struct IcName {
    std::string name;
    DWORD nHideIC = 0;
};
std::vector<std::string> ListedICs(const std::vector<IcName>& all);

// The recent names of the stored list (tokens trimmed, "VOICE" in any case dropped).
std::vector<std::string> ParseRecent(const std::string& stored);
// The stored list after choosing `name`: moved to the front, joined by ",".
std::string RebuildRecent(std::vector<std::string> recent, const std::string& name);

class CICSelectModel {
public:
    // `known` answers whether the driver lists an IC.
    CICSelectModel(std::vector<std::string> allICs, const std::string& storedRecent,
                   std::function<bool(const std::string&)> known);

    // 0 "From Recent IC", 1 "From All IC".
    int m_radioFrom = 0;
    std::vector<std::string> m_saRecentIC;
    std::vector<std::string> m_allIC; // sorted
    int recentSel = -1;
    int allSel = -1;
    bool recentRadioEnabled = true;
    bool clearEnabled = true;

    bool RecentSideActive() const { return m_radioFrom == 0; }
    // Selects the current IC (any case) in each list that has it, so OK keeps it.
    void Propose(const std::string& current);
    void SetSide(int radio);
    void Clear();
    void ClearAll();

    enum class Ok { Accepted, Cancelled, Unsupported };
    // OK: the chosen name in `chosen`, the new stored list in `stored`.
    Ok OnOK(std::string& chosen, std::string& stored) const;

private:
    std::function<bool(const std::string&)> m_known;
};

// The lock warning takes "Lock" in any case; the range warning exactly "Partial".
bool AcceptLockWord(const std::string& typed);
bool AcceptRangeWord(const std::string& typed);

} // namespace icselect
