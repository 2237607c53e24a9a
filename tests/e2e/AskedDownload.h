// What a writer holds after a download asked for, through dolvar and the simulator as
// processes of their own: the sample (file A) and another file of its IC (file B), their
// downloads, and the chip operations after them read on the chip. A download that ends
// before its seal (refused by the console's own checks, or killed) leaves the writer
// refusing them.
#pragma once

#include "ChangedSample.h"
#include "ConsoleSession.h"
#include "DolvarProcess.h"
#include "WriterChain.h"

#include "writer/protocol/DataKinds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace e2e {

inline constexpr const char* kNoDownloadText =
    "The writer holds no complete download of the file ! Please download it again.";
inline constexpr const char* kProgrammedText = "Complete and ok";
// What a whole download of the sample's IC ends with.
inline constexpr const char* kDownloadedText = "Complete and configure intelligent burn";

class AskedDownload : public WriterChain {
protected:
    // File B: another file of the sample's IC.
    std::string FileB() {
        const fs::path b = platform::TempFolder() / "B.MTP";
        if (!fs::exists(b)) {
            EXPECT_TRUE(WriteChangedSample(SamplePath(), b));
        }
        return b.string();
    }
    static std::vector<std::string> DownloadOf(const std::string& file, const std::string& writer = {}) {
        std::vector<std::string> args{"-D", "/F" + file, "/K8DIP"};
        if (!writer.empty())
            args.push_back(writer);
        return args;
    }
    void Download(const std::string& file, const std::string& writer = {}) {
        const DolvarRun run = RunDolvar(DownloadOf(file, writer));
        ASSERT_EQ(run.status, 0) << run.out << run.err;
    }

    // What writer `writer`'s chip holds: each area's size, sum and blank count, its lock.
    std::string ChipOf(int writer) {
        std::istringstream state(Control("state"));
        std::string chip;
        bool inWriter = false;
        for (std::string line; std::getline(state, line);) {
            if (line.starts_with("[writer "))
                inWriter = line == "[writer " + std::to_string(writer) + "]";
            else if (inWriter && line.starts_with("chip "))
                chip += line + "\n";
        }
        EXPECT_NE(chip.find("chip area=0 "), std::string::npos) << Control("state");
        return chip;
    }
    std::vector<BYTE> ChipCode(int writer) {
        return ParseHexText(Control("chip writer=" + std::to_string(writer) + " area=0 offset=0 length=64"));
    }
    std::vector<BYTE> ImageCode(int writer) {
        return ParseHexText(Control("store writer=" + std::to_string(writer) + " kind=" +
                                    std::to_string(writer::DATA_TYPE_FILE) + " offset=0 length=64"));
    }
    // The chip of writer `writer` holds the code of the image that writer keeps, which is
    // no blank chip's.
    void ExpectChipHoldsItsImage(int writer) {
        const std::vector<BYTE> chip = ChipCode(writer);
        ASSERT_EQ(chip.size(), 64u) << Control("state");
        EXPECT_EQ(chip, ImageCode(writer)) << "writer " << writer << "'s chip is not its image";
        EXPECT_FALSE(std::all_of(chip.begin(), chip.end(), [](BYTE b) { return b == 0xFF; }));
    }

    static void ExpectRefused(const std::string& said, const std::string& what) {
        EXPECT_NE(said.find(kNoDownloadText), std::string::npos) << what << ":\n" << said;
        EXPECT_EQ(said.find(kProgrammedText), std::string::npos) << what << ":\n" << said;
    }
    // Program, Verify and Blank Check of later processes on `writer` ("" or "/W2") are
    // refused with the text and leave the chip as it was.
    void ExpectLaterProcessesRefuse(int number, const std::string& writer = {}) {
        const std::string chip = ChipOf(number);
        for (const char* command : {"-P", "-V", "-B"}) {
            std::vector<std::string> args{command};
            if (!writer.empty())
                args.push_back(writer);
            const DolvarRun run = RunDolvar(args);
            EXPECT_EQ(run.status, 1) << command << ":\n" << run.out << run.err;
            ExpectRefused(run.out, command);
        }
        EXPECT_EQ(ChipOf(number), chip);
    }
    // A one-shot Program of `writer` ("" or "/W2") ends "Complete and ok" with the
    // writer's image on writer number `number`'s chip.
    void ExpectProgramReachesTheChip(int number, const std::string& writer = {}) {
        std::vector<std::string> args{"-P"};
        if (!writer.empty())
            args.push_back(writer);
        const DolvarRun run = RunDolvar(args);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_NE(run.out.find(kProgrammedText), std::string::npos) << run.out;
        ExpectChipHoldsItsImage(number);
    }
};

// Two writers of their own IDs (1234, then 5678) and no WriterSetting.ini: writer
// numbers 1 and 2 in the order they came.
class TwoWriters : public AskedDownload {
protected:
    std::vector<std::string> SimArguments() const override { return {"--writer", "pid=0x8009 id=1.2.3.4"}; }
    void SetUp() override {
        AskedDownload::SetUp();
        if (!HasFatalFailure())
            Control("add id=5.6.7.8");
    }
};

} // namespace e2e
