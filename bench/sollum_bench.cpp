// Compiling a batch whose loops nest N deep: each closing line finds its block at
// once, so the compile grows with N, not with N squared (the complexity fit shows it).
#include "sollum/core/ScriptInterpreter.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Discards output, reports 1 for every command and never asks to abort, so only compilation is
// measured.
class QuietHost final : public sollum::IScriptHost {
public:
    void PrintLine(std::string_view) override {}
    std::uint32_t SendCommand(std::string_view) override { return 1; }
    std::uint32_t LastResult() const override { return 1; }
    void SetWaiting(bool) override {}
    void SetBatchRunning(bool) override {}
    bool ServeEventsAndCheckAbort() override { return false; }
};

// Depth 2, for example, writes DECL, two REPEAT 1 lines, the SET, then two NEXT lines. Each call
// makes its own temporary folder.
std::filesystem::path NestedBatch(int depth) {
    std::string templ = (std::filesystem::temp_directory_path() / "sollum-bench-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr)
        std::abort();
    const std::filesystem::path file = std::filesystem::path(templ) / "nested.txt";
    std::ofstream out(file, std::ios::binary);
    out << "DECL [n]\n";
    for (int i = 0; i < depth; ++i)
        out << "REPEAT 1\n";
    out << "SET [n] = [n] + 1\n";
    for (int i = 0; i < depth; ++i)
        out << "NEXT\n";
    return file;
}

void BM_CompileNestedLoops(benchmark::State& state) {
    const std::filesystem::path file = NestedBatch(static_cast<int>(state.range(0)));
    QuietHost host;
    sollum::CScriptInterpreter interpreter(host);
    for (auto _ : state) {
        if (!interpreter.Compile(file))
            state.SkipWithError("the batch did not compile");
        // Resets after every compile, so each iteration compiles from an empty interpreter.
        interpreter.Reset();
    }
    state.SetComplexityN(state.range(0));
    std::error_code ec;
    std::filesystem::remove_all(file.parent_path(), ec);
}
// Runs at depths 1024, 4096, 16384 and 65536. Complexity() with no argument lets the library
// choose the best-fitting curve.
BENCHMARK(BM_CompileNestedLoops)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Complexity();

} // namespace
