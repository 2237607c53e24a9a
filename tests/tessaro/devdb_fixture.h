// A program folder of its own for each device-database test: small readable
// driver sources are scrambled into it with the CFG encoder, the cache lives in
// the test's own data folder, and the host records what would reach the user.
#pragma once

#include "tests/platform/isolated_env.h"

#include "cfgcodec/CfgCodec.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "tessaro/core/BodyInfo.h"
#include "tessaro/core/DevDbHost.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace devdb_test {

// A body line of 32 fields: sensible defaults, `fields` overriding them by number.
inline std::string BodyLine(const std::string& name, const std::map<int, std::string>& fields = {}) {
    std::vector<std::string> v(32, "0");
    v[0] = name;
    v[1] = "1";      // flash MTP
    v[2] = "0x1234"; // PID
    v[3] = "0x0056"; // OID
    v[5] = "0x1000"; // code words
    v[6] = "0x8000"; // option address
    v[7] = "0x20";   // option words
    v[19] = "2";     // EEData key
    v[20] = "3";     // program index
    v[21] = "1";     // power-on key
    v[22] = "1";     // timing key
    v[31] = "V1.0";
    for (const auto& [k, val] : fields) {
        v[static_cast<std::size_t>(k)] = val;
    }
    std::string line;
    for (std::size_t i = 0; i < v.size(); ++i) {
        line += (i ? "," : "") + v[i];
    }
    return line;
}

// The shared detail sections most bodies point at.
inline std::string CommonSections() {
    return "[EEData]\n1=0,8,16,32\n2=0,8,64,128\n"
           "[Programming]\n3=4,8,1;\n21=2,2,0;\n"
           "[TimeTable]\n1=1,2,3,4,5,6,7,8,9,10,11,12,13,14,0x11,16,17,18,19,20,21,22,5.0,6.5,5.0,6.5,0\n"
           "2=1,2,3,4,5,6,7,8,9,10,11,12,13,14,0X10,16,17,18,19,20,21,22,3.3,6.5,3.3,6.5,0\n";
}

inline std::string BodySection(const std::vector<std::string>& lines, const char* section = "Body") {
    std::string text = std::string("[") + section + "]\ncount=" + std::to_string(lines.size()) + "\n";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        text += "body" + std::to_string(i + 1) + "=" + lines[i] + "\n";
    }
    return text;
}

class DevDbTest : public quillon_test::IsolatedEnv {
protected:
    void SetUp() override {
        IsolatedEnv::SetUp();
        m_prog = Root() / "prog";
        std::filesystem::create_directories(m_prog / "SIP");
        std::filesystem::create_directories(Root() / "src");
        m_host.m_programFolder = m_prog;
        m_host.m_localAppData = Root() / "data";
    }

    // Scrambles `text` into the program folder under `name` (relative, e.g. "SIP/SIP.drv").
    void Ship(const std::string& name, const std::string& text) {
        const std::filesystem::path src = Root() / "src" / (std::to_string(m_sources++) + ".ini");
        WriteFile(src, text);
        ASSERT_EQ(EncodeCfg(src, m_prog / name), 0) << name;
    }

    // An MCU driver of `bodies` with the common sections and `extra`, and a small other-chip driver.
    void ShipDrivers(const std::vector<std::string>& bodies, const std::string& extra = {},
                     const std::string& mcuName = "DriverMCU_20241212_1200.DRV", int version = 7) {
        Ship(mcuName, "[Version]\nVersionCode=" + std::to_string(version) + "\n" + BodySection(bodies) +
                          CommonSections() + extra);
        Ship("DriverOtherChip_20241212_1200.DRV",
             "[Version]\nVersionCode=7\n" +
                 BodySection({BodyLine("QZ9407", {{1, "5"}, {2, "0x9407"}, {3, "0x407"}})}, "OtherChip") +
                 "[ProgSpeed]\nCount=1\n0=Memory,2,1;\n");
    }

    // Temporary working copies still in the temporary folder (the shared ~SIP_COM excepted).
    static std::vector<std::string> LeftoverTempFiles() {
        std::vector<std::string> left;
        for (const auto& p : platform::ListDirectory(platform::TempFolder())) {
            const std::string n = p.filename().string();
            if (n.rfind("~TEMPINI", 0) == 0 || n.rfind("~SIPTMP", 0) == 0) {
                left.push_back(n);
            }
        }
        return left;
    }

    std::filesystem::path CacheFile() const { return Root() / "data" / "Orvane" / "Quillon" / "MCUMap.ini"; }

    std::filesystem::path m_prog;
    CDevDbHost m_host;
    int m_sources = 0;
};

} // namespace devdb_test
