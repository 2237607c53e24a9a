// Shared pieces of the converter's tests: a program-like folder holding scrambled
// fixture drivers, a recorder for message boxes and a view of the temporary folder.
#pragma once

#include "cfgcodec/CfgCodec.h"
#include "lathom/LathomApp.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "writer/protocol/WriterModels.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace lathom::test {

namespace fs = std::filesystem;

inline std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::string Fixture(std::string_view name) {
    return ReadText(fs::path(LATHOM_FIXTURE_DIR) / name);
}

// Replaces the first line that starts with `prefix` by `line`.
inline std::string ReplaceLine(std::string text, std::string_view prefix, std::string_view line) {
    const std::size_t at = text.find("\n" + std::string(prefix));
    if (at == std::string::npos)
        return text;
    const std::size_t end = text.find('\n', at + 1);
    return text.replace(at + 1, end - at - 1, line);
}

// The regular files directly in the process's private temporary folder.
inline std::set<std::string> TempFiles() {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(platform::TempFolder()))
        if (e.is_regular_file())
            names.insert(e.path().filename().string());
    return names;
}

// A folder standing in for the program folder, with drivers scrambled as the build does.
class ProgramDir {
public:
    ProgramDir() {
        static std::atomic<int> counter{0};
        m_path = platform::TempFolder() / ("program" + std::to_string(counter++));
        fs::create_directories(m_path);
    }
    ~ProgramDir() {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    const fs::path& Path() const { return m_path; }

    // Scrambles `plainText` into `relative` (sub-folders made as needed), as the build ships drivers.
    fs::path AddDriver(const fs::path& relative, std::string_view plainText) const {
        const fs::path out = m_path / relative;
        fs::create_directories(out.parent_path());
        const fs::path plain = m_path / "plain.tmp";
        std::ofstream(plain, std::ios::binary) << plainText;
        EXPECT_EQ(EncodeCfg(plain, out), 0) << relative;
        fs::remove(plain);
        return out;
    }
    fs::path AddFile(const fs::path& relative, std::string_view bytes) const {
        const fs::path out = m_path / relative;
        fs::create_directories(out.parent_path());
        std::ofstream(out, std::ios::binary) << bytes;
        return out;
    }

private:
    fs::path m_path;
};

// Records every message box shown on this thread while it lives.
class BoxRecorder {
public:
    BoxRecorder() {
        m_previous =
            platform::SetMessageBoxHandler([this](HWND, const std::string& text, const std::string&, UINT) {
                texts.push_back(text);
                return IDOK;
            });
    }
    ~BoxRecorder() { platform::SetMessageBoxHandler(m_previous); }
    std::vector<std::string> texts;

private:
    MessageBoxHandler m_previous;
};

// The three buffers of one GetAreaData call, released when it goes.
struct Areas {
    BYTE* ddf = nullptr;
    BYTE* rc = nullptr;
    BYTE* asic = nullptr;
    ULONG ddfLen = 0, rcLen = 0, asicLen = 0;
    int result = 0;
    ~Areas() { CLathomApp::ReleaseAreaData(&ddf, &rc, &asic); }
    std::vector<std::uint8_t> Ddf() const { return {ddf, ddf + ddfLen}; }
};

struct AreaCall {
    std::vector<WORD> option = std::vector<WORD>(32, 0);
    ULONG optionBytes = 64;
    int progMode = 1;
    ULONG writerType = writer::WRITER_OSTREL;
    int showErrors = 0;
    ULONG packIndex = 0;
};

inline void GetAreas(CLathomApp& app, Areas& out, const AreaCall& c = {}) {
    out.result = app.GetAreaData(&out.ddf, &out.ddfLen, &out.rc, &out.rcLen, &out.asic, &out.asicLen,
                                 c.packIndex, c.option.data(), c.optionBytes, c.progMode, c.writerType,
                                 c.showErrors, writer::VoiceInRomFlag(c.writerType), 0);
}

// What a trimming message getter (GetIRCMessage, GetMIRCMessage, GetLIRCMessage)
// should answer: shown or not, and, where given (not negative), the kind, the
// frequency and whether it is in MHz.
struct TrimMessage {
    int shown = 1;
    int kind = -1;
    float freq = -1;
    int mhz = -1;
};
using TrimMessageGetter = int (CLathomApp::*)(BYTE*, float*, int*) const;

// Every field checked must have been written by the getter: the outputs start
// with values no getter writes.
inline ::testing::AssertionResult MessageIs(const CLathomApp& app, TrimMessageGetter get, TrimMessage want) {
    BYTE kind = 0xEE;
    float freq = -1;
    int mhz = -1;
    const int shown = (app.*get)(&kind, &freq, &mhz);
    const bool sameFreq = want.freq < 0 || (::testing::FloatLE(".", ".", freq, want.freq) &&
                                            ::testing::FloatLE(".", ".", want.freq, freq));
    const bool ok = shown == want.shown && (want.kind < 0 || kind == want.kind) && sameFreq &&
                    (want.mhz < 0 || mhz == want.mhz);
    if (ok)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "answered " << shown << " with kind " << int{kind} << ", " << freq
                                         << (mhz == 1   ? " MHz"
                                             : mhz == 0 ? " kHz"
                                                        : " (unit not set)");
}

// A converter pointed at a program folder that holds the main fixture driver.
class ConverterTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.AddDriver("DriverMCU_1_1.DRV", Fixture("DriverMCU_fixture.ini"));
        app.SetHostFolder(dir.Path());
    }
    std::uint32_t Field(std::string_view name, unsigned chip = 0) const {
        return app.Area().GetDdfValue(*CAreaInfo::DdfIndex(name), chip);
    }
    ProgramDir dir;
    CLathomApp app;
};

} // namespace lathom::test
