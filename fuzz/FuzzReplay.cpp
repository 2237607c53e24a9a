// Runs a fuzz target's entry point over every file of its corpus folder (the
// seeds and every input that once crashed it), so the normal test run, and the
// sanitizer run, keep each finding fixed. Each input runs in a process of its own
// that must end normally: a crash, a sanitizer's report or a leak found at its
// exit fails the case with the input's name, and the other inputs still run.
#include "tests/support/child_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// How the target's run over `bytes` ended, in a process of its own; the process
// ends through exit, so the leak checker looks at it.
quillon_test::ChildEnd RunAlone(const std::vector<std::uint8_t>& bytes) {
    quillon_test::ChildProcess child = quillon_test::ChildProcess::Run([&] {
        std::exit(LLVMFuzzerTestOneInput(bytes.empty() ? nullptr : bytes.data(), bytes.size()));
        return 1;
    });
    return child.Wait(std::chrono::seconds(60)).value_or(quillon_test::ChildEnd{});
}

TEST(FUZZ_SUITE, EveryCorpusFileRunsCleanly) {
    const std::filesystem::path folder = FUZZ_CORPUS_DIR;
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
        const quillon_test::ChildEnd end = RunAlone(bytes);
        EXPECT_TRUE(end.ExitedWith(0)) << entry.path().filename().string() << ": " << end.Describe();
        ++count;
    }
    EXPECT_GT(count, 0u);
    const quillon_test::ChildEnd empty = RunAlone({});
    EXPECT_TRUE(empty.ExitedWith(0)) << "no input: " << empty.Describe();
}

} // namespace
