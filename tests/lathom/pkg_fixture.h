// Small fixture drivers for the package, map and trim tests: readable INI text
// scrambled with the CFG encoder into a host folder of the test's own, and a check
// that nothing is left behind in the process's temporary folder.
#pragma once

#include "cfgcodec/CfgCodec.h"
#include "platform/paths.h"
#include "platform/profile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
    void SetUp() override {
        std::string templ = (std::filesystem::temp_directory_path() / "lathom-pkg-XXXXXX").string();
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        m_host = templ;
        m_tempBefore = TempEntries();
    }
    void TearDown() override {
        platform::RemoveTempFile(platform::GetTempIniPath("~SIP_COM"));
        std::error_code ec;
        std::filesystem::remove_all(m_host, ec);
    }

    const std::filesystem::path& Host() const { return m_host; }

    // Scrambles `text` into `relative` under the host folder, as the build ships drivers.
    std::filesystem::path WriteScrambled(const std::filesystem::path& relative, std::string_view text) {
        const std::filesystem::path out = m_host / relative;
        std::filesystem::create_directories(out.parent_path());
        const std::filesystem::path plain = m_host / "plain.txt";
        {
            std::ofstream f(plain, std::ios::binary | std::ios::trunc);
            f << text;
        }
        EXPECT_EQ(EncodeCfg(plain, out), CFG_OK);
        std::filesystem::remove(plain);
        return out;
    }

    std::filesystem::path WritePlain(const std::filesystem::path& relative, std::string_view text) {
        const std::filesystem::path out = m_host / relative;
        std::filesystem::create_directories(out.parent_path());
        std::ofstream f(out, std::ios::binary | std::ios::trunc);
        f << text;
        return out;
    }

    static void SetSlave(bool on) {
        WritePrivateProfileString("SIP_COMMON", "SLAVE", on ? "1" : "0",
                                  platform::GetTempIniPath("~SIP_COM"));
    }

    // Entries of the temporary folder other than the shared "~SIP_COM".
    static std::set<std::string> TempEntries() {
        std::set<std::string> names;
        for (const auto& p : platform::ListDirectory(platform::TempFolder()))
            if (p.filename() != "~SIP_COM.ini")
                names.insert(p.filename().string());
        return names;
    }
    void ExpectNoTempLeft() const { EXPECT_EQ(TempEntries(), m_tempBefore); }

private:
    std::filesystem::path m_host;
    std::set<std::string> m_tempBefore;
};

} // namespace lathom_test
