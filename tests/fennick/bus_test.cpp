// The Fennick adapter simulator's bus, frame by frame, as the transport drives it.
#include "sim/fennick/core/FennickBus.h"

#include <gtest/gtest.h>

namespace {

using pindle::frame::Op;
using pindle::frame::Reply;
using pindle::frame::Request;

// Plays the host side of the transport against the bus: each helper builds one request frame for
// the given connection and hands it to FennickBus::Handle, and a missing reply comes back as an
// empty optional.
struct Host {
    sim::FennickBus& bus;
    sim::ConnectionId connection = 1;

    std::optional<Reply> Call(Op op, DWORD handle, std::vector<BYTE> payload = {}, DWORD a = 0, DWORD b = 0) {
        return bus.Handle(Request{op, 0, handle, a, b, std::move(payload)}, connection);
    }
    // Reads the Enum reply's payload as consecutive four-byte IDs and stops once fewer than four
    // bytes remain, so an absent reply or a short tail yields no extra ID.
    std::vector<DWORD> Enumerate(WORD vid = 0x3A51, WORD pid = 0x800C) {
        std::vector<DWORD> ids;
        auto r = Call(Op::Enum, 0, {}, vid, pid);
        for (std::size_t i = 0; r && i + 4 <= r->payload.size(); i += 4)
            ids.push_back(pindle::frame::GetU32(r->payload.data() + i));
        return ids;
    }
    // Returns 0 when there is no reply or the open is refused, so the tests take 0 as the sign of
    // a failed open.
    DWORD Open(DWORD device = 1) {
        auto r = Call(Op::Open, 0, {}, device, 1);
        return r && r->ok ? r->value : 0;
    }
    bool Cmd(DWORD h, std::vector<BYTE> block) {
        auto r = Call(Op::Cmd, h, std::move(block));
        return r && r->ok;
    }
    // A refused read and a missing reply both give nullopt; only an accepted read gives its
    // payload.
    std::optional<std::vector<BYTE>> Read(DWORD h, DWORD n) {
        auto r = Call(Op::Read, h, {}, n);
        if (!r || !r->ok)
            return std::nullopt;
        return r->payload;
    }
};

// Builds the eight-byte command block: code, offset low then high byte, length low then high byte,
// three zeros; Area(code, 0, 2) gives code 00 00 02 00 00 00 00, as the trace test expects.
std::vector<BYTE> Area(BYTE code, WORD offset, WORD length) {
    return {code,
            static_cast<BYTE>(offset),
            static_cast<BYTE>(offset >> 8),
            static_cast<BYTE>(length),
            static_cast<BYTE>(length >> 8),
            0,
            0,
            0};
}

class FennickSim : public ::testing::Test {
protected:
    // Each case starts with one adapter, numbered 1, and the host on connection 1.
    void SetUp() override { bus.AddAdapter({}); }
    bool Control(const std::string& line) {
        bool ok = false;
        bus.Control(line, ok);
        return ok;
    }
    sim::FennickBus bus;
    Host host{bus};
};

TEST_F(FennickSim, DataAreaWrittenAndReadBack) {
    const DWORD h = host.Open();
    ASSERT_NE(h, 0u);
    // The command announces three bytes at offset 1000, so the write of three is taken and a
    // fourth byte is refused.
    ASSERT_TRUE(host.Cmd(h, Area(fennick::kWriteDataArea, 1000, 3)));
    EXPECT_TRUE(host.Call(Op::Write, h, {1, 2, 3})->ok);
    EXPECT_FALSE(host.Call(Op::Write, h, {4})->ok) << "more data than the command announced";
    ASSERT_TRUE(host.Cmd(h, Area(fennick::kReadDataArea, 999, 5)));
    // Reading five bytes from 999 brackets the three written ones, and bytes never written read
    // back as 0xFF.
    EXPECT_EQ(host.Read(h, 5), (std::vector<BYTE>{0xFF, 1, 2, 3, 0xFF}));
    bool ok = false;
    EXPECT_EQ(bus.Control("data adapter=1 offset=1000 length=3", ok), "01 02 03\n");
    // The area holds 1024 bytes: two bytes from 1022 end at 1023, while two from 1023 would run
    // past the end.
    EXPECT_TRUE(Control("data adapter=1 offset=1022 hex=AABB"));
    EXPECT_FALSE(Control("data adapter=1 offset=1023 hex=AABB")) << "beyond the area";
    ASSERT_TRUE(host.Cmd(h, Area(fennick::kReadDataArea, 0, 1024)));
    const auto all = host.Read(h, 1024);
    ASSERT_TRUE(all);
    EXPECT_EQ((*all)[1023], 0xBB);
}

TEST_F(FennickSim, PresenceAndInfoAnswers) {
    const DWORD h = host.Open();
    ASSERT_TRUE(host.Cmd(h, {fennick::kPresence, 0, 0, 0, 0, 0, 0, 0}));
    auto ack = host.Call(Op::Ack, h, {}, 8);
    ASSERT_TRUE(ack && ack->ok);
    // The presence answer sits at offset 4 of the Ack payload.
    EXPECT_TRUE(std::equal(fennick::kPresenceAnswer.begin(), fennick::kPresenceAnswer.end(),
                           ack->payload.begin() + 4));
    EXPECT_FALSE(host.Call(Op::Ack, h, {}, 8)->ok) << "one answer per command";

    std::vector<BYTE> info(fennick::kFeatureSize, 0);
    info[1] = fennick::kInfo;
    // Byte 1 of the feature report names the request; the reply's word is assembled low byte first
    // at the offsets kInfoWordLow and kInfoWordHigh past byte 1.
    ASSERT_TRUE(host.Call(Op::SetFeature, h, info)->ok);
    auto reply = host.Call(Op::GetFeature, h, std::vector<BYTE>(fennick::kFeatureSize, 0));
    ASSERT_TRUE(reply && reply->ok);
    ASSERT_EQ(reply->payload.size(), fennick::kFeatureSize);
    const WORD word = static_cast<WORD>(reply->payload[1 + fennick::kInfoWordLow] |
                                        reply->payload[1 + fennick::kInfoWordHigh] << 8);
    EXPECT_EQ(word, fennick::kSignatureWord);
}

TEST_F(FennickSim, SharedOpensBelongToTheirConnection) {
    const DWORD a = host.Open();
    Host other{bus, 2};
    const DWORD b = other.Open();
    const DWORD b2 = other.Open();
    EXPECT_TRUE(a && b && b2 && a != b && b != b2);
    // Opens(1) counts the adapter's handles over all connections: one from connection 1 plus two
    // from connection 2.
    EXPECT_EQ(bus.Opens(1), 3);
    bus.Disconnected(2);
    EXPECT_EQ(bus.Opens(1), 1) << "a connection's handles end with it";
    EXPECT_TRUE(host.Call(Op::Close, a)->ok);
    // A handle closes once; a second close of it is refused.
    EXPECT_FALSE(host.Call(Op::Close, a)->ok);
    EXPECT_EQ(bus.Opens(1), 0);
    EXPECT_TRUE(host.Enumerate(0x3A51, 0x800D).empty());
}

TEST_F(FennickSim, UnplugEndsHandlesAndReplugOpensAnew) {
    const DWORD h = host.Open();
    ASSERT_TRUE(Control("unplug adapter=1"));
    EXPECT_TRUE(host.Enumerate().empty());
    EXPECT_FALSE(host.Cmd(h, Area(fennick::kReadDataArea, 0, 1)));
    EXPECT_EQ(host.Open(), 0u);
    ASSERT_TRUE(Control("plug adapter=1"));
    EXPECT_EQ(host.Enumerate(), std::vector<DWORD>{1});
    // Plugging the adapter back does not revive handles opened before the unplug, so only a fresh
    // Open works.
    EXPECT_FALSE(host.Cmd(h, Area(fennick::kReadDataArea, 0, 1))) << "the old handle stays dead";
    EXPECT_TRUE(host.Cmd(host.Open(), Area(fennick::kReadDataArea, 0, 1)));
}

struct FaultCase {
    const char* fault;
    Op failing;       // the frame that fails
    bool silent;      // no reply at all
    // With count=2 in every case, the failures must be exactly this call and the next.
    int firstFailure; // 1-based number of the matching call that fails first
};

class FennickFaults : public FennickSim, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FennickFaults, FireFromTheNthMatchingCallForCountCalls) {
    const auto& c = GetParam();
    const DWORD h = host.Open();
    ASSERT_TRUE(Control(std::string("fault adapter=1 ") + c.fault));
    std::vector<int> failures;
    for (int i = 1; i <= 4; ++i) {
        // Each round first sends a read-area command whose result is not checked, so only the call
        // chosen below is recorded as a failure or a success.
        host.Cmd(h, Area(fennick::kReadDataArea, 0, 2));
        std::optional<Reply> r;
        if (c.failing == Op::Read)
            r = host.Call(Op::Read, h, {}, 2);
        else if (c.failing == Op::Cmd)
            r = host.Call(Op::Cmd, h, Area(fennick::kWriteDataArea, 0, 0));
        else
            r = host.Call(Op::Open, 0, {}, 1, 1);
        if (!r || !r->ok) {
            failures.push_back(i);
            // A silent fault must give no reply at all, while the other kinds must give a reply
            // that is not ok.
            EXPECT_EQ(!r, c.silent) << i;
        }
    }
    EXPECT_EQ(failures, (std::vector<int>{c.firstFailure, c.firstFailure + 1}));
}

