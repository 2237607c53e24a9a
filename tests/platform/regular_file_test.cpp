/*
 * Checks that a stream opened by OpenRegularStream in a write mode ("w" or "wb") holds only what
 * was just written. Each case starts from longer content, empty content or no file at all.
 */
#include "platform/regular_file.h"

#include "isolated_env.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

class RegularFileTest : public quillon_test::IsolatedEnv {
protected:
    // Creates the regular subfolder under the isolated root before each test.
    void SetUp() override {
        IsolatedEnv::SetUp();
        fs::create_directories(Dir());
    }
    fs::path Dir() const { return Root() / "regular"; }
    // Reads the whole file in binary mode, so no line-end translation changes the text compared.
    static std::string Content(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static void Put(const fs::path& p, const std::string& text) {
        std::ofstream(p, std::ios::binary) << text;
    }
};

// Writing replaces what the file held, whatever it held before: longer content,
// none, or no file at all.
TEST_F(RegularFileTest, WritingReplacesTheWholeContent) {
    struct Case {
        const char* name;
        const char* mode;
        std::optional<std::string> before;
    };
    const Case cases[] = {
        {"longer", "wb", std::string(5000, 'x')},
        {"longer_text", "w", std::string("old content that is longer")},
        {"empty", "wb", std::string()},
        {"missing", "wb", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = Dir() / c.name;
        if (c.before)
            Put(file, *c.before);
        // A null result with errno set is reported through strerror by the assertion.
        std::FILE* out = platform::OpenRegularStream(file.c_str(), c.mode);
        ASSERT_NE(out, nullptr) << std::strerror(errno);
        std::fputs("new", out);
        ASSERT_EQ(std::fclose(out), 0);
        // "new" alone means the 5000 or 26 earlier bytes were truncated, not overwritten in part.
        EXPECT_EQ(Content(file), "new");
    }
}

} // namespace
