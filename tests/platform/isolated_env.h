// A fixture that gives each test its own home: HOME, the XDG folders and TMPDIR
// point into a fresh folder that is removed afterwards, so no test touches the
// real user's files or sees another test's.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillon_test {

// Each test's SetUp makes the folder before touching any variable. It then saves each variable's
// old value before overwriting it, so TearDown can restore exactly the state found.
class IsolatedEnv : public ::testing::Test {
protected:
    void SetUp() override {
        std::string templ = (std::filesystem::temp_directory_path() / "quillon-test-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX inside templ's own buffer, which is why templ, not
        // the pattern, becomes m_root; on failure ASSERT_NE returns from SetUp at once.
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        m_root = templ;
        for (const char* sub : {"home", "config", "data", "tmp"})
            std::filesystem::create_directories(m_root / sub);
        for (const auto& [name, sub] : kVariables) {
            const char* old = std::getenv(name);
            // nullopt marks a variable that was unset, so TearDown unsets it again instead of
            // setting it to an empty string.
            m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            ::setenv(name, (m_root / sub).c_str(), 1);
        }
    }

    void TearDown() override {
        for (const auto& [name, value] : m_saved) {
            if (value)
                ::setenv(name, value->c_str(), 1);
            else
                ::unsetenv(name);
        }
        m_saved.clear();
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }

    const std::filesystem::path& Root() const { return m_root; }

    static void WriteFile(const std::filesystem::path& file, std::string_view text) {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << text;
    }

    static std::string ReadFile(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    // Pairs each variable with the subfolder of m_root it is pointed at; every subfolder named
    // here is among those SetUp creates.
    static constexpr std::pair<const char*, const char*> kVariables[] = {
        {"HOME", "home"}, {"XDG_CONFIG_HOME", "config"}, {"XDG_DATA_HOME", "data"}, {"TMPDIR", "tmp"}};

    std::filesystem::path m_root;
    // The names point at the string literals in kVariables, so no copy is needed; filled by SetUp,
    // emptied by TearDown.
    std::vector<std::pair<const char*, std::optional<std::string>>> m_saved;
};

} // namespace quillon_test
