// A writer link over the whole transport stack (Pindle bound to a simulated bus in
// this process), with every call recorded on the way, a fake clock and a private
// WriterSetting.ini.
#pragma once

#include "RecordingTransport.h"

#include "sim/writer/core/WriterBus.h"
#include "sim/writer/inproc/InProcess.h"
#include "writer/pranvel/core/Link.h"
#include "writer/protocol/WriterProtocol.h"

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/profile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace pranvel::test {

using Bytes = std::vector<BYTE>;

inline Bytes ToBytes(std::span<const BYTE> s) {
    return {s.begin(), s.end()};
}

class PranvelTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_settingFile = platform::CreateUniqueTempFile("WriterSetting");
        link.SetSettingFile(m_settingFile);
    }
    void TearDown() override { std::filesystem::remove(m_settingFile); }

    // A writer joins the bus: keys as in a scenario ("pid=0x8009 id=1.2.3.4").
    void AddWriter(const std::string& keys = "") { Control("add " + keys); }
    std::string Control(const std::string& line) {
        bool ok = false;
        auto lock = m_inProcess.Lock();
        std::string reply = bus.Control(line, ok);
        EXPECT_TRUE(ok) << line << ": " << reply;
        return reply;
    }
    void Arm(int writer, const std::string& keys) {
        Control("fault writer=" + std::to_string(writer) + " " + keys);
    }
    sim::VirtualWriter& Writer(int n) { return *bus.Writer(n); }

    // Connects and forgets the connection's own frames, so tests see only their command.
    int Connect() {
        const int model = link.ConnectToWriter();
        rec.Clear();
        bus.ClearTrace();
        return model;
    }

    void WriteSettings(const std::string& text) {
        std::ofstream(m_settingFile, std::ios::trunc) << text;
        platform::FlushProfileCache();
    }

    // Frames the simulator saw of one kind, host to device.
    std::vector<Bytes> TraceOut(pindle::frame::Op op) const {
        std::vector<Bytes> out;
        for (const auto& e : bus.Trace())
            if (e.op == op)
                out.push_back(e.out);
        return out;
    }

    // No test waits on real time: the 30 ms pauses pass at once, and the poll
    // deadlines are reached by clock reads alone.
    platform::FakeClock m_clock;
    sim::WriterBus bus;
    sim::InProcessWriters m_inProcess{bus};
    PindleTransport pindle;
    RecordingTransport rec{pindle};
    Link link{rec};
    std::filesystem::path m_settingFile;
};

// One writer of the default kind on the bus, connected as model 98.
class ConnectedTest : public PranvelTest {
protected:
    void SetUp() override {
        PranvelTest::SetUp();
        AddWriter();
        ASSERT_EQ(Connect(), 98);
    }
};

} // namespace pranvel::test
