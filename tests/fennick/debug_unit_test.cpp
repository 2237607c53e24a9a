// The chip's debug unit behind the simulated adapter, frame by frame: memory
// data phases (word spaces count in words), the ready poll between write
// pieces, registers of their width, and the core that never becomes ready.
#include "caddis/ocd/OcdProtocol.h"
#include "sim/common/Keys.h"
#include "sim/fennick/core/FennickBus.h"

#include <gtest/gtest.h>

namespace {

using pindle::frame::Op;
using pindle::frame::Reply;
using pindle::frame::Request;
using Bytes = std::vector<BYTE>;
namespace proto = fennick::ocd;

class DebugUnit : public ::testing::Test {
protected:
    void Start(const std::string& keys = "board=1") {
        sim::AdapterConfig c;
        std::vector<std::string> errors;
        sim::ApplyAdapterKeys(c, sim::common::SplitKeys(keys), errors);
        ASSERT_TRUE(errors.empty());
        bus.AddAdapter(c);
        auto open = Call(Op::Open, 0, {}, 1, 1);
        ASSERT_TRUE(open && open->ok);
        handle = open->value;
    }
    std::optional<Reply> Call(Op op, DWORD h, Bytes payload = {}, DWORD a = 0, DWORD b = 0) {
        return bus.Handle(Request{op, 0, h, a, b, std::move(payload)}, 1);
    }
    bool Ok(Op op, Bytes payload = {}, DWORD a = 0) {
        auto r = Call(op, handle, std::move(payload), a);
        return r && r->ok;
    }
    Bytes Ack(DWORD n) {
        auto r = Call(Op::Ack, handle, {}, n);
        return r && r->ok ? r->payload : Bytes{};
    }
    sim::FennickBoard& Board() { return bus.Adapter(1)->Board(); }

    sim::FennickBus bus;
    DWORD handle = 0;
};

TEST_F(DebugUnit, WordSpaceWriteInPiecesBehindTheReadyPoll) {
    Start();
    // 40 words of program memory from word 0x10: 80 bytes, in a piece of 64 and one of 16.
    ASSERT_TRUE(Ok(Op::Cmd, {proto::kWriteMemory, proto::kSpaceProgram, 0x10, 0, 0, 0, 40, 0}));
    Bytes data(80);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<BYTE>(i);
    ASSERT_TRUE(Ok(Op::Write, Bytes(data.begin(), data.begin() + 64)));
    ASSERT_TRUE(Ok(Op::Cmd, {proto::kReady}));
    EXPECT_EQ(Ack(8)[0], proto::kReadyAnswer);
    ASSERT_TRUE(Ok(Op::Write, Bytes(data.begin() + 64, data.end())));
    EXPECT_EQ(Board().Memory(proto::kSpaceProgram, 0x20, 80), data);
    // Nothing more is due: a further piece is refused.
    EXPECT_FALSE(Ok(Op::Write, Bytes(2, 0)));

    ASSERT_TRUE(Ok(Op::Cmd, {proto::kReadMemory, proto::kSpaceProgram, 0x12, 0, 0, 0, 2, 0}));
    auto r = Call(Op::Read, handle, {}, 4);
    ASSERT_TRUE(r && r->ok);
    EXPECT_EQ(r->payload, (Bytes{4, 5, 6, 7}));
    EXPECT_TRUE(bus.Adapter(1)->Violations().size() == 1); // the refused piece
}

TEST_F(DebugUnit, AnotherCommandEndsADataPhase) {
    Start();
    ASSERT_TRUE(Ok(Op::Cmd, {proto::kReadMemory, proto::kSpaceData, 0x40, 0, 0, 0, 8, 0}));
    ASSERT_TRUE(Ok(Op::Cmd, {proto::kReadRegister, proto::kRegPc, 16}));
    EXPECT_FALSE(Ok(Op::Read, {}, 8));
}

TEST_F(DebugUnit, RegistersKeepTheirWidth) {
    Start();
    ASSERT_TRUE(Ok(Op::Cmd, {proto::kWriteRegister, proto::kRegStack, 5, 0xFF, 0xFF, 0, 0, 0}));
    ASSERT_TRUE(Ok(Op::Cmd, {proto::kReadRegister, proto::kRegStack, 5}));
    EXPECT_EQ(Ack(4), (Bytes{0x1F, 0, 0, 0}));
}

TEST_F(DebugUnit, CoreThatNeverBecomesReady) {
    Start("board=1 core-ready-after=-1");
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(Ok(Op::Cmd, {proto::kReadRegister, proto::kRegCore, 11}));
        EXPECT_EQ(Ack(4)[0] & proto::kCoreReady, 0) << i;
    }
    sim::AdapterConfig c;
    std::vector<std::string> errors;
    sim::ApplyAdapterKeys(c, sim::common::SplitKeys("core-ready-after=x"), errors);
    EXPECT_EQ(errors.size(), 1u);
}

} // namespace
