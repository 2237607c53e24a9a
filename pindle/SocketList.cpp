/*
 * Joins the simulator sockets of one list into a single backend. MakeSocketListBackend builds one
 * SimBackend over a SocketChannel per path. SocketListBackend enumerates its members in list order
 * and prefixes each key with the member's index. Open and OpenUsb read that prefix back to pick
 * the member and pass it the rest of the key.
 */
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
        return Keys([&](Backend& b) { return b.Enumerate(vendorId, productId); });
    }
    std::vector<std::string> EnumerateUsb(WORD vendorId, WORD productId) override {
        return Keys([&](Backend& b) { return b.EnumerateUsb(vendorId, productId); });
    }

    OpenResult Open(const std::string& key, bool shared, std::unique_ptr<Device>& device) override {
        std::string own;
        Backend* member = Member(key, own);
        return member ? member->Open(own, shared, device) : OpenResult::Failed;
    }
    OpenResult OpenUsb(const std::string& key, std::unique_ptr<Device>& device) override {
        std::string own;
        Backend* member = Member(key, own);
        return member ? member->OpenUsb(own, device) : OpenResult::Failed;
    }

private:
    // Members are asked in list order, and each member's keys keep their own order. If sockets 0
    // and 1 both report "7", the result is "0/7" then "1/7", so equal keys from different
    // simulators stay apart.
    template <class F> std::vector<std::string> Keys(F&& enumerate) {
        std::vector<std::string> keys;
        for (std::size_t i = 0; i < m_members.size(); ++i)
            for (const auto& key : enumerate(*m_members[i]))
                keys.push_back(std::to_string(i) + "/" + key);
        return keys;
    }
    Backend* Member(const std::string& key, std::string& own) {
        const auto slash = key.find('/');
        std::size_t index = 0;
        if (slash == std::string::npos)
            return nullptr;
        // The digits must reach exactly up to the slash and name an existing member. "1x/7", "/7"
        // and "5/7" with two members all give nullptr, which Open reports as Failed.
        const auto [end, ec] = std::from_chars(key.data(), key.data() + slash, index);
        if (ec != std::errc{} || end != key.data() + slash || index >= m_members.size())
            return nullptr;
        // Only the first slash splits the key, so a simulator's own key may contain slashes.
        own = key.substr(slash + 1);
        return m_members[index].get();
    }

    std::vector<std::shared_ptr<Backend>> m_members;
};

} // namespace

std::vector<std::string> SplitSocketList(std::string_view list) {
    std::vector<std::string> paths;
    while (!list.empty()) {
        const auto colon = list.find(':');
        const auto part = list.substr(0, colon);
        // Empty parts are skipped, so "a::b:" gives {"a", "b"}.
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
    // With a single socket, keys carry no index prefix.
    if (members.size() == 1)
        return members.front();
    // An empty list lands here with no members, so enumeration finds nothing and every Open fails.
    return std::make_shared<SocketListBackend>(std::move(members));
}

} // namespace pindle
