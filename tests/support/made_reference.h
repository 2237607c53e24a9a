// A reference file (a shipped sample, a kept log) is compared with what the code
// under test makes now; the test never writes the reference. What it made is left
// under the build folder's made/, at the reference's place in the source tree, so
// that after a deliberate change `make references` copies it over the reference
// for a reviewer to read in the diff.
#pragma once

#include <filesystem>
#include <fstream>
#include <string_view>

#ifndef QUILLON_SOURCE_DIR
#error "a test that compares with a reference defines QUILLON_SOURCE_DIR"
#endif
#ifndef QUILLON_MADE_DIR
#error "a test that compares with a reference defines QUILLON_MADE_DIR"
#endif

namespace quillon_test {

// Where the made counterpart of `reference` (a path inside the source tree) goes.
inline std::filesystem::path MadePathFor(const std::filesystem::path& reference) {
    const std::filesystem::path path =
        std::filesystem::path(QUILLON_MADE_DIR) / std::filesystem::relative(reference, QUILLON_SOURCE_DIR);
    std::filesystem::create_directories(path.parent_path());
    return path;
}

inline void KeepMade(const std::filesystem::path& reference, std::string_view made) {
    std::ofstream(MadePathFor(reference), std::ios::binary | std::ios::trunc) << made;
}

inline void KeepMadeFile(const std::filesystem::path& reference, const std::filesystem::path& made) {
    std::filesystem::copy_file(made, MadePathFor(reference),
                               std::filesystem::copy_options::overwrite_existing);
}

} // namespace quillon_test
