// What dolvar leaves on disk and what it reads from files, against the writer
// simulator as its own process: an upload or a report replaces a file keeping its
// mode, an upload refuses a target that is no file, and the settings command refuses
// user data it cannot read.
#include "DolvarProcess.h"
#include "WriterChain.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <sstream>

namespace {

using namespace e2e;

class DolvarFiles : public WriterChain {
protected:
    void SetUp() override {
        WriterChain::SetUp();
        if (HasFatalFailure())
            return;
        const std::string sample = (platform::ProgramFolder() / "samples" / "QZ20M8.MTP").string();
        const DolvarRun download = RunDolvar({"-D", "/F" + sample, "/K8DIP"});
        ASSERT_EQ(download.status, 0) << download.out;
        m_dir = platform::TempFolder() / "files";
        fs::create_directories(m_dir);
    }

    static mode_t ModeOf(const fs::path& file) {
        struct stat st {};
        return ::stat(file.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }

    // Files a save left beside its target.
    std::vector<std::string> Leftovers() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_dir))
            if (entry.path().extension() == ".part")
                names.push_back(entry.path().filename().string());
        return names;
    }

    fs::path m_dir;
};

// An upload or a checksum report that replaces a file keeps the mode the user
// gave it: a private file stays private, and a new file gets the mode any new
// file gets.
TEST_F(DolvarFiles, SavesKeepTheModeOfTheFileTheyReplace) {
    const struct {
        const char* command;
        const char* name;
        mode_t before; // 0: no such file yet
        mode_t after;
    } rows[] = {{"-U", "private.MTP", 0600, 0600},
                {"-U", "group.MTP", 0640, 0640},
                {"-U", "shared.MTP", 0644, 0644},
                {"-U", "fresh.MTP", 0, 0666 & ~0022},
                {"-C /I", "report.txt", 0600, 0600}};
    const mode_t umask = ::umask(0022);
    for (const auto& r : rows) {
        const fs::path file = m_dir / r.name;
        if (r.before != 0) {
            std::ofstream(file) << "old";
            ::chmod(file.c_str(), r.before);
        }
        std::vector<std::string> args;
        std::istringstream words(r.command);
        for (std::string word; words >> word;)
            args.push_back(word);
        args.push_back("/F" + file.string());
        const DolvarRun run = RunDolvar(args);
        EXPECT_EQ(run.status, 0) << r.name << ": " << run.out;
        EXPECT_EQ(ModeOf(file), r.after) << r.name;
        EXPECT_NE(SlurpFile(file), "old") << r.name << ": the new content is in it";
    }
    ::umask(umask);
    EXPECT_TRUE(Leftovers().empty());
}

// "/dev/null" would have become "/dev/null.MTP": a device, a folder or a FIFO
// under the given name or the saved one is refused, with a text and a failure.
TEST_F(DolvarFiles, UploadRefusesTargetsThatAreNoFiles) {
    const fs::path folder = m_dir / "folder";
    fs::create_directories(folder);
    const fs::path fifo = m_dir / "pipe.MTP";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string given;
        std::string refused;
        fs::path mustNotExist;
    } rows[] = {
        {"/dev/null", "/dev/null", "/dev/null.MTP"},
        {folder.string(), folder.string(), folder.string() + ".MTP"},
        {fifo.string(), fifo.string(), {}},
        {(m_dir / "pipe").string(), fifo.string(), {}},
    };
    for (const auto& r : rows) {
        const DolvarRun run = RunDolvar({"-U", "/F" + r.given});
        EXPECT_EQ(run.status, 1) << r.given << ": " << run.out;
        EXPECT_NE(run.out.find("Upload file \"" + r.refused + "\" is not a regular file !"),
                  std::string::npos)
            << r.given << ": " << run.out;
        if (!r.mustNotExist.empty()) {
            EXPECT_FALSE(fs::exists(r.mustNotExist)) << r.mustNotExist;
            std::error_code ec;
            fs::remove(r.mustNotExist, ec);
        }
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(Leftovers().empty());
}

