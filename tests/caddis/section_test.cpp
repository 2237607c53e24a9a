// The shared section on its own: joining and starting afresh, the owner table's
// rules, and a lock whose holder died.
#include "CaddisFixture.h"
#include "caddis/ProcessIdentity.h"
#include "tests/support/child_process.h"

#include <sys/wait.h>

namespace caddistest {
namespace {

using caddis::LockResult;
using caddis::NamedMutex;
using caddis::SharedSection;

class Section : public CaddisTest {
protected:
    // Reports the error text on failure and returns the pointer, which may be null.
    std::unique_ptr<SharedSection> OpenSection() {
        std::string error;
        auto s = SharedSection::Open(error);
        EXPECT_TRUE(s) << error;
        return s;
    }
};

TEST_F(Section, ASecondMappingJoinsTheFirst) {
    auto first = OpenSection();
    first->SetPortType(3);
    auto second = OpenSection();
    EXPECT_EQ(second->PortType(), 3);
    EXPECT_EQ(second->ExecMode(), "QZ19B0");
    second->SetExecMode(std::string(300, 'x'));
    // 300 characters are stored as 255, leaving room for the terminating zero.
    EXPECT_EQ(first->ExecMode(), std::string(255, 'x')) << "the text keeps its terminating zero";
}

TEST_F(Section, AnotherBuildsSectionIsRefusedWhileInUse) {
    auto first = OpenSection();
    // A layout value other than this build's makes later opens refuse while the section is mapped.
    first->Data().header.layout = caddis::kSectionLayout + 1;
    std::string error;
    EXPECT_FALSE(SharedSection::Open(error));
    EXPECT_FALSE(error.empty());
    first.reset();
    // Once no mapping remains the section is created again with this build's layout.
    EXPECT_TRUE(SharedSection::Open(error)) << "nobody holds it: it starts afresh";
}

TEST_F(Section, OwnerTableMatchesProcessAndHandle) {
    auto s = OpenSection();
    // The owner table is changed only while the ShareMemory lock is held.
    ASSERT_EQ(s->Lock(NamedMutex::ShareMemory, 0), LockResult::Obtained);
    const pid_t me = ::getpid();
    // A child that has ended stands for a process that died holding the adapter.
    quillon_test::ChildProcess gone = quillon_test::ChildProcess::Run([] { return 0; });
    ASSERT_GT(gone.Pid(), 0);
    // The child's pid is added before it is reaped, so its entry stands for a dead owner.
    ASSERT_TRUE(s->AddOwner(0x1000, gone.Pid()));
    ASSERT_TRUE(gone.Wait(std::chrono::seconds(30)));
    ASSERT_TRUE(s->AddOwner(0x1000, me));
    // An entry is removed only when both the handle and the pid match.
    EXPECT_FALSE(s->RemoveOwner(0x1001, me)) << "another handle of this process";
    s->Data().adapterVid = 0x3A51;
    EXPECT_EQ(s->PruneDeadOwners(), 1);
    ASSERT_EQ(s->Data().ownerCount, 1);
    EXPECT_EQ(s->Data().owners[0].pid, static_cast<DWORD>(me));
    // PruneDeadOwners drops only the dead child's entry; the ids stay because an owner remains.
    EXPECT_EQ(s->Data().adapterVid, 0x3A51) << "ids stay while someone holds the adapter";
    EXPECT_TRUE(s->RemoveOwner(0x1000, me));
    s->ClearIdsWhenUnowned();
    // With the last owner removed, the ids are cleared.
    EXPECT_EQ(s->Data().adapterVid, 0);
    for (int i = 0; i < caddis::kMaxOwners; ++i)
        EXPECT_TRUE(s->AddOwner(static_cast<DWORD>(i), me));
    // The table holds kMaxOwners entries; one more is refused.
    EXPECT_FALSE(s->AddOwner(99, me)) << "19 entries at most";
    EXPECT_TRUE(s->Unlock(NamedMutex::ShareMemory));
}

// A child takes the lock and ends without giving it back; the parent's next Lock reports
// Recovered, after which the lock behaves normally.
TEST_F(Section, ALockWhoseHolderDiedIsRecovered) {
    auto s = OpenSection();
    quillon_test::ChildProcess child = quillon_test::ChildProcess::Run([] {
        std::string error;
        auto mine = SharedSection::Open(error);
        // It ends holding the lock: no destructor runs to give it back.
        ::_exit(mine && mine->Lock(NamedMutex::ShareMemory, 0) == LockResult::Obtained ? 0 : 1);
        return 1;
    });
    const auto end = child.Wait(std::chrono::seconds(30));
    ASSERT_TRUE(end.has_value()) << "the holder never ended";
    ASSERT_TRUE(end->ExitedWith(0)) << end->Describe();
    EXPECT_EQ(s->Lock(NamedMutex::ShareMemory, 1000), LockResult::Recovered);
    EXPECT_TRUE(s->Unlock(NamedMutex::ShareMemory));
    EXPECT_EQ(s->Lock(NamedMutex::ShareMemory, 0), LockResult::Obtained);
    EXPECT_TRUE(s->Unlock(NamedMutex::ShareMemory));
    EXPECT_EQ(s->Lock(NamedMutex::OpenDevice, 0), LockResult::Obtained);
    // OpenDevice is not recursive: the holder's own second attempt with no wait fails.
    EXPECT_EQ(s->Lock(NamedMutex::OpenDevice, 0), LockResult::Failed) << "not recursive";
    EXPECT_TRUE(s->Unlock(NamedMutex::OpenDevice));
}

// ProcessAlive checks the start time as well as the id, so the same pid with a different start
// time counts as another process, and pid 0 is never alive.
TEST(ProcessIdentity, AReusedIdIsNotTheSameProcess) {
    const auto start = caddis::ProcessStartTime(::getpid());
    EXPECT_NE(start, 0u);
    EXPECT_TRUE(caddis::ProcessAlive(::getpid(), start));
    EXPECT_FALSE(caddis::ProcessAlive(::getpid(), start + 1));
    EXPECT_FALSE(caddis::ProcessAlive(0, 0));
}

} // namespace
} // namespace caddistest
