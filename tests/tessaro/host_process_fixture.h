// An outside host program run in a process of its own from a fixture program
// folder: the host, the libraries it loads (Tessaro with its window's module), the
// shipped drivers, Config.ini and the languages, as an installation lays them out.
#pragma once

#include "app_fixture.h"
#include "tests/support/command_lines.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tessaro::test {

class HostProcessTest : public AppTest {
protected:
    explicit HostProcessTest(const char* host) : m_host(host) {}

    std::filesystem::path Folder() {
        namespace fs = std::filesystem;
        const fs::path bin = fs::path(TESSARO_LIBRARY).parent_path();
        const fs::path folder = m_sandbox->Root() / "host";
        fs::create_directories(folder);
        for (const char* file :
             {m_host, PLATFORM_LIBRARY, TESSARO_LIBRARY, TESSARO_WINDOW_MODULE, LATHOM_LIBRARY})
            fs::copy_file(file, folder / fs::path(file).filename());
        for (const auto& entry : fs::directory_iterator(bin))
            if (entry.path().extension() == ".DRV")
                fs::copy_file(entry.path(), folder / entry.path().filename());
        fs::copy_file(bin / "Config.ini", folder / "Config.ini");
        fs::copy(bin / "languages", folder / "languages", fs::copy_options::recursive);
        return folder;
    }

    // The host's standard output by lines; it must exit with status 0.
    std::vector<std::string> Run(const std::filesystem::path& folder, const std::string& arguments) {
        const std::string command = "cd '" + folder.string() + "' && ./" +
                                    std::filesystem::path(m_host).filename().string() + " " + arguments +
                                    " 2>/dev/null";
        const quillon_test::CommandOutput out = quillon_test::RunCommand(command);
        EXPECT_TRUE(out.ExitedWith(0)) << "host status " << out.status;
        return out.lines;
    }

private:
    const char* m_host;
};

} // namespace tessaro::test