INSTANTIATE_TEST_SUITE_P(
    Fennick, FennickFaults,
    ::testing::Values(FaultCase{"kind=usb-fail call=read at=2 count=2", Op::Read, false, 2},
                      FaultCase{"kind=no-reply call=read at=1 count=2", Op::Read, true, 1},
                      FaultCase{"kind=usb-fail call=cmd cmd=0x3D at=3 count=2", Op::Cmd, false, 3},
                      FaultCase{"kind=usb-fail call=open at=2 count=2", Op::Open, false, 2}));

TEST_F(FennickSim, BadRequestsAreRefusedWithAReason) {
    for (const char* line : {"fault adapter=1 kind=melt", "fault adapter=1 kind=usb-fail call=sideways",
                             "fault adapter=1 kind=usb-fail at=0", "fault adapter=9 kind=usb-fail",
                             "data adapter=1 hex=XYZ", "add pid=banana", "frobnicate", ""}) {
        // ok starts true so the test sees that Control itself sets it to false, and each refusal
        // must also carry a reason text.
        bool ok = true;
        const std::string reply = bus.Control(line, ok);
        EXPECT_FALSE(ok) << line;
        EXPECT_FALSE(reply.empty()) << line;
    }
}

TEST_F(FennickSim, TraceNamesEveryFrame) {
    const DWORD h = host.Open();
    host.Cmd(h, Area(fennick::kReadDataArea, 0, 2));
    host.Read(h, 2);
    const std::string trace = bus.TraceText();
    EXPECT_NE(trace.find("OPEN ok"), std::string::npos) << trace;
    EXPECT_NE(trace.find("CMD ok > [8] BC 00 00 02 00 00 00 00"), std::string::npos) << trace;
    EXPECT_NE(trace.find("READ ok < [2] FF FF"), std::string::npos) << trace;
    // TraceText(1) gives only the newest entry, the READ, so no CMD may appear in it.
    EXPECT_EQ(bus.TraceText(1).find("CMD"), std::string::npos) << "only the newest entry";
}

} // namespace
