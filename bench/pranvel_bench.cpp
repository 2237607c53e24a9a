// Where WriterSetting.ini lies, as every connect asks it: the host program's folder
// read afresh (as it was on every connect), against the lookup that reads it again
// only once the folder changed. The folder holds as many files as the shipped
// program folder does; argument 0: without the file (the usual case, where the
// whole folder is read), 1: with it under its own name.
#include "platform/paths.h"
#include "writer/pranvel/core/Link.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace {

constexpr int kFiles = 60;

// A private folder like a program folder, last changed a while ago.
class ProgramFolder {
public:
    explicit ProgramFolder(bool withSetting) {
        std::string templ = (std::filesystem::temp_directory_path() / "quillon-setting-XXXXXX").string();
        if (::mkdtemp(templ.data()) == nullptr)
            std::abort();
        m_root = templ;
        for (int i = 0; i < kFiles; ++i)
            std::ofstream(m_root / ("lib" + std::to_string(i) + ".so"));
        if (withSetting)
            std::ofstream(m_root / "WriterSetting.ini") << "[Setting]\ncount=0\n";
        const timespec past{::time(nullptr) - 60, 0};
        const timespec times[2] = {past, past};
        ::utimensat(AT_FDCWD, m_root.c_str(), times, 0);
    }
    ~ProgramFolder() {
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;
    const std::filesystem::path& Path() const { return m_root; }

private:
    std::filesystem::path m_root;
};

void BM_SettingFileFolderScan(benchmark::State& state) {
    const ProgramFolder folder(state.range(0) != 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::FindFileNoCase(folder.Path(), "WriterSetting.ini"));
}
BENCHMARK(BM_SettingFileFolderScan)->Arg(0)->Arg(1);

void BM_SettingFileLookup(benchmark::State& state) {
    const ProgramFolder folder(state.range(0) != 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(pranvel::Link::SettingFileIn(folder.Path()));
}
BENCHMARK(BM_SettingFileLookup)->Arg(0)->Arg(1);

} // namespace
