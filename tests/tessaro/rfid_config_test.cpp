// The RFID configuration loader over temporary program folders whose files are
// scrambled with the project's own encoder: what is refused with which message,
// what is accepted, and that no decoded copy stays in the private temporary folder.
#include "cfgcodec/CfgCodec.h"
#include "platform/paths.h"
#include "tessaro/settings/RfidConfig.h"

#include "support/file_test.h"
#include "support/named_case.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using quillon_test::PrintTo;

// The IC names the loader is told it knows, passed through Knows as its filter; "QZ9Z9" is outside
// this set, so the UnknownIC case is refused.
const std::set<std::string> kKnown = {"QZ5H1", "QZ5H2", "QZ5H7"};
bool Knows(const std::string& name) {
    return kKnown.count(name) != 0;
}

// Each option line must end in a newline, because the options are joined straight onto
// "[CODECHK]". Passing "" as chk leaves an empty line under that section, and AcceptedEdgeCases
// expects wChkSum 0 for it.
std::string Cfg(const std::string& name, const std::string& options, const std::string& chk = "CHKSUM=16") {
    return "[BODY]\nName=" + name + "\n[OPTION]\n" + options + "[CODECHK]\n" + chk + "\n";
}

// Options flagged 0 need a value in the ID-code file and those flagged 1 must not have one. The
// number after the kind is a bit width for TYPE_IN and an entry count for OPT_SEL; Width0, Width65
// and Count65 show that 0 and 65 are refused. OPT_SEL is followed by mask and name pairs.
const std::string kH1Options = "AgentID=0,TYPE_IN,8,Agent\nCustomerID=0,TYPE_IN,8,Customer\n"
                               "CategoryID=0,TYPE_IN,8,Category\nProductID=1,TYPE_IN,56,Product\n"
                               "Modal=1,OPT_SEL,2,Mode,0,Normal,1,Fast\n";
const std::string kH1 = Cfg("QZ5H1", kH1Options);
// The values are read as hex and must fit their option's width. For example, 123 has three hex
// digits, which needs 12 bits, so it does not fit AgentID's 8 bits and IdcValueWiderThanOption is
// refused.
const std::string kH1Idc = "[QZ5H1]\nAgentID=12\nCustomerID=34\nCategoryID=56\n";

// The name becomes the instance's test name through the lambda at the end of
// INSTANTIATE_TEST_SUITE_P, so each must be unique and usable as an identifier.
struct LoaderCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> cfgs; // file name, plain text (scrambled when written)
    std::optional<std::string> idc;                        // plain text; none: no file
    int msgId;                                             // 0: accepted
    bool scramble = true;                                  // false: files written as plain text
};

class RfidLoader : public quillon_test::FileTest, public ::testing::WithParamInterface<LoaderCase> {
protected:
    void WriteScrambled(const std::string& name, const std::string& text, bool scramble = true) {
        const auto folder = m_dir / "RFID";
        std::filesystem::create_directories(folder);
        const auto plain = m_dir / "plain.txt";
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before EncodeCfg or rename reads it.
        std::ofstream(plain, std::ios::binary) << text;
        if (scramble)
            ASSERT_EQ(EncodeCfg(plain, folder / name), CFG_OK);
        else
            std::filesystem::rename(plain, folder / name);
        // After a rename plain.txt is already gone, and remove just reports false.
        std::filesystem::remove(plain);
    }
    void Make(const LoaderCase& c) {
        // The folder is created even when there are no files, so NoCfg tests an empty RFID folder
        // rather than a missing one.
        std::filesystem::create_directories(m_dir / "RFID");
        for (const auto& [file, text] : c.cfgs)
            WriteScrambled(file, text, c.scramble);
        // The ID-code file takes the default and is scrambled even when c.scramble is false, so
        // CfgNotScrambled only exercises plain configuration files.
        if (c.idc)
            WriteScrambled(rfid::kIdCodeFileName, *c.idc);
    }
    // Each matching entry adds its bool to n, one per leftover file in the shared temporary
    // folder.
    static int DecodedFilesLeft() {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator(platform::TempFolder()))
            n += e.path().filename().string().starts_with(rfid::kTempPrefix);
        return n;
    }
    rfid::LoadResult Load(RfidMap& map) { return rfid::LoadRfidCFG(m_dir, Knows, map); }
};

