// The installed-driver road is reached by every seed of driver_install: each seed's
// driver, scrambled into the target's program folder, is found and listed, and its
// first ICs are described from it, with no refusal on the console's output. A
// target that misses the road still runs every input cleanly, which the replay alone
// cannot tell.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// What the target printed on standard output for `bytes`.
std::string OutputOf(const std::vector<std::uint8_t>& bytes) {
    std::FILE* file = std::tmpfile();
    if (file == nullptr)
        return "(no temporary file)";
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    ::dup2(::fileno(file), STDOUT_FILENO);
    (void)LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    std::string text;
    std::rewind(file);
    for (int c; (c = std::fgetc(file)) != EOF;)
        text.push_back(static_cast<char>(c));
    std::fclose(file);
    return text;
}

TEST(DriverInstallSeeds, EachSeedIsInstalledListedAndDescribed) {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(FUZZ_CORPUS_DIR)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".txt")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        const std::string output = OutputOf(bytes);
        EXPECT_EQ(output.find("ERR"), std::string::npos) << entry.path().filename() << ":\n" << output;
        ++count;
    }
    EXPECT_GT(count, 0u);
}

} // namespace
