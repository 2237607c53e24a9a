// The bodies CMachine gives every machine, on a machine that only keeps its
// registers and records each slot it is called through: the host's view of
// break points, trace fields and the resource option block.
#include "NullMachine.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace {

// The registers are plain ints and the rsc block is a ten-byte array. Every write slot records
// "name=value" in writes, so a test sees exactly which CMachine helper wrote what, in order and
// how often.
class RecordingMachine : public NullMachine {
public:
    // 0x80 and 0xA0 are the core and trace pair that IsConnected accepts below, so a fresh machine
    // counts as connected.
    int coreType = 0x80, traceType = 0xA0;
    int brc = 0, brs = 0, control = 0, qset = 0, traceMode = 0;
    std::array<BYTE, 10> rsc{};
    std::vector<std::string> writes;

    int Read_core_type() override { return coreType; }
    int Read_trace_type() override { return traceType; }
    int Read_brc() override { return brc; }
    int Write_brc(int v) override { return Note("brc", brc = v); }
    int Read_brs() override { return brs; }
    int Write_brs(int v) override { return Note("brs", brs = v); }
    int Read_trace_control() override { return control; }
    int Write_trace_control(int v) override { return Note("control", control = v); }
    int Read_trace_q_set_flag() override { return qset; }
    int Write_trace_q_set_flag(int v) override { return Note("qset", qset = v); }
    int Read_trace_mode() override { return traceMode; }
    int Write_trace_mode(int v) override { return Note("mode", traceMode = v); }
    int Read_break_register(int i, BYTE* b) override { return Block(i, b); }
    int Write_break_register(int i, const BYTE*) override { return Note("break block", i); }
    int Read_trace_break_register(int i, BYTE* b) override { return Block(i, b); }
    int Write_trace_break_register(int i, const BYTE*) override { return Note("trace break block", i); }
    int Read_trace_qualify_register(int i, BYTE* b) override { return Block(i, b); }
    int Write_trace_qualify_register(int i, const BYTE*) override { return Note("qualify block", i); }
    int SetBreakPoint(int i, int enable, int mode, const BYTE*) override {
        return Note("set break", i * 100 + enable * 10 + mode);
    }
    // At most ten bytes move in either direction, but the count passed to Write_rsc_option is
    // still recorded as given.
    int Read_rsc_option(int count, BYTE* b) override {
        std::copy_n(rsc.begin(), std::min<int>(count, 10), b);
        return 1;
    }
    int Write_rsc_option(int count, const BYTE* d) override {
        std::copy_n(d, std::min<int>(count, 10), rsc.begin());
        return Note("rsc", count);
    }

private:
    int Note(const char* what, int v) {
        writes.push_back(std::string(what) + "=" + std::to_string(v));
        return 1;
    }
    // The first byte becomes 0xB0 plus the index, so a getter that passes its block through shows
    // which index it read, for example 0xB2 for 2.
    int Block(int i, BYTE* b) {
        if (b)
            b[0] = static_cast<BYTE>(0xB0 + i);
        return 1;
    }
};

struct ConnectCase {
    int core, trace, expected;
};

TEST(BaseSlots, IsConnectedWantsCoreAndTraceType) {
    for (const auto& c : {ConnectCase{0x80, 0xA0, 1}, ConnectCase{0x80, 0xA1, 0}, ConnectCase{0x81, 0xA0, 0},
                          ConnectCase{0, 0, 0}}) {
        RecordingMachine m;
        m.coreType = c.core;
        m.traceType = c.trace;
        EXPECT_EQ(m.IsConnected(), c.expected) << c.core << "/" << c.trace;
    }
}

struct ResourceCase {
    int value;
    int result;
    int byte9; // after the call, from 0xFF
    std::vector<std::string> writes;
};