TEST_P(RfidLoader, RefusesWithItsMessageAndLeavesNoDecodedFile) {
    const LoaderCase& c = GetParam();
    Make(c);
    RfidMap map;
    const auto r = Load(map);
    // ok must be true exactly when no message is expected.
    EXPECT_EQ(r.ok, c.msgId == 0);
    EXPECT_EQ(r.msgId, c.msgId);
    EXPECT_EQ(DecodedFilesLeft(), 0);
}

// Only the first match in kH1 is replaced. from must occur in kH1, since find returning npos makes
// replace throw std::out_of_range.
std::string H1With(const std::string& from, const std::string& to) {
    std::string s = kH1;
    s.replace(s.find(from), from.size(), to);
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RfidLoader,
    ::testing::Values(
        LoaderCase{"NoCfg", {}, kH1Idc, IDS_NO_RFID_CFG},
        LoaderCase{"UnknownIC",
                   {{"A.CFG", Cfg("QZ9Z9", "ProductID=1,TYPE_IN,8,P\n")}},
                   "[QZ9Z9]\n",
                   IDS_BAD_RFID_CFG},
        LoaderCase{"KindFoo", {{"A.CFG", H1With("OPT_SEL", "FOO")}}, kH1Idc, IDS_BAD_RFID_CFG},
        LoaderCase{"Width0", {{"A.CFG", H1With("TYPE_IN,56", "TYPE_IN,0")}}, kH1Idc, IDS_BAD_RFID_CFG},
        LoaderCase{"Width65", {{"A.CFG", H1With("TYPE_IN,56", "TYPE_IN,65")}}, kH1Idc, IDS_BAD_RFID_CFG},
        LoaderCase{"Count65", {{"A.CFG", H1With("OPT_SEL,2", "OPT_SEL,65")}}, kH1Idc, IDS_BAD_RFID_CFG},
        LoaderCase{"Checksum17", {{"A.CFG", H1With("CHKSUM=16", "CHKSUM=17")}}, kH1Idc, IDS_BAD_RFID_CFG},
        LoaderCase{"CfgNotScrambled", {{"A.CFG", kH1}}, std::nullopt, IDS_BAD_RFID_CFG, false},
        LoaderCase{"NoIdc", {{"A.CFG", kH1}}, std::nullopt, IDS_NO_IDC},
        LoaderCase{
            "IdcLacksFixedValue", {{"A.CFG", kH1}}, "[QZ5H1]\nAgentID=12\nCustomerID=34\n", IDS_BAD_IDC},
        LoaderCase{"IdcValueForOpenOption", {{"A.CFG", kH1}}, kH1Idc + "ProductID=1\n", IDS_BAD_IDC},
        LoaderCase{"IdcValueWiderThanOption",
                   {{"A.CFG", kH1}},
                   "[QZ5H1]\nAgentID=123\nCustomerID=34\nCategoryID=56\n",
                   IDS_BAD_IDC},
        LoaderCase{"IdcValueAbove64Bits",
                   {{"A.CFG", H1With("TYPE_IN,8,Agent", "TYPE_IN,64,Agent")}},
                   "[QZ5H1]\nAgentID=1FFFFFFFFFFFFFFFF\nCustomerID=34\nCategoryID=56\n",
                   IDS_BAD_IDC},
        LoaderCase{"Accepted", {{"a.cfg", kH1}}, kH1Idc, 0},
        // Four 64-bit fields, a 16-bit checksum and the Modal byte: the widest layout fits the block.
        LoaderCase{
            "WidestLayout",
            {{"A.CFG",
              Cfg("QZ5H2", "AgentID=1,TYPE_IN,64,A\nCustomerID=1,TYPE_IN,64,C\nCategoryID=1,TYPE_IN,64,K\n"
                           "ProductID=1,TYPE_IN,64,P\nModal=1,TYPE_IN,8,M\n")}},
            "[QZ5H2]\n",
            0}),
    [](const auto& row) { return std::string(row.param.name); });

