// "Complete and ok" for ranged chip commands and uploads only when the chip or the
// saved file holds the result, through dolvar against the writer simulator: an
// erase of an area smaller than an erase page erases it, a range the writer cannot
// erase in whole pages is refused, a partial lock that would set no lock bit is
// refused, and an upload's file downloads again into another writer as the data
// the first one held.
#include "DolvarProcess.h"
#include "WriterChain.h"
#include "tests/support/record_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>

namespace {

using namespace e2e;

constexpr int kCode = 0, kOption = 1, kData = 2;

class DolvarRanges : public WriterChain {
protected:
    // The chip area's size and blank count from the simulator's state.
    std::pair<long, long> SizeAndBlank(int area) {
        const std::string state = Control("state");
        std::smatch m;
        const std::regex line("chip area=" + std::to_string(area) + " size=(\\d+) sum=\\S+ blank=(\\d+)");
        if (!std::regex_search(state, m, line))
            return {-1, -1};
        return {std::stol(m[1]), std::stol(m[2])};
    }
    // The chip keeps no lock bit.
    bool NoLockMap() { return Control("state").find("chip lockwords=none") != std::string::npos; }
    // A number of the state of the writer on `socket` (0 when it has none).
    static long StateNumber(const std::string& socket, const std::string& pattern) {
        const std::string state = SimControl(socket, "state");
        std::smatch m;
        return std::regex_search(state, m, std::regex(pattern)) ? std::stol(m[1], nullptr, 0) : 0;
    }
    // Where the stores of `kind` of two writers first differ within their first
    // `length` bytes; -1 when they agree.
    static long FirstDifference(const std::string& a, const std::string& b, int kind, long length) {
        constexpr long kWindow = 0x4000; // well inside one control reply
        for (long at = 0; at < length; at += kWindow) {
            const std::string request = "store writer=1 kind=" + std::to_string(kind) +
                                        " offset=" + std::to_string(at) +
                                        " length=" + std::to_string(std::min(kWindow, length - at));
            if (SimControl(a, request) != SimControl(b, request))
                return at;
        }
        return -1;
    }
    bool Blank(int area) {
        const auto [size, blank] = SizeAndBlank(area);
        return size > 0 && size == blank;
    }
    // Fills a chip area with a non-blank pattern, as a programmed chip holds it.
    void Scribble(int area) {
        const auto [size, blank] = SizeAndBlank(area);
        ASSERT_GT(size, 0) << "no chip area " << area << "\n" << Control("state");
        std::string hex;
        for (long i = 0; i < size; ++i)
            hex += i % 2 ? "5A" : "A5";
        Control("chip writer=1 area=" + std::to_string(area) + " hex=" + hex);
        ASSERT_FALSE(Blank(area));
    }
    void Download(const std::vector<std::string>& args) {
        const DolvarRun run = RunDolvar(args);
        ASSERT_EQ(run.status, 0) << run.out;
    }
    static std::string Sample(const char* name) {
        return (platform::ProgramFolder() / "samples" / name).string();
    }
    // A raw image for the voice chip: a pattern over its whole code area, so code
    // on both sides of the option record's address is tested.
    static fs::path V61Image() {
        const fs::path file = platform::TempFolder() / "QZ64V1.V61";
        std::string code(0x80000, '\0');
        for (std::size_t i = 0; i < code.size(); ++i)
            code[i] = static_cast<char>(i * 7 + 1 + (i >> 12));
        std::ofstream(file, std::ios::binary) << code;
        return file;
    }
};

// Erase ranges on QZ20M8: an area smaller than a page (the option area) and whole
// kinds are erased; a range that ends inside a page, which the writer would have
// to leave half erased or erase past, is refused with a text and changes nothing.
TEST_F(DolvarRanges, AnEraseSaysOkOnlyWhenTheAreasAreBlank) {
    Download({"-D", "/F" + Sample("QZ20M8.MTP"), "/K8DIP"});
    const struct {
        const char* range;
        std::vector<int> scribbled;
        std::vector<int> erased; // empty: the command is refused
        const char* says;
    } rows[] = {
        {"/EOption", {kOption}, {kOption}, "Complete and ok"},
        {"/EProgram,Option", {kCode, kOption}, {kCode, kOption}, "Complete and ok"},
        {"/EOption,Data", {kOption, kData}, {kOption, kData}, "Complete and ok"},
        {"/EProgram=0h-17Fh", {kCode}, {}, "page erase"},
    };
    for (const auto& r : rows) {
        for (int area : r.scribbled)
            Scribble(area);
        if (HasFatalFailure())
            return;
        const DolvarRun run = RunDolvar({"-E", r.range});
        EXPECT_NE(run.out.find(r.says), std::string::npos) << r.range << ":\n" << run.out;
        if (r.erased.empty()) {
            EXPECT_EQ(run.status, 1) << r.range << ":\n" << run.out;
            for (int area : r.scribbled)
                EXPECT_FALSE(Blank(area)) << r.range << ": a refused erase touched area " << area;
            continue;
        }
        EXPECT_EQ(run.status, 0) << r.range << ":\n" << run.out;
        for (int area : r.erased)
            EXPECT_TRUE(Blank(area)) << r.range << ": area " << area << " not erased\n" << Control("state");
    }
}

// A range inside the code erases its pages and no word around them: words
// 300h-5FFh are bytes 600h-BFFh of the chip.
TEST_F(DolvarRanges, ARangeInsideAnAreaErasesItsPagesOnly) {
    Download({"-D", "/F" + Sample("QZ20M8.MTP"), "/K8DIP"});
    Scribble(kCode);
    ASSERT_FALSE(HasFatalFailure());
    const DolvarRun run = RunDolvar({"-E", "/EProgram=300h-5FFh"});
    ASSERT_EQ(run.status, 0) << run.out;
    const auto bytes = [&](unsigned offset) {
        const std::string text =
            Control("chip writer=1 area=0 offset=" + std::to_string(offset) + " length=2");
        return std::regex_replace(text, std::regex("\\s+$"), "");
    };
    EXPECT_EQ(bytes(0x5FE), "A5 5A");
    EXPECT_EQ(bytes(0x600), "FF FF");
    EXPECT_EQ(bytes(0xBFE), "FF FF");
    EXPECT_EQ(bytes(0xC00), "A5 5A");
}

// The data area is blank at the value its IC's driver line gives: QZ20M8's data
// EEPROM at 0x00 ("256{0}"), so an erase leaves 0x00 there, the blank check passes on
// it and fails on 0xFF; QZ16N4's at 0xFF ("64{0xFF}"), the other way round.
TEST_F(DolvarRanges, TheDataAreaIsBlankAtItsICsBlankValue) {
    const fs::path qz16n4 = platform::TempFolder() / "QZ16N4.MTP";
    std::ofstream(qz16n4, std::ios::binary)
        << quillon_test::HeadRecord(0x1A, 0x016A) + quillon_test::DataRecord(0, std::vector<BYTE>(64, 0x3C));
    const struct {
        std::string file;
        const char* package;
        unsigned blank;
    } rows[] = {{Sample("QZ20M8.MTP"), "/K8DIP", 0x00}, {qz16n4.string(), "/K14DIP", 0xFF}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.file);
        ASSERT_NO_FATAL_FAILURE(Download({"-D", "/F" + r.file, r.package}));
        // The description the writer took gives the data image its blank value.
        std::smatch data;
        const std::string state = Control("state");
        ASSERT_TRUE(std::regex_search(state, data, std::regex(" data=0x[0-9A-F]+@0x[0-9A-F]+(\\S*)")))
            << state;
        EXPECT_EQ(data.str(1), r.blank == 0xFF ? "" : "{0x00}") << state;
        const long size = SizeAndBlank(kData).first;
        ASSERT_GT(size, 0) << Control("state");
        // The chip's data area filled with `value`, and whether it holds `value` all through.
        const auto fill = [&](unsigned value) {
            char byte[3];
            std::snprintf(byte, sizeof byte, "%02X", value);
            std::string hex;
            for (long i = 0; i < size; ++i)
                hex += byte;
            Control("chip writer=1 area=2 hex=" + hex);
        };
        const auto holds = [&](unsigned value) {
            std::istringstream chip(Control("chip writer=1 area=2"));
            long count = 0;
            for (std::string byte; chip >> byte; ++count)
                if (std::stoul(byte, nullptr, 16) != value)
                    return false;
            return count >= size;
        };
        const unsigned other = r.blank ^ 0xFF;
        fill(other);
        const DolvarRun notBlank = RunDolvar({"-B", "/BData"});
        EXPECT_EQ(notBlank.status, 1) << notBlank.out;
        EXPECT_EQ(notBlank.out.find("Complete and ok"), std::string::npos) << notBlank.out;

        const DolvarRun erase = RunDolvar({"-E", "/EData"});
        EXPECT_EQ(erase.status, 0) << erase.out;
        EXPECT_TRUE(holds(r.blank)) << "the erase left:\n" << Control("chip writer=1 area=2");
        const DolvarRun blank = RunDolvar({"-B", "/BData"});
        EXPECT_EQ(blank.status, 0) << blank.out;
        EXPECT_NE(blank.out.find("Complete and ok"), std::string::npos) << blank.out;
    }
}