TEST(BaseSlots, ResourceCountIsKeptInTheLowBitsOfByteNine) {
    // The count is stored in the low five bits of byte 9 as one less than itself, so 5 becomes
    // 0x04 and 16 becomes 0x0F, and bits 5 to 7 keep their 0xE0. 0, 17 and -3 are refused with 0
    // and no write, and an accepted count rewrites all ten bytes.
    const ResourceCase cases[] = {
        {5, 1, 0xE4, {"rsc=10"}}, {1, 1, 0xE0, {"rsc=10"}}, {16, 1, 0xEF, {"rsc=10"}},
        {0, 0, 0xFF, {}},         {17, 0, 0xFF, {}},        {-3, 0, 0xFF, {}},
    };
    for (const auto& c : cases) {
        RecordingMachine m;
        m.rsc[9] = 0xFF;
        EXPECT_EQ(m.WriteResourceCount(c.value), c.result) << c.value;
        EXPECT_EQ(m.rsc[9], c.byte9) << c.value;
        EXPECT_EQ(m.writes, c.writes) << c.value;
        if (c.result) {
            // ReadResourceCount adds the one back, so it returns the value that was written.
            EXPECT_EQ(m.ReadResourceCount(), c.value);
        }
    }
}

TEST(BaseSlots, ResourceWordIsBytesSevenAndEight) {
    RecordingMachine m;
    m.rsc[7] = 0x34;
    m.rsc[8] = 0x12;
    // Byte 7 is the low half of the word and byte 8 the high half.
    EXPECT_EQ(m.ReadResourceWord(), 0x1234);
}

// A call on a fresh machine whose registers start as given, and what it leaves.
struct FieldCase {
    const char* name;
    std::function<int(RecordingMachine&)> call;
    std::vector<std::string> writes;
    int brc = 0, brs = 0, control = 0, qset = 0, mode = 0; // after the call
    int brc0 = 0, brs0 = 0, control0 = 0, qset0 = 0, mode0 = 0;
};

TEST(BaseSlots, FieldHelpersChangeOnlyTheirOwnField) {
    BYTE data[10] = {};
    // Trace break i keeps its mode in control bits 2i and 2i+1, and qualifier i keeps its mode in
    // bits 4+2i and 5+2i, with its enable in qset bit i. Break 1 mode 2 turns 0xFFF4 into 0xFFF8,
    // and qualifier 3 mode 1 turns 0x0C00 into 0x0400.
    const FieldCase cases[] = {
        {"trace break 1 mode 2",
         [&](RecordingMachine& m) { return m.SetTraceBreak(1, 2, data); },
         {"control=65528", "trace break block=1"},
         0,
         0,
         0xFFF8,
         0,
         0,
         0,
         0,
         0xFFF4},
        {"trace break index 2 writes the word unchanged",
         [&](RecordingMachine& m) { return m.SetTraceBreak(2, 3, data); },
         {"control=4660", "trace break block=2"},
         0,
         0,
         0x1234,
         0,
         0,
         0,
         0,
         0x1234},
        {"qualifier 3 on, mode 1",
         [&](RecordingMachine& m) { return m.SetTraceQualify(3, 1, 1, data); },
         {"qset=9", "control=1024", "qualify block=3"},
         0,
         0,
         0x0400,
         0x09,
         0,
         0,
         0,
         0x0C00,
         0x01},
        {"qualifier 0 off keeps the others",
         [&](RecordingMachine& m) { return m.SetTraceQualify(0, 0, 0, data); },
         {"qset=62", "control=65487", "qualify block=0"},
         0,
         0,
         0xFFCF,
         0x3E,
         0,
         0,
         0,
         0xFFFF,
         0x3F},
        {"trace mode B",
         [&](RecordingMachine& m) { return m.SetTraceModeB(5); },
         {"mode=253"},
         0,
         0,
         0,
         0,
         0xFD,
         0,
         0,
         0,
         0,
         0xFF & ~0x02},
        {"trace mode A",
         [&](RecordingMachine& m) { return m.SetTraceModeA(6); },
         {"mode=39"},
         0,
         0,
         0,
         0,
         0x27,
         0,
         0,
         0,
         0,
         0x07},
    };
    for (const auto& c : cases) {
        RecordingMachine m;
        m.brc = c.brc0;
        m.brs = c.brs0;
        m.control = c.control0;
        m.qset = c.qset0;
        m.traceMode = c.mode0;
        // Mode B sits in bits 0 to 2 and mode A in bits 4 and 5. Setting B to 5 on 0xFD changes
        // nothing but is still written, and setting A to 6 on 0x07 leaves 0x20, the low two bits
        // of 6.
        c.call(m);
        EXPECT_EQ(m.writes, c.writes) << c.name;
        EXPECT_EQ(m.control, c.control) << c.name;
        EXPECT_EQ(m.qset, c.qset) << c.name;
        EXPECT_EQ(m.traceMode, c.mode) << c.name;
    }
}

