/*
 * Builds a file's expected writer contents. MakeGolden downloads the file through the console into
 * the reference simulator, then GoldenOf reads the simulator's layout and the stores that name the
 * file, and checks that each area the file fills starts with the file's bytes. falseSuccess is set
 * only when the download was taken but the stores do not carry the file.
 */
#include "tests/campaign/Golden.h"

#include "tests/campaign/Console.h"

namespace campaign {

std::variant<Expectation, GoldenFailure> MakeGolden(Sim& reference, const Job& job,
                                                    const ProgrammingFile& file) {
    const ConsoleRun run = RunDolvar(reference, DownloadArgs(job, file.path));
    if (run.result.status != 0)
        return GoldenFailure{false,
                             "a clean download of the file failed: " + run.result.out + run.result.err};
    return GoldenOf(reference, file);
}

std::variant<Expectation, GoldenFailure> GoldenOf(Sim& reference, const ProgrammingFile& file) {
    const std::string state = reference.State();
    const auto layout = ParseLayout(state);
    if (!layout)
        return GoldenFailure{false, "the simulator did not read the downloaded description:\n" + state};
    Stores kinds;
    // All 256 kinds are tried; a kind is read only when it names the file and the state lists a
    // length for it.
    for (int kind = 0; kind < 0x100; ++kind)
        if (SaysWhichFile(kind) && StateNumber(state, "store kind=" + std::to_string(kind) + " ", "length"))
            kinds[kind];
    Expectation golden{ReadStores(reference, kinds), *layout};
    for (const auto& [area, bytes] : file.areas) {
        const Region prefix{area, 0, static_cast<DWORD>(bytes.size())};
        if (auto broken =
                CompareRegion(area, golden.Area(area), bytes, prefix, "a clean download carries the file"))
            return GoldenFailure{true, broken->promise + ": " + broken->detail};
    }
    return golden;
}

} // namespace campaign