// A partial lock on an IC without a partial-lock table has no bit to set: it is
// refused with a text, and the chip holds no lock map; a whole lock still locks.
TEST_F(DolvarRanges, APartialLockWithoutALockTableIsRefused) {
    Download({"-D", "/F" + V61Image().string(), "/MQZ64V1", "/K8DIP"});
    ASSERT_EQ(RunDolvar({"-P"}).status, 0);
    for (const char* range : {"/LProgram=0h-0h", "/LProgram=0h-FFh"}) {
        const DolvarRun run = RunDolvar({"-L", range});
        EXPECT_EQ(run.status, 1) << range << ":\n" << run.out;
        EXPECT_NE(run.out.find("partial lock"), std::string::npos) << range << ":\n" << run.out;
        EXPECT_EQ(run.out.find("Complete and ok"), std::string::npos) << range << ":\n" << run.out;
        EXPECT_NE(Control("state").find("chip locked=0"), std::string::npos);
        EXPECT_TRUE(NoLockMap()) << range << "\n" << Control("state");
    }
    const DolvarRun whole = RunDolvar({"-L"});
    EXPECT_EQ(whole.status, 0) << whole.out;
    EXPECT_NE(Control("state").find("chip locked=1"), std::string::npos) << Control("state");
}

// An upload's file, downloaded into a second writer, gives it the stores the first
// writer held: for the voice chip, whose option address lies inside its code area
// (saved as its own raw image when no extension is given, or as a record file when
// the user names one), and for QZ20M8.
TEST_F(DolvarRanges, AnUploadDownloadsAgainAsTheSameStores) {
    const std::vector<std::string> qz64 = {"-D", "/F" + V61Image().string(), "/MQZ64V1", "/K44QFP-A"};
    const struct {
        std::vector<std::string> download;
        const char* saveAs;             // the name given to -U
        const char* saved;              // the file it must write
        std::vector<std::string> again; // the download's arguments besides /F
    } rows[] = {
        {qz64, "up64", "up64.V61", {"/MQZ64V1", "/K44QFP-A"}},
        {qz64, "given.OTP", "given.OTP", {"/K44QFP-A"}},
        {{"-D", "/F" + Sample("QZ20M8.MTP"), "/K8DIP"}, "up20", "up20.MTP", {"/K8DIP"}},
    };
    const std::string second = (platform::TempFolder() / "second.sock").string();
    std::string banner;
    const SimProcess other = WriterSim(second, {}, banner);
    ASSERT_GT(other.Pid(), 0) << banner;
    for (const auto& r : rows) {
        Download(r.download);
        const fs::path saved = platform::TempFolder() / r.saved;
        const DolvarRun up = RunDolvar({"-U", "/F" + (platform::TempFolder() / r.saveAs).string()});
        EXPECT_EQ(up.status, 0) << r.saveAs << ":\n" << up.out;
        EXPECT_TRUE(fs::is_regular_file(saved)) << up.out;

        ::setenv("PINDLE_SIM", second.c_str(), 1);
        std::vector<std::string> again = {"-D", "/F" + saved.string()};
        again.insert(again.end(), r.again.begin(), r.again.end());
        const DolvarRun down = RunDolvar(again);
        ::setenv("PINDLE_SIM", m_socket.c_str(), 1);
        EXPECT_EQ(down.status, 0) << r.saved << ":\n" << down.out;
        // The code of the ROM image and the voice's flash data, byte for byte; the
        // option words a download fills itself (the checksum words) may differ.
        const long code = StateNumber(m_socket, "ddf ic=\\S+ chips=\\d+ code=(0x[0-9A-Fa-f]+)");
        const long voice = StateNumber(m_socket, "store kind=3 length=(\\d+)");
        ASSERT_GT(code, 0) << Control("state");
        EXPECT_EQ(StateNumber(second, "store kind=3 length=(\\d+)"), voice) << r.saved;
        EXPECT_EQ(FirstDifference(second, m_socket, 0, code), -1) << r.saved << ": code";
        EXPECT_EQ(FirstDifference(second, m_socket, 3, voice), -1) << r.saved << ": voice";
    }
}

} // namespace
