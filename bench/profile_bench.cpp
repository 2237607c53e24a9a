// Reading a large INI file key by key, the way driver files are read: every call
// goes through the public function, so the cost per key is a cache check and a
// look-up, never a parse.
#include "platform/profile.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

constexpr int kSections = 100;
constexpr int kKeysPerSection = 200; // 20,000 keys in all

class BigIni {
public:
    BigIni() {
        std::string templ = (std::filesystem::temp_directory_path() / "profile-bench-XXXXXX").string();
        if (::mkdtemp(templ.data()) == nullptr)
            std::abort();
        m_folder = templ;
        m_file = m_folder / "big.ini";
        std::ofstream out(m_file, std::ios::binary);
        for (int s = 0; s < kSections; ++s) {
            out << "; section " << s << "\r\n[Section" << s << "]\r\n";
            for (int k = 0; k < kKeysPerSection; ++k)
                out << "Key" << k << " = \"value " << s << '.' << k << "\"\r\n";
        }
    }
    ~BigIni() {
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }
    const std::filesystem::path& File() const { return m_file; }

private:
    std::filesystem::path m_folder;
    std::filesystem::path m_file;
};

const BigIni& TheFile() {
    static const BigIni file;
    return file;
}

// Every key of the file, one call each, with the 2000-byte buffer the callers use;
// with argument 1 inside one batch of reads (a stat for the first read only).
void BM_ReadEveryKey(benchmark::State& state) {
    const bool batched = state.range(0) != 0;
    const auto& file = TheFile().File();
    std::vector<std::string> sections, keys;
    for (int s = 0; s < kSections; ++s)
        sections.push_back("section" + std::to_string(s)); // another case than the file's
    for (int k = 0; k < kKeysPerSection; ++k)
        keys.push_back("KEY" + std::to_string(k));
    char buffer[2000];
    for (auto _ : state) {
        std::optional<platform::ProfileReadBatch> batch;
        if (batched)
            batch.emplace();
        for (const auto& section : sections)
            for (const auto& key : keys) {
                const DWORD n = GetPrivateProfileString(section, key, "", buffer, sizeof buffer, file);
                benchmark::DoNotOptimize(n);
            }
    }
    state.SetItemsProcessed(state.iterations() * kSections * kKeysPerSection);
}
BENCHMARK(BM_ReadEveryKey)->Arg(0)->Arg(1)->ArgName("batch")->Unit(benchmark::kMillisecond);

// The first read after a change: the whole file parsed once.
void BM_ParseOnce(benchmark::State& state) {
    const auto& file = TheFile().File();
    for (auto _ : state) {
        platform::FlushProfileCache();
        benchmark::DoNotOptimize(GetPrivateProfileInt("Section0", "Key0", 0, file));
    }
}
BENCHMARK(BM_ParseOnce)->Unit(benchmark::kMillisecond);

} // namespace