// Without /F the upload is saved under the file title the writer keeps, in the
// current folder: a stored title that names a path leaves only its last part.
TEST_F(DolvarFiles, UploadWithoutANameTakesTheWritersTitleInTheCurrentFolder) {
    const fs::path inner = m_dir / "inner";
    fs::create_directories(inner);
    const struct {
        const char* title;
        const char* saved;
    } rows[] = {{"QZ20M8", "QZ20M8.MTP"}, {"../Outside", "Outside.MTP"}, {"..", nullptr}};
    for (const auto& r : rows) {
        std::vector<BYTE> info = ParseHexText(Control("store writer=1 kind=8"));
        ASSERT_EQ(info.size(), 150u);
        std::fill(info.begin() + 1, info.begin() + 16, BYTE{0});
        std::copy_n(r.title, std::strlen(r.title), info.begin() + 1);
        unsigned sum = 0;
        for (std::size_t i = 0; i < 148; ++i)
            sum += info[i];
        const unsigned check = (0x10000 - (sum & 0xFFFF)) & 0xFFFF; // the block's closing sum
        info[148] = static_cast<BYTE>(check);
        info[149] = static_cast<BYTE>(check >> 8);
        std::string hex;
        for (BYTE b : info) {
            char two[3];
            std::snprintf(two, sizeof two, "%02X", b);
            hex += two;
        }
        Control("load writer=1 kind=8 hex=" + hex);
        const DolvarRun run = RunDolvar({"-U"}, inner);
        if (r.saved == nullptr) {
            EXPECT_EQ(run.status, 1) << r.title << ": " << run.out;
            continue;
        }
        EXPECT_EQ(run.status, 0) << r.title << ": " << run.out;
        EXPECT_TRUE(fs::is_regular_file(inner / r.saved)) << r.title << ": " << run.out;
    }
    EXPECT_FALSE(fs::exists(m_dir / "Outside.MTP"));
    EXPECT_FALSE(fs::exists(m_dir / ".MTP"));
}

// The settings command's user data read from files: a preload file that is not
// there, or is no regular file, is refused by name and never waited on; a length
// given in bits rather than bytes is refused with the reason. (Each example of the
// help is run as shown, and what it stores read back, in dolvar_help_examples_test.)
TEST_F(DolvarFiles, SettingsRefuseUserDataTheyCannotRead) {
    // A preload file that is not there is named as the console names any missing file.
    const DolvarRun missing = RunDolvar({"-S", "/U0-100H-2-1-0-NONE.BIN"}, m_dir);
    EXPECT_EQ(missing.status, 1) << missing.out;
    EXPECT_NE(missing.out.find("ERR_0003: Failed to find NONE.BIN"), std::string::npos) << missing.out;

    // A FIFO or a folder named as the preload file is no list of values: it
    // is refused at once, with the reason, and never waited on.
    ASSERT_EQ(::mkfifo((m_dir / "fifo.bin").c_str(), 0600), 0);
    fs::create_directories(m_dir / "folder.txt");
    for (const char* name : {"fifo.bin", "folder.txt"}) {
        const DolvarRun refused =
            RunDolvar({"-S", std::string("/U0-100H-2-1-0-") + name}, m_dir, std::chrono::seconds(20));
        EXPECT_EQ(refused.status, 1) << name << ": " << refused.out;
        EXPECT_NE(refused.out.find(std::string("Preload file \"") + name + "\" is not a regular file !"),
                  std::string::npos)
            << name << ": " << refused.out;
    }

    const DolvarRun bits = RunDolvar({"-S", "/U1-00H-16-1-1-0-20"});
    EXPECT_EQ(bits.status, 1) << bits.out;
    EXPECT_NE(bits.out.find("Value of \"Length\" must be between 1 ~ 4"), std::string::npos) << bits.out;
}

// A FIFO named as the file to download or to sum is no programming file: it is
// refused at once and never waited on, and the writer keeps what it held.
TEST_F(DolvarFiles, AFifoNamedAsTheProgrammingFileIsRefusedAtOnce) {
    // What the writer holds, without its exchange counters.
    const auto holds = [this] {
        std::istringstream state(Control("state"));
        std::string kept;
        for (std::string line; std::getline(state, line);)
            if (!line.starts_with("counters ") && !line.starts_with("handles="))
                kept += line + "\n";
        return kept;
    };
    const std::string held = holds();
    const struct {
        const char* name;
        std::vector<std::string> extra;
        const char* command;
    } rows[] = {
        {"fifo.MTP", {"/K8DIP"}, "-D"},
        {"fifo.V61", {"/MQZ64V1", "/K8DIP"}, "-D"},
        {"fifo.OTP", {"/R2"}, "-C"},
    };
    for (const auto& r : rows) {
        const fs::path fifo = m_dir / r.name;
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        std::vector<std::string> args{r.command, "/F" + fifo.string()};
        args.insert(args.end(), r.extra.begin(), r.extra.end());
        const DolvarRun run = RunDolvar(args, std::chrono::seconds(20));
        EXPECT_NE(run.status, -2) << r.name << " was waited on";
        EXPECT_EQ(run.status, 1) << r.name << ": " << run.out;
    }
    EXPECT_EQ(holds(), held);
}

} // namespace
