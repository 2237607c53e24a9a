// The "Save Config" button without its window: the question, and in security mode
// the device description moved down by DataSize1 only after Yes and only when no
// area would move below 0.
#include "tessaro/settings/SaveConfigButton.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Each host callback is recorded in calls as a short text, so a test checks the button's whole
// sequence of steps with one vector comparison; answer and saved set what the Yes/No question and
// the save return.
class SaveConfigButton : public testing::Test {
protected:
    // Wires every host callback to the fixture's fields; the lambdas capture this, so a change to
    // answer, saved or values inside a test takes effect on the next call without rewiring.
    void SetUp() override {
        host.pFileName = &fileName;
        host.strCustomMcuName = "MYPART";
        host.AskYesNo = [this](const std::string& text) {
            calls.push_back("ask " + text);
            return answer;
        };
        host.ShowError = [this](const std::string& text) { calls.push_back("error " + text); };
        // Overwrites fileName, so the tests can check that the button puts the application's file
        // name back after reopening.
        host.OpenMainFile = [this](const std::string& path) {
            calls.push_back("open " + path);
            fileName = "changed by the reopen";
            return 1;
        };
        // A name missing from values returns 0, which is how the "DataSize1 missing" case makes a
        // value unreadable.
        host.GetDDFParamValue = [this](const std::string& name, ULONG& value) {
            const auto it = values.find(name);
            if (it == values.end())
                return 0;
            value = it->second;
            return 1;
        };
        // The setting code is printed as a decimal number, so the 16 in "setting 16=73728" is the
        // code and 73728 the value.
        host.ModifyINIValue = [this](BYTE code, ULONG value) {
            calls.push_back("setting " + std::to_string(code) + "=" + std::to_string(value));
            return 1;
        };
        host.ModifyInfo = [this](const std::string& text, int area) {
            calls.push_back("modify " + text + " @" + std::to_string(area));
            return 1;
        };
        host.LoadDDF = [this](int) {
            calls.push_back("reload");
            return 1;
        };
        host.Save = [this] {
            calls.push_back("save");
            return saved;
        };
    }

    std::string fileName = "/srv/jobs/part.OTP";
    // With DataSize1 = 0x100 every area moves down by 256: 0x12100 (73984) becomes 73728, 0x13000
    // becomes 77568, 0x14000 becomes 81664 and 0x10100 becomes 65536. These are the numbers in the
    // security-mode test.
    std::map<std::string, ULONG> values{{"DataSize1", 0x100},
                                        {"DataAddrInFlash0", 0x12100},
                                        {"DataAddrInFlash2", 0x13000},
                                        {"DataAddrInFlash3", 0x14000},
                                        {"DataAddrInFlash4", 0x10100}};
    bool answer = true;
    int saved = 1;
    std::vector<std::string> calls;
    spc::SaveButtonHost host;
};

const char kQuestion[] =
    "ask Intelligent burning will be saved to part.OTP, are you sure you want to save it?";

// Yes returns Save's result and No returns 0 without saving. After an upload the question is
// skipped and a failed save (0) comes back as is.
TEST_F(SaveConfigButton, OutsideSecurityModeItAsksAndSaves) {
    EXPECT_EQ(spc::OnButtonSaveconfig(host), 1);
    EXPECT_EQ(calls, (std::vector<std::string>{kQuestion, "save"}));
    calls.clear();
    answer = false;
    EXPECT_EQ(spc::OnButtonSaveconfig(host), 0);
    EXPECT_EQ(calls, (std::vector<std::string>{kQuestion}));
    calls.clear();
    host.bUploadBLFile = 1; // no question after an upload
    saved = 0;
    EXPECT_EQ(spc::OnButtonSaveconfig(host), 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"save"}));
    // A file name without a folder: nothing happens.
    calls.clear();
    fileName = "part.OTP";
    EXPECT_EQ(spc::OnButtonSaveconfig(host), 0);
    EXPECT_TRUE(calls.empty());
}

