// The stand-alone programme the writer holds, as this window last sent it or read it
// back: the auto-command block and the user-specified-data block. The smart dialog
// offers Auto only for the set whose blocks these are. A download's worker writes
// it while the GUI thread may read it, so every access is locked.
#pragma once

#include "common/GlobalInfo.h"
#include "platform/wintypes.h"

#include <algorithm>
#include <mutex>
#include <span>
#include <vector>

namespace smart {

class WriterProgramme {
public:
    // The writer took (or gave back) these two blocks; an empty one is a kind it holds none of.
    void Note(std::span<const BYTE> autoCommand, std::span<const BYTE> userData) {
        const std::lock_guard lock(m_mutex);
        m_known = true;
        m_autoCommand.assign(autoCommand.begin(), autoCommand.end());
        m_userData.assign(userData.begin(), userData.end());
    }
    // What the writer holds is no longer known (a download that broke off, another road).
    void Forget() {
        const std::lock_guard lock(m_mutex);
        m_known = false;
        m_autoCommand.clear();
        m_userData.clear();
    }
    // Whether the writer holds exactly these blocks.
    bool Holds(std::span<const BYTE> autoCommand, std::span<const BYTE> userData) const {
        const std::lock_guard lock(m_mutex);
        return m_known && std::ranges::equal(m_autoCommand, autoCommand) &&
               std::ranges::equal(m_userData, userData);
    }

private:
    mutable std::mutex m_mutex;
    bool m_known = false;
    std::vector<BYTE> m_autoCommand;
    std::vector<BYTE> m_userData;
};

// The two blocks of the shared record, as a download sends them.
inline std::span<const BYTE> AutoCommandOf(const _GLOBAL_INFO& g) {
    return g.pbyAutocommand != nullptr ? std::span<const BYTE>(g.pbyAutocommand, g.dwAutocommandLen)
                                       : std::span<const BYTE>{};
}
inline std::span<const BYTE> UserDataOf(const _GLOBAL_INFO& g) {
    return g.pbySpecialData != nullptr ? std::span<const BYTE>(g.pbySpecialData, g.dwSpecialDataLen)
                                       : std::span<const BYTE>{};
}

} // namespace smart
