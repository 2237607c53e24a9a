// Several processes hold the one Fennick adapter, each through its own open, and
// take turns with it under the shared lock.
#include "CaddisFixture.h"

namespace caddistest {
namespace {

// Runs the base fixture's set-up first, then starts the adapter, so every Sharing test begins with
// it available.
class Sharing : public CaddisTest {
protected:
    void SetUp() override {
        CaddisTest::SetUp();
        StartAdapter();
    }
};

TEST_F(Sharing, HoldersOfOneAdapterAgreeOnItsIds) {
    auto a = Peer(), b = Peer(), c = Peer();
    // A reply beginning "1 " marks a successful open and "0 " a refused one.
    EXPECT_EQ(a->Ask(kOpen).substr(0, 2), "1 ");
    EXPECT_EQ(Opens(), 1);
    const std::string bHandle = b->Ask(kOpen);
    EXPECT_EQ(bHandle.substr(0, 2), "1 ");
    EXPECT_EQ(Opens(), 2) << "B opens the adapter itself";
    EXPECT_EQ(Owners(), (std::vector<DWORD>{static_cast<DWORD>(a->Pid()), static_cast<DWORD>(b->Pid())}));
    EXPECT_EQ(b->Ask(kOpen), bHandle) << "a second open gives the same handle";
    EXPECT_EQ(Owners().size(), 2u);
    EXPECT_EQ(Opens(), 2);
    // An open naming a different product id is refused and opens nothing new.
    EXPECT_EQ(c->Ask("open 0x3A51 0x800D").substr(0, 2), "0 ");
    EXPECT_EQ(Opens(), 2);
    EXPECT_EQ(b->Ask("vidpid"), "3A51 800C");
    EXPECT_NE(a->Ask("close"), "0");
    // C never opened, yet it still sees the ids while B holds the adapter.
    EXPECT_EQ(c->Ask("vidpid"), "3A51 800C");
    EXPECT_NE(b->Ask("close"), "0");
    for (auto* p : {a.get(), b.get(), c.get()})
        EXPECT_EQ(p->Ask("vidpid"), "0000 0000");
    EXPECT_EQ(Opens(), 0);
    // With every holder gone, a further close has nothing to act on and answers 0.
    EXPECT_EQ(a->Ask("close"), "0") << "nothing left to close";
}

TEST_F(Sharing, TheLockKeepsOtherProcessesOut) {
    auto a = Peer(), b = Peer();
    ASSERT_EQ(b->Ask("lock"), "1");
    // Ids 0, 0 are rejected at once, without waiting for B's lock.
    EXPECT_EQ(a->Ask("open-null 0 0"), "0") << "ids 0, 0 fail before the lock is asked for";
    EXPECT_EQ(a->Ask("lock 200"), "0");
    // The lock counts: two takes by B need two unlocks before A can take it.
    EXPECT_EQ(b->Ask("lock 0"), "1") << "nested in the same thread";
    EXPECT_EQ(b->Ask("unlock"), "1");
    EXPECT_EQ(a->Ask("lock 200"), "0") << "one lock is still held";
    EXPECT_EQ(a->Ask("unlock"), "0") << "not A's to release";
    EXPECT_EQ(b->Ask("unlock"), "1");
    EXPECT_EQ(a->Ask("lock 200"), "1");
    // The 200 ms wait runs out while A holds the lock, and Opens staying 0 shows nothing was
    // opened.
    EXPECT_EQ(b->Ask("open 0x3A51 0x800C 200").substr(0, 2), "0 ") << "the open waits for the lock A holds";
    EXPECT_EQ(Opens(), 0);
    EXPECT_EQ(a->Ask("unlock"), "1");
}

TEST_F(Sharing, ACloseThatCannotTakeTheLockChangesNothing) {
    auto a = Peer(), b = Peer(), late = Peer();
    const std::string handle = b->Ask(kOpen);
    ASSERT_EQ(handle.substr(0, 2), "1 ");
    // More refused closes than the table has rows: none may cost an entry.
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(a->Ask("lock"), "1");
        // The close waits 20 ms for the lock that A holds and fails; the loop runs 20 times, more
        // than the 19 holders NineteenHoldersAtMost allows.
        ASSERT_EQ(b->Ask("close 20"), "0") << i;
        ASSERT_EQ(a->Ask("unlock"), "1");
        ASSERT_EQ(b->Ask(kOpen), handle) << "the hold is the one it had, " << i;
        ASSERT_EQ(Owners(), std::vector<DWORD>{static_cast<DWORD>(b->Pid())}) << i;
    }
    EXPECT_EQ(b->Ask("write 0 A5"), "1") << "its handle still reaches the adapter";
    // A new holder still fits, so the refused closes left no stale rows behind.
    EXPECT_EQ(late->Ask(kOpen).substr(0, 2), "1 ");
    EXPECT_EQ(b->Ask("close"), "1");
    EXPECT_EQ(late->Ask("close"), "1");
    EXPECT_EQ(Opens(), 0);
    EXPECT_EQ(b->Ask("vidpid"), "0000 0000");
}

TEST_F(Sharing, DataAreaGoesThroughTheCache) {
    auto a = Peer();
    ASSERT_EQ(a->Ask(kOpen).substr(0, 2), "1 ");
    TakeTrace();
    const std::string d = "000102030405060708090A0B0C0D0E0F10111213141516";
    // 46 hex characters are 23 bytes, the size the WRITE line in the trace shows.
    ASSERT_EQ(d.size(), 46u);
    EXPECT_EQ(a->Ask("write 1000 " + d), "1");
    const std::string trace = TakeTrace();
    const auto write = trace.find("CMD ok > [8] 3D E8 03 17 00 00 00 00");
    const auto data = trace.find("WRITE ok > [23] 00 01 02");
    const auto reload = trace.find("CMD ok > [8] BC 00 00 00 04 00 00 00");
    const auto read = trace.find("READ ok < [1024]");
    ASSERT_NE(write, std::string::npos) << trace;
    // The write command, its 23 data bytes, the reload command and the 1024-byte read must appear
    // in that order.
    EXPECT_TRUE(write < data && data < reload && reload < read && read != std::string::npos) << trace;

    EXPECT_EQ(a->Ask("read 1000 23"), "1 " + d);
    // Offset 1000 with 23 bytes is the furthest reach; 24 would touch byte 1023, so both the read
    // and the write are refused.
    EXPECT_EQ(a->Ask("read 1000 24"), "0 ");
    EXPECT_EQ(a->Ask("write-len 1000 24"), "0");
    EXPECT_EQ(a->Ask("read 1000 0"), "1 ");
    // None of these four calls may send a command: each is answered from the cache or refused.
    EXPECT_EQ(TakeTrace().find("CMD"), std::string::npos)
        << "all served from the cache, byte 1023 never reached";

    // A failed write command leaves the cache as it was.
    Simctl("fault kind=usb-fail call=cmd cmd=0x3D");
    EXPECT_EQ(a->Ask("write 0 AABB"), "0");
    EXPECT_EQ(a->Ask("read 1000 23"), "1 " + d);
    // After the failed write the cache is not reloaded.
    EXPECT_EQ(TakeTrace().find("BC 00"), std::string::npos);
}

TEST_F(Sharing, AnInvalidCacheIsReloadedEvenForAnEmptyRead) {
    auto a = Peer(), b = Peer();
    ASSERT_EQ(a->Ask(kOpen).substr(0, 2), "1 ");
    TakeTrace();
    // Even a zero-length read reloads the cache once after an open.
    EXPECT_EQ(a->Ask("read 5 0"), "1 ");
    EXPECT_NE(TakeTrace().find("BC 00 00 00 04"), std::string::npos);
    // Another process reads from the cache A filled, with no handle of its own.
    EXPECT_EQ(b->Ask("read 0 2"), "1 FFFF");
    EXPECT_EQ(TakeTrace().find("CMD"), std::string::npos);
    // A failed reload fails the read.
    Simctl("fault kind=usb-fail call=read count=2");
    EXPECT_EQ(a->Ask("write 0 0102"), "0");
    EXPECT_EQ(a->Ask("read 0 2"), "0 ");
    // The third reload works and shows 0102, so the write had reached the adapter.
    EXPECT_EQ(a->Ask("read 0 2"), "1 0102") << "the next read fills the cache again";
}

TEST_F(Sharing, EqualHandleValuesInTwoProcessesStayApart) {
    auto a = Peer(), b = Peer();
    const std::string ha = a->Ask(kOpen), hb = b->Ask(kOpen);
    ASSERT_EQ(ha.substr(0, 2), "1 ");
    // Both processes get the same handle value, so the table must tell holders apart by process,
    // not by handle.
    ASSERT_EQ(ha, hb) << "the transport numbers handles alike in every process";
    EXPECT_EQ(b->Ask("close"), "1");
    EXPECT_EQ(Owners(), std::vector<DWORD>{static_cast<DWORD>(a->Pid())});
    // B's close took only B's row; A's identical handle still writes, reads and reports the ids.
    EXPECT_EQ(a->Ask("write 10 C0FFEE"), "1");
    EXPECT_EQ(a->Ask("read 10 3"), "1 C0FFEE");
    EXPECT_EQ(a->Ask("vidpid"), "3A51 800C");
}

TEST_F(Sharing, AFreshOpenReadsTheAdapterAgain) {
    auto a = Peer();
    ASSERT_EQ(a->Ask(kOpen).substr(0, 2), "1 ");
    EXPECT_EQ(a->Ask("read 0 4"), "1 FFFFFFFF");
    EXPECT_EQ(a->Ask("close"), "1");
    // The adapter's data changes while no one holds it.
    EXPECT_EQ(Simctl("data adapter=1 offset=0 hex=12345678"), "ok\n");
    EXPECT_EQ(Simctl("data adapter=1 offset=0 length=4"), "12 34 56 78\n");
    ASSERT_EQ(a->Ask(kOpen).substr(0, 2), "1 ");
    // The new open reloads from the adapter instead of keeping the old cache.
    EXPECT_EQ(a->Ask("read 0 4"), "1 12345678");
}

TEST_F(Sharing, NineteenHoldersAtMost) {
    std::vector<std::unique_ptr<Child>> holders;
    for (int i = 0; i < 19; ++i) {
        holders.push_back(Peer());
        ASSERT_EQ(holders.back()->Ask(kOpen).substr(0, 2), "1 ") << i;
    }
    auto late = Peer();
    // The 20th open is refused, and Opens staying 19 shows its open was undone.
    EXPECT_EQ(late->Ask(kOpen).substr(0, 2), "0 ");
    EXPECT_EQ(Opens(), 19) << "the 20th open is closed again";
    EXPECT_EQ(Owners().size(), 19u);
    // A holder that ends without closing is dropped before the next open.
    holders[4]->Write("exit-now");
    EXPECT_EQ(holders[4]->Wait(), 0);
    EXPECT_EQ(late->Ask(kOpen).substr(0, 2), "1 ");
    EXPECT_EQ(Owners().size(), 19u);
    EXPECT_EQ(Opens(), 19);
}

TEST_F(CaddisTest, WriterAndAdapterOnOneSimulatedBus) {
    const std::string writer = StartSim("writer-sim");
    const std::string adapter = StartSim("fennick-sim");
    Link("libpranvel.so", "libpranvel.so");
    // PINDLE_SIM names both simulators, writer first, then adapter, separated by a colon.
    auto peer = Peer({{"PINDLE_SIM", writer + ":" + adapter}});
    EXPECT_EQ(peer->Ask("pranvel-connect"), "98");
    EXPECT_EQ(peer->Ask(kOpen).substr(0, 2), "1 ");
    EXPECT_EQ(peer->Ask("write 0 55AA"), "1");
    EXPECT_EQ(peer->Ask("read 0 2"), "1 55AA");
}

TEST_F(CaddisTest, NoAdapterPluggedIn) {
    // No PINDLE_SIM: the real bus, where no adapter answers in a test machine.
    auto a = Peer({{"PINDLE_TIMEOUT_MS", "500"}});
    EXPECT_EQ(a->Ask(kOpen).substr(0, 2), "0 ");
    EXPECT_EQ(a->Ask("read 0 4"), "0 ");
    EXPECT_EQ(a->Ask("close"), "0");
    EXPECT_EQ(a->Ask("vidpid"), "0000 0000");
}

} // namespace
} // namespace caddistest
