// A raw .V61 image opened and saved again (File > Save) comes back as it went in:
// the window fills the IC's code area for the chip commands, the file keeps its own
// length and bytes.
#include "tests/support/xsession.h"

#include "tests/xsession/cases.h"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using xsession::XSession;
using xsession_cases::Contents;

class RawImageSaveTest : public XSession {};

// The file's inode: the save writes beside the file and renames the copy over it.
ino_t Inode(const fs::path& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST_F(RawImageSaveTest, ASavedRawImageKeepsItsLengthAndBytes) {
    ASSERT_NO_FATAL_FAILURE(StartQuillon());
    const fs::path file = CaseFolder() / "voice.V61";
    {
        // The image's own end is zeros, as the padding is.
        std::string bytes(4096, '\0');
        for (std::size_t i = 0; i + 256 < bytes.size(); ++i) {
            bytes[i] = static_cast<char>((i * 7 + 3) & 0xFF);
        }
        std::ofstream(file, std::ios::binary) << bytes;
    }
    const std::string original = Contents(file);
    const ino_t before = Inode(file);
    OpenProgrammingFile(file);

    Focus(MainWindow());
    Key("ctrl+s");
    const auto deadline = std::chrono::steady_clock::now() + xsession::kPatience;
    while (Inode(file) == before && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_NE(Inode(file), before) << "the file was not saved";
    const std::string saved = Contents(file);
    EXPECT_EQ(saved.size(), original.size());
    EXPECT_TRUE(saved == original) << "the saved file differs from the one opened";
    ExpectQuillonAlive();
}

} // namespace
