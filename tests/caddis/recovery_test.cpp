// What is left behind by processes that die or unload: a dead holder of the lock
// blocks nobody, an unloading process never waits without end, and the shared
// state starts afresh once every process has gone.
#include "CaddisFixture.h"

namespace caddistest {
namespace {

class Recovery : public CaddisTest {
protected:
    void SetUp() override {
        CaddisTest::SetUp();
        // Each recovery test starts with the adapter already started.
        StartAdapter();
    }
};

// B dies holding the lock it took; A must still get it within 1000 ms and find B's entry gone from
// the owner table.
TEST_F(Recovery, AHolderKilledWithTheLockBlocksNobody) {
    auto a = Peer(), b = Peer();
    ASSERT_EQ(a->Ask(kOpen).substr(0, 2), "1 ");
    ASSERT_EQ(b->Ask(kOpen).substr(0, 2), "1 ");
    ASSERT_EQ(a->Ask("read 0 1"), "1 FF");
    ASSERT_EQ(b->Ask("lock"), "1");
    // Taken before the kill, for the failure message.
    const auto bPid = static_cast<DWORD>(b->Pid());
    b->Kill(SIGKILL);
    EXPECT_EQ(a->Ask("lock 1000"), "1");
    EXPECT_EQ(Owners(), std::vector<DWORD>{static_cast<DWORD>(a->Pid())}) << "the dead holder " << bPid;
    TakeTrace();
    EXPECT_EQ(a->Ask("read 0 1"), "1 FF");
    // The frame text must appear in the trace again, showing the read went back to the adapter.
    EXPECT_NE(TakeTrace().find("BC 00 00 00 04"), std::string::npos) << "the cache is read again";
    EXPECT_EQ(a->Ask("unlock"), "1");
    EXPECT_EQ(a->Ask("lock 0"), "1") << "the recovered lock works as before";
    EXPECT_EQ(a->Ask("unlock"), "1");
}

// B's unload wait is cut to 100 ms through its environment, so its unload ends while A holds the
// lock.
TEST_F(Recovery, UnloadingWhileAnotherHoldsTheLockStillEnds) {
    auto a = Peer(), b = Peer({{"CADDIS_UNLOAD_WAIT_MS", "100"}});
    ASSERT_EQ(b->Ask(kOpen).substr(0, 2), "1 ");
    ASSERT_EQ(a->Ask("lock"), "1");
    EXPECT_EQ(b->Ask("unload"), "1");
    b->Write("quit");
    EXPECT_EQ(b->Wait(), 0);
    EXPECT_EQ(Opens(), 0) << "B's handle went with it";
    const auto aPid = static_cast<DWORD>(a->Pid());
    // A's later open finds B gone and prunes the entry, leaving A alone.
    EXPECT_EQ(Owners().size(), 1u) << "B's entry stays until someone finds B gone";
    EXPECT_EQ(a->Ask("unlock"), "1");
    EXPECT_EQ(a->Ask(kOpen).substr(0, 2), "1 ");
    EXPECT_EQ(Owners(), std::vector<DWORD>{aPid});
}

// A normal exit and an explicit dlclose must each remove their process's open and owner entry.
TEST_F(Recovery, ProcessEndClosesItsHold) {
    auto a = Peer(), b = Peer();
    ASSERT_EQ(a->Ask(kOpen).substr(0, 2), "1 ");
    ASSERT_EQ(b->Ask(kOpen).substr(0, 2), "1 ");
    b->Write("quit");
    EXPECT_EQ(b->Wait(), 0);
    EXPECT_EQ(Owners(), std::vector<DWORD>{static_cast<DWORD>(a->Pid())});
    EXPECT_EQ(Opens(), 1);
    // The same for a library opened with dlopen and closed again.
    auto c = Peer({}, "dlopen");
    ASSERT_EQ(c->Ask(kOpen).substr(0, 2), "1 ");
    EXPECT_EQ(c->Ask("unload"), "1");
    EXPECT_EQ(Opens(), 1);
    EXPECT_EQ(Owners().size(), 1u);
}

// Plain children with no library loaded; the reply fields are port type, mode and owner count, and
// the owner count stays 0 throughout.
TEST_F(CaddisTest, SharedFieldsLiveAsLongAsAProcessHasThem) {
    auto a = std::make_unique<Child>(std::vector<std::string>{QUILLON_CADDIS_PEER});
    auto b = std::make_unique<Child>(std::vector<std::string>{QUILLON_CADDIS_PEER});
    EXPECT_EQ(a->Ask("section-get"), "0 QZ19B0 0");
    EXPECT_EQ(a->Ask("section-set 5 Emulation"), "1");
    EXPECT_EQ(b->Ask("section-get"), "5 Emulation 0");
    EXPECT_EQ(b->Ask("section-set 4 QZ20A1"), "1");
    EXPECT_EQ(a->Ask("section-get"), "4 QZ20A1 0") << "the last writer wins";
    a->Kill(SIGKILL);
    a->Wait();
    EXPECT_EQ(b->Wait(), 0);
    auto c = std::make_unique<Child>(std::vector<std::string>{QUILLON_CADDIS_PEER});
    // Once every process has ended, a new mapping starts again from port 0 and mode QZ19B0.
    EXPECT_EQ(c->Ask("section-get"), "0 QZ19B0 0") << "zero at first load";
}

} // namespace
} // namespace caddistest
