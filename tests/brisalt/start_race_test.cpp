// Another process's start looked at while that process ends it. The looker opens the
// start, then takes its lock; a process that ends its start in between has removed
// and unlocked it, and the looker finds a start it can lock. That start ended whole:
// counting it as dead would refuse every writer until the next seal.
//
// The window between the open and the lock is a few instructions wide, so this
// program takes `flock` for itself and runs the other process's end inside it.

#include "writer/brisalt/core/ImageMark.h"

#include "tests/support/file_test.h"
#include "tests/support/named_case.h"

#include <dlfcn.h>
#include <sys/file.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace {

std::function<void()> g_beforeNextLock;

} // namespace

extern "C" int flock(int fd, int operation) {
    using Flock = int (*)(int, int);
    static const auto real = reinterpret_cast<Flock>(::dlsym(RTLD_NEXT, "flock"));
    if (g_beforeNextLock)
        std::exchange(g_beforeNextLock, nullptr)();
    return real(fd, operation);
}

namespace {

using brisalt::ImageMark;
using quillon_test::PrintTo;

// What the other process does with its start.
enum class Owner {
    EndsFirst,     // before the looker looks
    EndsInBetween, // between the looker's open and its lock
    DiesStarting,  // its start stays, unlocked, as a killed process leaves it
    Holds,
};

struct StartCase {
    const char* name;
    Owner owner;
    bool inDoubt;
};

class StartRaceTest : public quillon_test::FileTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartRaceTest, LookerTellsAnEndedStartFromADeadOne) {
    const StartCase& c = GetParam();
    auto owner = std::make_unique<ImageMark>(m_dir);
    ASSERT_EQ(owner->BeginStart(), "");
    switch (c.owner) {
    case Owner::EndsFirst:
        ASSERT_EQ(owner->EndStart(), "");
        break;
    case Owner::EndsInBetween:
        g_beforeNextLock = [&] { ASSERT_EQ(owner->EndStart(), ""); };
        break;
    case Owner::DiesStarting:
        owner.reset();
        break;
    case Owner::Holds:
        break;
    }

    const ImageMark looker(m_dir);
    EXPECT_EQ(looker.StartInDoubt(std::chrono::milliseconds(0), [] {}), c.inDoubt);
    EXPECT_EQ(g_beforeNextLock, nullptr) << "the looker never locked the start";
    g_beforeNextLock = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Starts, StartRaceTest,
                         ::testing::Values(StartCase{"EndedWhileLookedAt", Owner::EndsInBetween, false},
                                           StartCase{"EndedBefore", Owner::EndsFirst, false},
                                           StartCase{"DiedStarting", Owner::DiesStarting, true},
                                           StartCase{"StillHeld", Owner::Holds, true}),
                         quillon_test::kByName);

} // namespace
