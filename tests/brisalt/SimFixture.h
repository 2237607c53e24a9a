// Brisalt over the real command set and transport, bound to a simulated bus in
// this process: what the writer receives is read from the bus's trace and
// stores.
#pragma once

#include "Descriptions.h"
#include "Fixture.h"

#include "sim/writer/core/WriterBus.h"
#include "sim/writer/inproc/InProcess.h"
#include "writer/brisalt/core/PranvelApi.h"
#include "writer/brisalt/core/Seal.h"

#include <string>
#include <vector>

class SimFixture : public ::testing::Test {
protected:
    SimFixture() {
        info.bIsShowMsg = 1;
        op.InitModule(&info);
        op.SetMsgWnd(window.hwnd);
    }

    sim::VirtualWriter& AddWriter(sim::WriterConfig config = {}) {
        const int n = bus.AddWriter(config);
        return *bus.Writer(n);
    }
    sim::VirtualWriter& Connected(sim::WriterConfig config = {}) {
        auto& w = AddWriter(config);
        EXPECT_NE(Run(FUN_CONNECT_WRITER), 9);
        bus.ClearTrace();
        window.texts.clear();
        return w;
    }
    // A writer holding a whole download of an IC with `code` bytes of code: its
    // description and an image (`image`, or erased bytes).
    sim::VirtualWriter& Downloaded(sim::WriterConfig config = {}, DWORD code = 0x1000,
                                   std::vector<BYTE> image = {}) {
        auto& w = Connected(config);
        w.Load(DATA_TYPE_DEVICE_DESCRIPTION, TestDescription("QZTEST1", code));
        if (image.empty())
            image.assign(code, 0xFF);
        w.Load(DATA_TYPE_FILE, std::move(image));
        // The download's last act: its seal.
        w.Load(DATA_TYPE_FILE_INFORMATION, brisalt::WithSeal({}, brisalt::SealToken{1, 2, 3, 4, 5, 6, 7}));
        return w;
    }
    void Control(const std::string& line) {
        bool ok = false;
        const std::string reply = bus.Control(line, ok);
        ASSERT_TRUE(ok) << line << ": " << reply;
    }
    int Run(unsigned code, int p1 = 0, int p2 = 0, int p3 = 0, int p4 = 0, int p5 = 0) {
        return op.FunOperate(code, p1, p2, p3, p4, p5);
    }
    // The command blocks the writers received, in order.
    std::vector<std::vector<BYTE>> Commands() const {
        std::vector<std::vector<BYTE>> out;
        for (const auto& t : bus.Trace())
            if (t.op == pindle::frame::Op::Cmd)
                out.push_back(t.out);
        return out;
    }
    // Data kinds of the transfer commands (0x01 download, 0x82 upload) received.
    std::vector<int> TransferKinds(BYTE command) const {
        std::vector<int> kinds;
        for (const auto& c : Commands())
            if (c.size() >= 2 && c[0] == command)
                kinds.push_back(c[1]);
        return kinds;
    }
    bool Received(BYTE command) const {
        for (const auto& c : Commands())
            if (!c.empty() && c[0] == command)
                return true;
        return false;
    }

    TempDataHome home;
    platform::FakeClock clock;
    sim::WriterBus bus;
    sim::InProcessWriters binding{bus};
    CBrisaltApp app;
    CFunOperate op{app, PranvelLibrary()};
    _GLOBAL_INFO info{};
    MessageRecorder window;
    FakeBody body;
};