// The map iterates in name order and mOptMap in the order the options are listed in the file. The
// expected values come from the shipped configuration next to the test binary.
TEST_F(RfidLoader, ShippedFolderLoadsItsThreeICs) {
    RfidMap map;
    const auto r = rfid::LoadRfidCFG(QUILLON_TEST_BIN_DIR, Knows, map);
    ASSERT_EQ(r.ok, 1) << r.msgId;
    std::vector<std::string> names;
    for (const auto& [name, ic] : map)
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"QZ5H1", "QZ5H2", "QZ5H7"}));
    const _RFID_IC_INFO& h1 = *map.at("QZ5H1");
    std::vector<std::string> opts;
    for (const auto& o : h1.mOptMap)
        opts.push_back(o->strOptName);
    EXPECT_EQ(opts, (std::vector<std::string>{"AgentID", "CustomerID", "CategoryID", "ProductID", "Modal"}));
    EXPECT_EQ(h1.mOptMap.Find("AgentID")->dw64UserValue, 0x12u);
    EXPECT_EQ(h1.mOptMap.Find("ProductID")->wSubOptNum, 56);
    // Index 1 is the second mask and name pair, "1,Fast", of Modal's "0,Normal,1,Fast".
    EXPECT_EQ(h1.mOptMap.Find("Modal")->pstSubOpt.at(1).strSubOptName, "Fast");
    EXPECT_EQ(h1.wChkSum, 16);
    EXPECT_EQ(map.at("QZ5H2")->mOptMap.Find("CustomerID")->dw64UserValue, 0xABCu);
    EXPECT_EQ(map.at("QZ5H7")->mOptMap.Find("CategoryID")->dw64UserValue, 0x2A5u);
    EXPECT_EQ(DecodedFilesLeft(), 0);
}

TEST_F(RfidLoader, AcceptedEdgeCases) {
    // The empty name is not used here. C.CFG passes "" as its checksum line, and its Modal
    // declares three entries but lists only one pair.
    Make({"",
          {// Sorted order: A.CFG's QZ5H1 wins over B.CFG's.
           {"A.CFG", Cfg("QZ5H1", "ProductID=1,TYPE_IN,56,P\n")},
           {"B.CFG", Cfg("QZ5H1", "ProductID=1,TYPE_IN,8,P\n")},
           {"C.CFG",
            Cfg("QZ5H2", "AgentID=0,TYPE_IN,16,A\nCategoryID=0,TYPE_IN,40,K\nModal=1,OPT_SEL,3,M,4,Four\n",
                "")}},
          "[QZ5H2]\nAgentID=1A2B\nCategoryID=123456789A\n",
          0});
    RfidMap map;
    ASSERT_EQ(Load(map).ok, 1);
    const _RFID_IC_INFO& h1 = *map.at("QZ5H1");
    // A single option here shows that B.CFG's QZ5H1 was ignored entirely rather than merged.
    EXPECT_EQ(h1.mOptMap.size(), 1u);
    EXPECT_EQ(h1.mOptMap.Find("ProductID")->wSubOptNum, 56);
    const _RFID_IC_INFO& h2 = *map.at("QZ5H2");
    EXPECT_EQ(h2.wChkSum, 0);
    EXPECT_EQ(h2.mOptMap.Find("AgentID")->dw64UserValue, 0x1A2Bu);
    // The ten hex digits fill CategoryID's 40 bits, and the four digits of 1A2B fill AgentID's 16.
    EXPECT_EQ(h2.mOptMap.Find("CategoryID")->dw64UserValue, 0x123456789Au);
    const _RFID_OPT& modal = *h2.mOptMap.Find("Modal");
    ASSERT_EQ(modal.pstSubOpt.size(), 3u);
    EXPECT_EQ(modal.pstSubOpt[0].dwMask, 4u);
    EXPECT_EQ(modal.pstSubOpt[0].strSubOptName, "Four");
    // Declared entries beyond the listed pairs stay with mask 0 and an empty name.
    EXPECT_EQ(modal.pstSubOpt[2].dwMask, 0u);
    EXPECT_EQ(modal.pstSubOpt[2].strSubOptName, "");
}

} // namespace