TEST(BaseSlots, GettersReadTheirFieldsAndLeaveOutOfRangeIndexesUnwritten) {
    RecordingMachine m;
    // brc holds a two-bit mode per point and brs one enable bit per point, so point 2 reads mode
    // 0b10 from bits 4 and 5 and enable 0 from bit 2 of 0b1010.
    m.brc = 0b11'10'01'00;
    m.brs = 0b1010;
    BYTE block[10] = {};
    int enable = -1, mode = -1;
    EXPECT_EQ(m.GetBreakPoint(2, &enable, &mode, block), 1);
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(enable, 0);
    EXPECT_EQ(block[0], 0xB2);
    enable = mode = -1;
    // Index 4 is out of range, so the outputs keep -1 and no register is written.
    m.GetBreakPoint(4, &enable, &mode, block);
    EXPECT_EQ(enable, -1);
    EXPECT_EQ(mode, -1);
    EXPECT_TRUE(m.writes.empty());

    m.control = 0x0C0E; // trace break 1 mode 3; qualifier 4 mode 0, qualifier 3 mode 3
    m.qset = 0b001000;
    EXPECT_EQ(m.GetTraceBreak(1, &mode, block), 1);
    EXPECT_EQ(mode, 3);
    EXPECT_EQ(m.GetTraceQualify(3, &enable, &mode, block), 1);
    EXPECT_EQ(enable, 1);
    EXPECT_EQ(mode, 3);
    m.traceMode = 0x35;
    int a = 0, b = 0;
    // 0x35 gives mode A 3 from bits 4 and 5 and mode B 5 from bits 0 to 2. With flag 0, each call
    // returns the field and also stores it through the pointer.
    EXPECT_EQ(m.TraceModeA(&a, 0), 3);
    EXPECT_EQ(a, 3);
    EXPECT_EQ(m.TraceModeB(&b, 0), 5);
    EXPECT_EQ(b, 5);
}

TEST(BaseSlots, GetOrSetSlotsDispatchByTheirFlag) {
    RecordingMachine m;
    BYTE block[10] = {};
    int enable = 1, mode = 2;
    // Flag 1 sets through SetBreakPoint, which records 3*100 + 1*10 + 2 = 312. Flag 0 only reads,
    // so nothing is written and the block shows 0xB3.
    m.BreakPoint(3, &enable, &mode, block, 1);
    EXPECT_EQ(m.writes, std::vector<std::string>{"set break=312"});
    m.writes.clear();
    m.BreakPoint(3, &enable, &mode, block, 0);
    EXPECT_TRUE(m.writes.empty());
    EXPECT_EQ(block[0], 0xB3);
    enable = 1;
    mode = 1;
    // Setting break 0 to mode 1 from control 0 leaves 1, and enabling qualifier 5 sets qset bit 5,
    // which is 0x20.
    m.TraceBreak(0, &mode, block, 1);
    EXPECT_EQ(m.control, 1);
    m.TraceQualify(5, &enable, &mode, block, 1);
    EXPECT_EQ(m.qset, 0x20);
    int value = 3;
    m.TraceModeA(&value, 1);
    value = 6;
    // Setting A to 3 and then B to 6, starting from 0, gives 0x36, because each set leaves the
    // other field alone.
    m.TraceModeB(&value, 1);
    EXPECT_EQ(m.traceMode, 0x36);
}

} // namespace
