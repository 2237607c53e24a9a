// ShowSmartBurn as an outside host sees it: the real library loaded from a fixture
// program folder by a host without Qt, which accepts the dialog with its OK button.
#include "app_fixture.h"

#include <array>
#include <cstdio>
#include <sys/wait.h>

namespace tessaro::test {
namespace {

class SmartHostProcess : public AppTest {
protected:
    // The host, the libraries it loads, the shipped driver, Config.ini and languages.
    std::filesystem::path Folder() {
        namespace fs = std::filesystem;
        const fs::path bin = fs::path(TESSARO_LIBRARY).parent_path();
        const fs::path folder = m_sandbox->Root() / "host";
        fs::create_directories(folder);
        for (const char* file : {SMART_HOST, PLATFORM_LIBRARY, TESSARO_LIBRARY, LATHOM_LIBRARY})
            fs::copy_file(file, folder / fs::path(file).filename());
        for (const auto& entry : fs::directory_iterator(bin))
            if (entry.path().extension() == ".DRV")
                fs::copy_file(entry.path(), folder / entry.path().filename());
        fs::copy_file(bin / "Config.ini", folder / "Config.ini");
        fs::copy(bin / "languages", folder / "languages", fs::copy_options::recursive);
        return folder;
    }
    std::vector<std::string> Run(const std::filesystem::path& folder, const std::string& arguments) {
        const std::string command = "cd '" + folder.string() + "' && ./" +
                                    std::filesystem::path(SMART_HOST).filename().string() + " " + arguments +
                                    " 2>/dev/null";
        std::vector<std::string> lines;
        FILE* pipe = ::popen(command.c_str(), "r");
        if (pipe == nullptr) {
            ADD_FAILURE() << "cannot run the host";
            return lines;
        }
        std::array<char, 512> buffer{};
        while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), pipe) != nullptr) {
            std::string line = buffer.data();
            if (!line.empty() && line.back() == '\n')
                line.pop_back();
            lines.push_back(line);
        }
        const int status = ::pclose(pipe);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "host status " << status;
        return lines;
    }
};

TEST_F(SmartHostProcess, OkOnTheDialogReturnsOneAndKeepsTheFilesSet) {
    const auto folder = Folder();
    const auto job = m_sandbox->Root() / "job.spc";
    const std::vector<std::string> expected = {
        "LOAD 1", "CREATE 1", "SAVE 1", "OTHER-SET 1", "FOUND 1", "SHOW 1", "OUTPUT op=12 same=1",
    };
    EXPECT_EQ(Run(folder, "'" + job.string() + "'"), expected);
}

// A host without any display: no Qt application can start, so the call loads the
// file as the window-less object does and answers Cancel, and the process lives on.
TEST_F(SmartHostProcess, WithoutADisplayTheFileIsLoadedAndCancelAnswered) {
    const auto folder = Folder();
    const auto job = m_sandbox->Root() / "job.spc";
    const std::vector<std::string> expected = {
        "LOAD 1", "CREATE 1", "SAVE 1", "OTHER-SET 1", "FOUND 0", "SHOW 2", "OUTPUT op=12 same=1",
    };
    EXPECT_EQ(Run(folder, "'" + job.string() + "' no-display"), expected);
}

} // namespace
} // namespace tessaro::test