// In security mode the order is question, reopen, setting, five description edits, reload, save. A
// No stops the button before the file is reopened.
TEST_F(SaveConfigButton, SecurityModeMovesTheDescriptionOnlyAfterYes) {
    host.bSecurityMode = 1;
    answer = false;
    EXPECT_EQ(spc::OnButtonSaveconfig(host), 0);
    EXPECT_EQ(calls, (std::vector<std::string>{kQuestion})); // nothing rewritten before the answer
    calls.clear();
    answer = true;
    EXPECT_EQ(spc::OnButtonSaveconfig(host), 1);
    EXPECT_EQ(calls, (std::vector<std::string>{
                         kQuestion, "open /srv/jobs/part.OTP", "setting 16=73728",
                         "modify DataAddrInFlash1=0X10000 @1", "modify DataAddrInFlash2=77568 @1",
                         "modify DataAddrInFlash3=81664 @1", "modify DataAddrInFlash4=65536 @1",
                         "modify DeviceName=MYPART @1", "reload", "save"}));
    EXPECT_EQ(fileName, "/srv/jobs/part.OTP"); // the application's file name comes back
}

// Each case lets exactly one value fail, so the button stops after the reopen with the refusal
// text. It writes no setting or description and does not reload or save, and the file name is
// still restored.
TEST_F(SaveConfigButton, SecurityModeRefusesAnAreaBelowZeroBeforeWritingAnything) {
    host.bSecurityMode = 1;
    const struct {
        const char* what;
        const char* name;
        long value; // -1: the value cannot be read
    } cases[] = {{"DataAddrInFlash0 below DataSize1", "DataAddrInFlash0", 0xFF},
                 {"DataAddrInFlash3 below DataSize1", "DataAddrInFlash3", 0x80},
                 {"DataSize1 missing", "DataSize1", -1}};
    for (const auto& c : cases) {
        // The altered copy is swapped in for the run and swapped back at the end of the loop, so
        // every case starts from the fixture's unchanged values.
        auto changed = values;
        if (c.value < 0)
            changed.erase(c.name);
        else
            changed[c.name] = static_cast<ULONG>(c.value);
        std::swap(values, changed);
        calls.clear();
        EXPECT_EQ(spc::OnButtonSaveconfig(host), 0) << c.what;
        // Three calls means question, reopen and error. Any setting, modify, reload or save would
        // make the count larger.
        ASSERT_EQ(calls.size(), 3u) << c.what;
        EXPECT_EQ(calls[1], "open /srv/jobs/part.OTP") << c.what;
        EXPECT_EQ(calls[2], std::string("error ") + spc::kTextRewriteRefused) << c.what;
        EXPECT_EQ(fileName, "/srv/jobs/part.OTP") << c.what;
        std::swap(values, changed);
    }
}

// With size 0x10 and first area 0x10 the first data address is 0x10 - 0x10 = 0. The next areas
// become 0x20 - 0x10 = 16, 32 and 48, and DataAddrInFlash1 is always written as 0X10000.
TEST(SaveConfigPlan, AreasMoveDownByTheFirstSize) {
    const spc::DescriptionValues v{0x10, 0x10, 0x20, 0x30, 0x40};
    const auto plan = spc::PlanDescriptionRewrite(v, "");
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->firstDataAddress, 0u);
    EXPECT_EQ(plan->texts,
              (std::vector<std::string>{"DataAddrInFlash1=0X10000", "DataAddrInFlash2=16",
                                        "DataAddrInFlash3=32", "DataAddrInFlash4=48", "DeviceName="}));
    // Slots without an area (address 0) stay as they are.
    const auto unused = spc::PlanDescriptionRewrite({0x10, 0x20, 0x20, 0, 0}, "X");
    ASSERT_TRUE(unused);
    EXPECT_EQ(unused->texts,
              (std::vector<std::string>{"DataAddrInFlash1=0X10000", "DataAddrInFlash2=16", "DeviceName=X"}));
    // The first area 0x10 is below the size 0x11, so there is no plan.
    EXPECT_FALSE(spc::PlanDescriptionRewrite({0x11, 0x10, 0x20, 0x30, 0x40}, "X"));
    // The fourth value, 0x10, is below the size 0x11, so the plan is refused even though the first
    // area fits and the last slot is unused.
    EXPECT_FALSE(spc::PlanDescriptionRewrite({0x11, 0x20, 0x20, 0x10, 0}, "X"));
}

} // namespace
