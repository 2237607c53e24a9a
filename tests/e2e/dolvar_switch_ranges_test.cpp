// The switches of a download (/B /L /P /T) and the checksum's range flag (/R), one-shot
// and in a -CON session: a number past 32 bits, whatever its low bits, is refused with
// the switch's range text before anything reaches the writer, and so is a value the
// switch gives no setting (an IC protection of 2). A value the command does give a
// setting keeps it: a buzzer level past 3 is 3, an upload lock other than 1 leaves the
// upload open, a range flag other than 1 or 2 sums every area. What the writer was
// given is read from its stores.
#include "ConsoleSession.h"
#include "DolvarProcess.h"
#include "WriterChain.h"

#include "writer/protocol/DataKinds.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace switch_ranges {
namespace {

using namespace e2e;

struct Refused {
    std::string typed; // the parameter as typed
    std::string says;
};

std::string Range(const char* field, const std::string& typed, const char* owner, const char* values) {
    return std::string("The ") + field + " \"" + typed.substr(2) + "\" of " + owner + " must be " + values +
           " !";
}

const std::vector<Refused>& DownloadRefusals() {
    static const std::vector<Refused> rows = [] {
        std::vector<Refused> r;
        for (const std::string p : {"/P123456789012345678901234567890h", "/P99999999999", "/P4294967297",
                                    "/P0x100000001", "/P2", "/P4294967295"})
            r.push_back({p, Range("IC protection", p, "/P", "0 or 1")});
        for (const std::string b : {"/B99999999999", "/B0x100000003"})
            r.push_back({b, Range("buzzer level", b, "/B", "0 to 3")});
        for (const std::string l : {"/L4294967297", "/L123456789012345678901234567890h"})
            r.push_back({l, Range("upload lock", l, "/L", "0 or 1")});
        for (const std::string t : {"/T0x100000001", "/T99999999999"})
            r.push_back({t, Range("trim switch", t, "/T", "0 or 1")});
        return r;
    }();
    return rows;
}

constexpr const char* kWholeSum = "ROM Checksum (Program+Option+Data[or Voice]) = ";

std::string Joined(const std::vector<std::string>& args) {
    std::string line;
    for (const std::string& a : args)
        line += (line.empty() ? "" : " ") + a;
    return line;
}

class DolvarSwitchRanges : public WriterChain {
protected:
    std::vector<BYTE> Store(int kind) {
        return ParseHexText(Control("store writer=1 kind=" + std::to_string(kind)));
    }
    std::optional<BYTE> StoredByte(int kind, std::size_t at) {
        const std::vector<BYTE> bytes = Store(kind);
        if (bytes.size() <= at)
            return std::nullopt;
        return bytes[at];
    }
    // What a refused download must leave alone: every store, the chip and the writer's
    // description.
    std::string Writer() {
        std::string all;
        for (int area : {0, 1, 2})
            all += Control("chip writer=1 area=" + std::to_string(area)) + "\n";
        std::istringstream state(Control("state"));
        for (std::string line; std::getline(state, line);)
            if (line.starts_with("store ") || line.starts_with("chip ") || line.starts_with("ddf "))
                all += line + "\n";
        for (int kind : {writer::DATA_TYPE_DEVICE_DESCRIPTION, writer::DATA_TYPE_FILE_INFORMATION})
            all += Control("store writer=1 kind=" + std::to_string(kind)) + "\n";
        return all;
    }
    std::optional<BYTE> ProtectionBit() {
        const auto funMap1 =
            StoredByte(writer::DATA_TYPE_DEVICE_DESCRIPTION, ly::DdfFixedOffset(ly::DdfField("FunMap1")));
        if (!funMap1)
            return std::nullopt;
        return static_cast<BYTE>(*funMap1 & ly::kFunMap1WriteIcProtection);
    }
    std::optional<BYTE> UploadLock() { return StoredByte(writer::DATA_TYPE_FILE_INFORMATION, 23); }
};

// The sample downloaded with protection off and the buzzer at 1 first, so that a
// refused download that got through would show in the stores.
TEST_F(DolvarSwitchRanges, ANumberPastItsSwitchIsRefusedOneShotAndSendsNothing) {
    std::vector<std::string> first = SampleDownloadArgs();
    first.insert(first.end(), {"/P0", "/B1", "/L0"});
    const DolvarRun base = RunDolvar(first);
    ASSERT_EQ(base.status, 0) << base.out;
    ASSERT_EQ(ProtectionBit(), BYTE{0}) << Control("state");
    const std::string before = Writer();
    for (const Refused& r : DownloadRefusals()) {
        std::vector<std::string> args = SampleDownloadArgs();
        args.push_back(r.typed);
        const DolvarRun run = RunDolvar(args);
        EXPECT_EQ(run.status, 1) << Joined(args) << ":\n" << run.out;
        EXPECT_NE(run.out.find(r.says), std::string::npos) << Joined(args) << ":\n" << run.out;
        EXPECT_EQ(run.out.find("Complete"), std::string::npos) << Joined(args) << ":\n" << run.out;
        EXPECT_EQ(Writer(), before) << Joined(args) << " changed the writer";
    }
}

TEST_F(DolvarSwitchRanges, ANumberPastItsSwitchIsRefusedInASessionAndSendsNothing) {
    std::vector<std::string> first = SampleDownloadArgs();
    first.push_back("/P0");
    const DolvarRun base = RunDolvar(first);
    ASSERT_EQ(base.status, 0) << base.out;
    const std::string before = Writer();
    ConsoleSession session;
    ASSERT_TRUE(session.Started()) << session.Output();
    const std::string download = Joined(SampleDownloadArgs()).substr(1);
    for (const Refused& r : DownloadRefusals()) {
        const std::string said = session.Line(download + " " + r.typed);
        EXPECT_NE(said.find(r.says), std::string::npos) << r.typed << ":\n" << said;
        EXPECT_EQ(said.find("Complete"), std::string::npos) << r.typed << ":\n" << said;
        EXPECT_EQ(Writer(), before) << r.typed << " changed the writer";
    }
    const std::string sum = session.Line("C /F" + SamplePath() + " /R4294967297");
    EXPECT_NE(sum.find("The range flag \"4294967297\" of /R must be 1, 2 or 3 !"), std::string::npos) << sum;
    EXPECT_EQ(sum.find("ROM Checksum"), std::string::npos) << sum;
    // The session goes on: a switch in its values still reaches the writer.
    const std::string on = session.Line(download + " /P1");
    EXPECT_NE(on.find("Complete"), std::string::npos) << on;
    EXPECT_EQ(ProtectionBit(), ly::kFunMap1WriteIcProtection) << Control("state");
}

// Each switch's values reach the writer, and a value the command maps keeps its
// setting: /L2 leaves the upload open (as /L0); /B4 (level 3, as no /B) and /T2 (as
// /T0) are taken.
TEST_F(DolvarSwitchRanges, ValuesTheCommandMapsKeepTheirSettings) {
    const struct {
        std::vector<std::string> switches;
        BYTE protection; // FunMap1's protection bit
        BYTE lock;
    } rows[] = {
        {{"/P1", "/B1", "/L1"}, ly::kFunMap1WriteIcProtection, 0xFF},
        {{"/P0", "/B4", "/L2"}, 0, 0},
        {{"/P1", "/B0x3", "/L0", "/T2"}, ly::kFunMap1WriteIcProtection, 0},
        {{"/P0h", "/B4294967295", "/L4294967295"}, 0, 0},
    };
    for (const auto& r : rows) {
        std::vector<std::string> args = SampleDownloadArgs();
        args.insert(args.end(), r.switches.begin(), r.switches.end());
        const DolvarRun run = RunDolvar(args);
        ASSERT_EQ(run.status, 0) << Joined(args) << ":\n" << run.out;
        EXPECT_EQ(ProtectionBit(), r.protection) << Joined(args);
        EXPECT_EQ(UploadLock(), r.lock) << Joined(args);
    }
}

// The checksum's range flag: 1 and 2 choose their areas, any other number within 32
// bits sums every area as no flag does, and one past 32 bits is refused.
TEST_F(DolvarSwitchRanges, TheChecksumRangeFlag) {
    const struct {
        const char* flag;
        int status;
        const char* says;
    } rows[] = {
        {"/R1", 0, "ROM Checksum (Program) = "},
        {"/R2", 0, "ROM Checksum (Program+Option) = "},
        {"/R0", 0, kWholeSum},
        {"/R4294967295", 0, kWholeSum},
        {"/R4294967297", 1, "The range flag \"4294967297\" of /R must be 1, 2 or 3 !"},
        {"/R0x100000001", 1, "The range flag \"0x100000001\" of /R must be 1, 2 or 3 !"},
        {"/R123456789012345678901234567890h", 1,
         "The range flag \"123456789012345678901234567890h\" of /R must be 1, 2 or 3 !"},
    };
    const DolvarRun whole = RunDolvar({"-C", "/F" + SamplePath()});
    ASSERT_EQ(whole.status, 0) << whole.out;
    const std::size_t at = whole.out.find(kWholeSum);
    ASSERT_NE(at, std::string::npos) << whole.out;
    const std::string wholeLine = whole.out.substr(at, whole.out.find('\n', at) - at);
    for (const auto& r : rows) {
        const DolvarRun run = RunDolvar({"-C", "/F" + SamplePath(), r.flag});
        EXPECT_EQ(run.status, r.status) << r.flag << ":\n" << run.out;
        EXPECT_NE(run.out.find(r.says), std::string::npos) << r.flag << ":\n" << run.out;
        if (r.status != 0) {
            EXPECT_EQ(run.out.find("ROM Checksum"), std::string::npos) << r.flag << ":\n" << run.out;
        } else if (std::string(r.says) == kWholeSum) {
            EXPECT_NE(run.out.find(wholeLine), std::string::npos) << r.flag << ":\n" << run.out;
        }
    }
}

} // namespace
} // namespace switch_ranges
