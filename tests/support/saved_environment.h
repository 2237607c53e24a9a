// The process's environment as it was when this was made, put back when it goes. A
// case that changes variables for the programs it starts (a second user's HOME and XDG
// folders, another machine's marks, the simulator's socket) leaves the next case of
// the same program the environment it found, as when CTest runs each case in a
// process of its own. Only the variables that changed are set again, so a pointer an
// earlier getenv handed out for any other stays good.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>

extern char** environ;

namespace quillon_test {

class SavedEnvironment {
public:
    SavedEnvironment() : m_saved(Current()) {}
    ~SavedEnvironment() { Restore(); }
    SavedEnvironment(const SavedEnvironment&) = delete;
    SavedEnvironment& operator=(const SavedEnvironment&) = delete;

    void Restore() const {
        for (const auto& [name, value] : Current()) {
            if (!m_saved.contains(name))
                ::unsetenv(name.c_str());
        }
        for (const auto& [name, value] : m_saved) {
            const char* now = std::getenv(name.c_str());
            if (now == nullptr || value != now)
                ::setenv(name.c_str(), value.c_str(), 1);
        }
    }

private:
    static std::map<std::string, std::string> Current() {
        std::map<std::string, std::string> all;
        for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
            const std::string text = *entry;
            const std::size_t equals = text.find('=');
            if (equals != std::string::npos && equals > 0)
                all.emplace(text.substr(0, equals), text.substr(equals + 1));
        }
        return all;
    }

    std::map<std::string, std::string> m_saved;
};

} // namespace quillon_test
