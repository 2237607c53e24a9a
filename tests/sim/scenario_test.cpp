// Scenario files build the bus that a test or the demo asks for.
#include "sim/writer/daemon/Scenario.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

// Writes the text to a temporary file named from the given name, the process id and ".ini", so
// that test processes running side by side do not share a file. The stream is a temporary, so it
// is flushed and closed before the path is returned. Calls that reuse a name within one process
// overwrite the same file.
std::filesystem::path WriteFile(const std::string& name, const std::string& text) {
    auto path = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()) + ".ini");
    std::ofstream(path) << text;
    return path;
}

// The scenario mixes one key per line (Writer1, Writer3) with several space-separated keys on one
// line (Writer2, Fault1), so both forms must parse. The pid is hex and the id is four dotted
// bytes.
TEST(Scenario, WritersFaultsAndPacing) {
    const auto file = WriteFile("scenario", "[Bus]\npace=1\n"
                                            "[Writer1]\npid=0x8009\nid=1.2.3.4\nbusy=3\n"
                                            "[Writer2]\npid=0x8009 id=12.0.7.255 fw=0x0130\n"
                                            "[Writer3]\npid=0x8007\n"
                                            "[Fault1]\nwriter=2 kind=usb-fail call=write at=3 count=1\n");
    sim::WriterBus bus;
    sim::BusPacing pacing;
    std::vector<std::string> errors;
    // The first reason is shown only when there is one, because front() on an empty vector is
    // undefined.
    ASSERT_TRUE(sim::LoadScenario(file, bus, pacing, errors)) << (errors.empty() ? "" : errors.front());
    EXPECT_TRUE(pacing.reportPerMs);
    ASSERT_EQ(bus.WriterCount(), 3);
    EXPECT_EQ(bus.Writer(1)->Config().busy, 3);
    EXPECT_EQ(bus.Writer(2)->Config().id, (std::array<BYTE, 4>{12, 0, 7, 255}));
    EXPECT_EQ(bus.Writer(2)->Config().fw, 0x0130);
    EXPECT_EQ(bus.Writer(3)->Config().pid, 0x8007);
    // writer=2 attaches Fault1 to the second writer, and its at=3 is read back from there.
    ASSERT_EQ(bus.Writer(2)->Faults().size(), 1u);
    EXPECT_EQ(bus.Writer(2)->Faults()[0].at, 3);
    std::filesystem::remove(file);
}

TEST(Scenario, CopiesCountTheirIdsUp) {
    const auto file = WriteFile("copies", "[Writer1]\ncount=9\nid=1.0.0.1\n");
    sim::WriterBus bus;
    sim::BusPacing pacing;
    std::vector<std::string> errors;
    ASSERT_TRUE(sim::LoadScenario(file, bus, pacing, errors));
    ASSERT_EQ(bus.WriterCount(), 9);
    EXPECT_EQ(bus.Writer(9)->Config().id[3], 9);
    std::filesystem::remove(file);
}

TEST(Scenario, BadFilesAreRefusedWithReasons) {
    sim::BusPacing pacing;
    // Each text must be refused: a pid that is not a number, a fault section on its own, an
    // unknown section name, and a count of 99 where 9 was accepted.
    for (const std::string text : {"[Writer1]\npid=banana\n", "[Fault1]\nwriter=1 kind=busy\n",
                                   "[Nonsense]\nx=1\n", "[Writer1]\ncount=99\n"}) {
        const auto file = WriteFile("bad", text);
        // Each text gets a fresh bus and error list, so entries left by one text cannot satisfy
        // the checks for the next.
        sim::WriterBus bus;
        std::vector<std::string> errors;
        EXPECT_FALSE(sim::LoadScenario(file, bus, pacing, errors)) << text;
        EXPECT_FALSE(errors.empty()) << text;
        std::filesystem::remove(file);
    }
    sim::WriterBus bus;
    std::vector<std::string> errors;
    // A missing file is also refused; only the result is checked here.
    EXPECT_FALSE(sim::LoadScenario("/nonexistent/scenario.ini", bus, pacing, errors));
}

} // namespace
