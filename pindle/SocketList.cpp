#include "pindle/SocketList.h"

#include "pindle/SimBackend.h"

#include <charconv>

namespace pindle {

namespace {

// Keys are "<socket index>/<the simulator's own key>".
class SocketListBackend final : public Backend {
public:
    explicit SocketListBackend(std::vector<std::shared_ptr<Backend>> members)
        : m_members(std::move(members)) {}

    std::vector<std::string> Enumerate(WORD vendorId, WORD productId) override {
        std::vector<std::string> keys;
        for (std::size_t i = 0; i < m_members.size(); ++i)
            for (const auto& key : m_members[i]->Enumerate(vendorId, productId))
                keys.push_back(std::to_string(i) + "/" + key);
        return keys;
    }

    OpenResult Open(const std::string& key, bool shared, std::unique_ptr<Device>& device) override {
        const auto slash = key.find('/');
        std::size_t index = 0;
        if (slash == std::string::npos)
            return OpenResult::Failed;
        const auto [end, ec] = std::from_chars(key.data(), key.data() + slash, index);
        if (ec != std::errc{} || end != key.data() + slash || index >= m_members.size())
            return OpenResult::Failed;
        return m_members[index]->Open(key.substr(slash + 1), shared, device);
    }

private:
    std::vector<std::shared_ptr<Backend>> m_members;
};

} // namespace

std::vector<std::string> SplitSocketList(std::string_view list) {
    std::vector<std::string> paths;
    while (!list.empty()) {
        const auto colon = list.find(':');
        const auto part = list.substr(0, colon);
        if (!part.empty())
            paths.emplace_back(part);
        if (colon == std::string_view::npos)
            break;
        list.remove_prefix(colon + 1);
    }
    return paths;
}

std::shared_ptr<Backend> MakeSocketListBackend(std::string_view list, int timeoutMs) {
    std::vector<std::shared_ptr<Backend>> members;
    for (auto& path : SplitSocketList(list))
        members.push_back(
            std::make_shared<SimBackend>(std::make_shared<SocketChannel>(std::move(path), timeoutMs)));
    if (members.size() == 1)
        return members.front();
    return std::make_shared<SocketListBackend>(std::move(members));
}

} // namespace pindle
