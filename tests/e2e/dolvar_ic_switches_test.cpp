// The engineering switches a user chose for an IC in the main window (kept in the
// user's registry beside the IC: S/W Mode Debug, IC detection closed, power-on reset
// between operations disabled, the IC protection area written) outlive a console
// download of a file of that IC: the registry still holds them, and the writer gets
// them, the description writing the protection area and the auto command without
// the power-on reset.
#include "DolvarProcess.h"
#include "WriterChain.h"

#include "platform/registry.h"
#include "writer/protocol/AutoCommand.h"
#include "writer/protocol/DataKinds.h"

#include <gtest/gtest.h>

#include <optional>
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

TEST_F(DolvarIcSwitches, ADownloadOfTheIcsFileKeepsTheSwitchesChosenForIt) {
    ASSERT_TRUE(reg::SetString(kParameter, "LastIC", kIc));
    for (const auto& [name, value] : kChosen)
        ASSERT_TRUE(reg::SetString(kParameter, name, value));

    const std::string sample = (platform::ProgramFolder() / "samples" / "QZ20M8.MTP").string();
    const DolvarRun download = RunDolvar({"-D", "/F" + sample, "/K8DIP"});
    ASSERT_EQ(download.status, 0) << download.out << download.err;

    EXPECT_EQ(reg::GetString(kParameter, "LastIC"), kIc);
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

} // namespace
