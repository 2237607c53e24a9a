// Firmware images for the adapter's update tests, made at test time: Intel HEX
// through the system's own record writer, or hand-written records for damaged
// files, and private XDG folders for the libraries under test.
#pragma once

#include "common/HexRecord.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fennicktest {

namespace fs = std::filesystem;

// One record line ":LLAAAATT<data>CC" with its checksum (or a wrong one).
inline std::string HexLine(unsigned type, unsigned address, const std::vector<unsigned char>& data,
                           bool badChecksum = false) {
    unsigned sum = static_cast<unsigned>(data.size()) + (address >> 8) + (address & 0xFF) + type;
    char buf[32];
    std::snprintf(buf, sizeof buf, ":%02X%04X%02X", static_cast<unsigned>(data.size()), address & 0xFFFF,
                  type);
    std::string line = buf;
    for (auto b : data) {
        std::snprintf(buf, sizeof buf, "%02X", b);
        line += buf;
        sum += b;
    }
    std::snprintf(buf, sizeof buf, "%02X", (0x100 - (sum & 0xFF) + (badChecksum ? 1 : 0)) & 0xFF);
    return line + buf + "\r\n";
}

inline const std::string kEof = ":00000001FF\r\n";

// `data` at `start` as a HEX file written by the system's record writer.
inline void WriteHex(const fs::path& file, unsigned start, const std::vector<unsigned char>& data) {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(CHexRecord::WriteDataRecord(f, start, data.data(), static_cast<DWORD>(data.size())));
    EXPECT_TRUE(CHexRecord::WriteEndRecord(f));
    std::fclose(f);
}

inline void WriteText(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

// A recognisable image: every byte its offset's low bits mixed.
inline std::vector<unsigned char> Pattern(std::size_t n, unsigned seed = 7) {
    std::vector<unsigned char> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<unsigned char>((i * 31 + seed + (i >> 8)) & 0xFF);
    return v;
}

// A private home, XDG folders and temporary folder for the whole test program,
// set before any library under test looks at them.
class PrivateFolders : public ::testing::Environment {
public:
    void SetUp() override {
        std::string templ = (fs::temp_directory_path() / "fennick-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        m_root = templ;
        for (const char* sub : {"home", "config", "data", "cache", "tmp", "run"})
            fs::create_directories(m_root / sub);
        fs::permissions(m_root / "run", fs::perms::owner_all, fs::perm_options::replace);
        ::setenv("HOME", (m_root / "home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (m_root / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (m_root / "data").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (m_root / "cache").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (m_root / "run").c_str(), 1);
        ::setenv("TMPDIR", (m_root / "tmp").c_str(), 1);
        for (const char* name : {"PINDLE_SIM", "QZBIN", "LANG", "LC_ALL", "LC_MESSAGES"})
            ::unsetenv(name);
        s_root = m_root;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
    static fs::path Root() { return s_root; }

private:
    fs::path m_root;
    static inline fs::path s_root;
};

} // namespace fennicktest
