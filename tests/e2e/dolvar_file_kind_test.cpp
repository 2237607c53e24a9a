// Whether a programming file holds voice data alone is said by its extension,
// never by the folders it lies in: the shipped QZ20M8 sample downloaded through the
// console command line from a folder whose name ends like a voice file's reaches the
// writer with the same description (its data size) as from any other folder.
#include "DolvarProcess.h"
#include "WriterChain.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>

namespace {

using namespace e2e;

class DolvarFileKind : public WriterChain {
protected:
    // The data size of the description the writer took ("ddf ... datasize=0x...").
    std::string StoredDataSize() {
        const std::string state = Control("state");
        std::smatch m;
        return std::regex_search(state, m, std::regex("ddf ic=\\S+ [^\n]* datasize=(0x[0-9A-F]+)")) ? m.str(1)
                                                                                                    : "";
    }
    std::string Download(const fs::path& file) {
        const DolvarRun run = RunDolvar({"-D", "/F" + file.string(), "/K8DIP"});
        EXPECT_EQ(run.status, 0) << file << ":\n" << run.out;
        EXPECT_NE(run.out.find("Complete and configure"), std::string::npos) << file << ":\n" << run.out;
        return StoredDataSize();
    }
};

TEST_F(DolvarFileKind, AFoldersNameDoesNotMakeAProgrammingFileVoiceData) {
    const fs::path sample = platform::ProgramFolder() / "samples" / "QZ20M8.MTP";
    const fs::path plain = platform::TempFolder() / "plain" / "QZ20M8.MTP";
    fs::create_directories(plain.parent_path());
    fs::copy_file(sample, plain);
    const std::string expected = Download(plain);
    ASSERT_EQ(expected, "0x2142") << Control("state");

    for (const char* folder : {"songs.DAT", "speech.voc", "x.DAT.VOC"}) {
        const fs::path file = platform::TempFolder() / folder / "QZ20M8.MTP";
        fs::create_directories(file.parent_path());
        fs::copy_file(sample, file);
        EXPECT_EQ(Download(file), expected) << "from " << folder << "/\n" << Control("state");
        // The code the writer keeps is the file's, whatever the folder.
        EXPECT_NE(Control("state").find("store kind=0 "), std::string::npos) << folder;
    }
}

} // namespace
