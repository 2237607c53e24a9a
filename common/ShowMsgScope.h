// Brisalt's texts and progress (bIsShowMsg) set for a scope, with the caller's
// setting given back on every way out: a silent console command stays silent,
// and the main window keeps its texts.
#pragma once

#include "common/GlobalInfo.h"

namespace quillon {

class ShowMsgScope {
public:
    explicit ShowMsgScope(_GLOBAL_INFO& info, INT show = 0) : m_info(info), m_saved(info.bIsShowMsg) {
        m_info.bIsShowMsg = show;
    }
    ~ShowMsgScope() { m_info.bIsShowMsg = m_saved; }
    ShowMsgScope(const ShowMsgScope&) = delete;
    ShowMsgScope& operator=(const ShowMsgScope&) = delete;

private:
    _GLOBAL_INFO& m_info;
    INT m_saved;
};

} // namespace quillon
