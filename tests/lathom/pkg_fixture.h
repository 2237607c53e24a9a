// The package, map and trim tests' fixture: a program folder of the test's own with
// scrambled fixture drivers, the process's shared "~SIP_COM" cleared afterwards, and
// a check that nothing is left behind in the process's temporary folder.
#pragma once

#include "LathomTestUtil.h"
#include "platform/paths.h"
#include "platform/profile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace lathom_test {

// Little-endian 16-bit words of a byte area.
inline std::vector<std::uint16_t> LeWords(const std::uint8_t* bytes, std::size_t count) {
    std::vector<std::uint16_t> out;
    for (std::size_t i = 0; i < count; ++i)
        out.push_back(static_cast<std::uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
    return out;
}

class HostFolderTest : public ::testing::Test {
protected:
    void SetUp() override { m_tempBefore = TempEntries(); }
    void TearDown() override { platform::RemoveTempFile(platform::GetTempIniPath("~SIP_COM")); }

    const std::filesystem::path& Host() const { return m_dir.Path(); }

    std::filesystem::path WriteScrambled(const std::filesystem::path& relative, std::string_view text) {
        return m_dir.AddDriver(relative, text);
    }
    std::filesystem::path WritePlain(const std::filesystem::path& relative, std::string_view text) {
        return m_dir.AddFile(relative, text);
    }

    static void SetSlave(bool on) {
        WritePrivateProfileString("SIP_COMMON", "SLAVE", on ? "1" : "0",
                                  platform::GetTempIniPath("~SIP_COM"));
    }

    // Files of the temporary folder other than the shared "~SIP_COM".
    static std::set<std::string> TempEntries() {
        std::set<std::string> names = lathom::test::TempFiles();
        names.erase("~SIP_COM.ini");
        return names;
    }
    void ExpectNoTempLeft() const { EXPECT_EQ(TempEntries(), m_tempBefore); }

private:
    lathom::test::ProgramDir m_dir;
    std::set<std::string> m_tempBefore;
};

} // namespace lathom_test
