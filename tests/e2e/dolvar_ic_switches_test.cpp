// The engineering switches a user chose for an IC in the main window (kept in the
// user's registry beside the IC: S/W Mode Debug, IC detection closed, power-on reset
// between operations disabled, the IC protection area written) outlive a console
// download of a file of that IC: the registry still holds them, and the writer gets
// them, the description writing the protection area and the auto command without
// the power-on reset, a system-in-package IC as any other.
#include "DolvarProcess.h"
#include "WriterChain.h"

#include "platform/registry.h"
#include "tests/support/sip_file.h"
#include "writer/protocol/AutoCommand.h"
#include "writer/protocol/DataKinds.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <utility>

namespace {

using namespace e2e;
namespace reg = platform::registry;

constexpr const char* kParameter = "Tessaro\\Parameter";
constexpr std::pair<const char*, const char*> kChosen[] = {
    {"SWMode", "1"}, {"DetectIC", "1"}, {"PowerOnReset", "0"}, {"ICProtection", "1"}};

class DolvarIcSwitches : public WriterChain {
protected:
    // One byte of a data kind the writer holds; none when it holds no such byte.
    std::optional<BYTE> Stored(int kind, std::size_t offset) {
        const std::vector<BYTE> bytes =
            ParseHexText(Control("store writer=1 kind=" + std::to_string(kind) +
                                 " offset=" + std::to_string(offset) + " length=1"));
        if (bytes.size() != 1)
            return std::nullopt;
        return bytes.front();
    }
};

// An IC and a programming file of it, downloaded for `package`.
struct SwitchesCase {
    const char* ic;
    const char* package;
    bool systemInPackage; // a QZ88S1 file of the test's own, else the shipped QZ20M8 sample
};

void PrintTo(const SwitchesCase& c, std::ostream* os) {
    *os << c.ic;
}

class DolvarIcSwitchesOf : public DolvarIcSwitches, public ::testing::WithParamInterface<SwitchesCase> {};

TEST_P(DolvarIcSwitchesOf, ADownloadOfTheIcsFileKeepsTheSwitchesChosenForIt) {
    const SwitchesCase& c = GetParam();
    ASSERT_TRUE(reg::SetString(kParameter, "LastIC", c.ic));
    for (const auto& [name, value] : kChosen)
        ASSERT_TRUE(reg::SetString(kParameter, name, value));
    fs::path file = platform::ProgramFolder() / "samples" / "QZ20M8.MTP";
    if (c.systemInPackage) {
        file = platform::TempFolder() / "QZ88S1.MTP";
        ASSERT_TRUE(quillon_test::WriteSipFile(platform::ProgramFolder(), file).has_value());
    }

    const DolvarRun download = RunDolvar({"-D", "/F" + file.string(), std::string("/K") + c.package});
    ASSERT_EQ(download.status, 0) << download.out << download.err;

    EXPECT_EQ(reg::GetString(kParameter, "LastIC"), c.ic);
    for (const auto& [name, value] : kChosen)
        EXPECT_EQ(reg::GetString(kParameter, name), value) << name;
    const std::optional<BYTE> funMap1 =
        Stored(writer::DATA_TYPE_DEVICE_DESCRIPTION, ly::DdfFixedOffset(ly::DdfField("FunMap1")));
    ASSERT_TRUE(funMap1.has_value()) << "the writer holds no description\n" << Control("state");
    EXPECT_NE(*funMap1 & ly::kFunMap1WriteIcProtection, 0) << "FunMap1 " << int{*funMap1};
    const std::optional<BYTE> config = Stored(writer::DATA_TYPE_AUTO_COMMAND, writer::autocmd::kConfig);
    ASSERT_TRUE(config.has_value()) << "the writer holds no auto command\n" << Control("state");
    EXPECT_EQ(*config & writer::AUTO_CFG_POWER_ON_RESET, 0) << "auto-command configuration " << int{*config};
}

// QZ88S1's device data make a fresh record of the IC after its slave chip's: the
// switches kept for it must reach that one too.
INSTANTIATE_TEST_SUITE_P(Ics, DolvarIcSwitchesOf,
                         ::testing::Values(SwitchesCase{"QZ20M8", "8DIP", false},
                                           SwitchesCase{"QZ88S1", "14DIP", true}),
                         [](const auto& row) { return std::string(row.param.ic); });

} // namespace
