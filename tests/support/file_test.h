// What the file-format tests share: a fresh folder per test, byte files written
// and read whole, reproducible random content, and a child process whose file
// writes fail once a file passes a size, to reach the failure paths of a writer.
#pragma once

#include "tests/support/child_process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace quillon_test {

using Bytes = std::vector<std::uint8_t>;

class FileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (std::filesystem::temp_directory_path() / "quillon-files-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        m_dir = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

    std::filesystem::path Path(std::string_view name) const { return m_dir / name; }
    std::size_t EntryCount() const {
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(m_dir), {}));
    }

    static void Write(const std::filesystem::path& p, const Bytes& bytes) {
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    static Bytes Read(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }

    std::filesystem::path m_dir;
};

inline Bytes RandomBytes(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    Bytes b(n);
    for (auto& x : b)
        x = static_cast<std::uint8_t>(gen());
    return b;
}

// Runs `body` in a child process whose files cannot grow past `limit` bytes, so
// that a write fails after its file was created; the body's result.
inline int WithFileSizeLimit(rlim_t limit, const std::function<int()>& body) {
    ChildProcess child = ChildProcess::Run([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit rl{limit, limit};
        return ::setrlimit(RLIMIT_FSIZE, &rl) == 0 ? body() : 100;
    });
    const auto end = child.Wait(std::chrono::seconds(60));
    return end ? end->Code() : -1;
}

} // namespace quillon_test
