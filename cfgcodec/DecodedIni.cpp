/*
 * Decodes a CFG source into a temporary INI file and owns that file until Remove runs, either
 * directly, from the destructor, or before a move-assignment. A moved-from guard keeps an empty
 * path and the result -1.
 */
#include "cfgcodec/DecodedIni.h"

#include "cfgcodec/CfgCodec.h"
#include "platform/paths.h"

#include <utility>

namespace cfgcodec {

DecodedIni::DecodedIni(const std::filesystem::path& source, std::string_view name, std::string_view prefix)
    : m_path(platform::GetTempIniPath(name, prefix)) {
    // An empty path means no temporary file name could be had, so the decoder is not called.
    m_result = m_path.empty() ? CFG_ERR_CREATE_DEST : DecodeCfg(source, m_path);
}

DecodedIni::DecodedIni(DecodedIni&& other) noexcept
    : m_path(std::exchange(other.m_path, {})), m_result(std::exchange(other.m_result, -1)) {}

DecodedIni& DecodedIni::operator=(DecodedIni&& other) noexcept {
    if (this != &other) {
        // This guard's own file is deleted first; otherwise taking the other's path would leave it
        // behind.
        Remove();
        m_path = std::exchange(other.m_path, {});
        m_result = std::exchange(other.m_result, -1);
    }
    return *this;
}

void DecodedIni::Remove() {
    if (!m_path.empty())
        platform::RemoveTempFile(m_path);
    m_path.clear();
    m_result = -1;
}

} // namespace cfgcodec
