// A device description downloaded through the operation layer reaches the
// simulated writer intact, and the writer sizes the chip in its socket by it;
// one whose check sum does not hold is refused and changes nothing.
#include "Descriptions.h"
#include "SimFixture.h"

#include "writer/protocol/AreaLayout.h"

#include <algorithm>
#include <cstring>

namespace {

namespace ly = lathom::layout;

class SimDescription : public SimFixture {
protected:
    int Download(std::vector<BYTE>& area) {
        info.pbyDeviceDescription = area.data();
        info.dwDeviceDescriptionLen = static_cast<DWORD>(area.size());
        const int r = Run(FUN_DOWNLOAD, DATA_TYPE_DEVICE_DESCRIPTION);
        info.pbyDeviceDescription = nullptr;
        info.dwDeviceDescriptionLen = 0;
        return r;
    }
};

TEST_F(SimDescription, WriterSizesTheChipByTheDownloadedDescription) {
    auto& w = Connected();
    auto area = TestDescription("QZTEST1", 0x800);
    ASSERT_TRUE(ly::CheckSumHolds(area));
    ASSERT_EQ(Download(area), 0);

    const auto& stored = w.Stores().at(DATA_TYPE_DEVICE_DESCRIPTION);
    EXPECT_EQ(stored, area);
    const auto spans = ly::LocateDdfFields(stored);
    ASSERT_TRUE(spans.has_value());
    EXPECT_EQ(spans->total, stored.size());
    EXPECT_TRUE(ly::CheckSumHolds(stored));

    ASSERT_TRUE(w.Ddf().has_value());
    EXPECT_EQ(w.Ddf()->icName, "QZTEST1");
    EXPECT_EQ(w.GetChip().areas.at(0).size(), 0x800u);
    EXPECT_EQ(w.GetChip().areas.at(sim::kSimAreaOption).size(), 64u);
    EXPECT_EQ(w.GetChip().areas.count(sim::kSimAreaData), 0u);
    EXPECT_NE(w.Dump().find("ddf ic=QZTEST1 chips=1 code=0x800@0x10000 option=0x40@0x10800 datasize=0x842\n"),
              std::string::npos)
        << w.Dump();
    EXPECT_TRUE(w.Violations().empty());

    // A whole-chip Write puts each image of the ROM where the description says.
    std::vector<BYTE> rom(0x842);
    for (std::size_t i = 0; i < rom.size(); ++i)
        rom[i] = static_cast<BYTE>(i * 7 + 3);
    info.pBody = reinterpret_cast<_stBODYINFO*>(&body);
    info.pbyROMData = rom.data();
    info.dwROMDataLen = static_cast<DWORD>(rom.size());
    ASSERT_EQ(Run(FUN_DOWNLOAD, DATA_TYPE_DOWNLOAD_ALL), 0);
    window.positions.clear();
    ASSERT_EQ(Run(FUN_WRITE, 0xFF), 0);
    // The writer's address runs through the whole image (code, option and its
    // checksum), so the bar reaches its end, not the code's share of it.
    ASSERT_FALSE(window.positions.empty());
    EXPECT_EQ(*std::max_element(window.positions.begin(), window.positions.end()), 100);
    EXPECT_EQ(Run(FUN_VERIFY, 0xFF), 0);
    EXPECT_EQ(w.GetChip().areas.at(0), std::vector<BYTE>(rom.begin(), rom.begin() + 0x800));
    EXPECT_EQ(w.GetChip().areas.at(sim::kSimAreaOption),
              std::vector<BYTE>(rom.begin() + 0x800, rom.begin() + 0x840));

    // An option image changed behind the writer's back fails the verify.
    w.GetChip().areas.at(sim::kSimAreaOption)[5] ^= 0xFF;
    EXPECT_EQ(Run(FUN_VERIFY, 0xFF), writer::WRITER_ERROR_VERIFY);
    info.pbyROMData = nullptr;
    info.dwROMDataLen = 0;
}

TEST_F(SimDescription, UnreadableDescriptionIsRefusedAndKeepsTheSizes) {
    const struct {
        const char* what;
        void (*spoil)(std::vector<BYTE>&);
    } cases[] = {
        {"check sum", [](std::vector<BYTE>& a) { a[ly::DdfFixedOffset(ly::kVersion)] ^= 1; }},
        {"cut short", [](std::vector<BYTE>& a) { a.resize(a.size() - 1); }},
        {"DDSize", [](std::vector<BYTE>& a) { a[0] += 1; }},
        {"second chip", [](std::vector<BYTE>& a) { a.insert(a.end(), 20, 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sim::VirtualWriter w(sim::WriterConfig{});
        auto area = TestDescription("QZTEST1", 0x800);
        c.spoil(area);
        w.Load(DATA_TYPE_DEVICE_DESCRIPTION, area);
        EXPECT_FALSE(w.Ddf().has_value());
        ASSERT_EQ(w.Violations().size(), 1u);
        EXPECT_EQ(w.Violations()[0].rfind("device description refused: ", 0), 0u) << w.Violations()[0];
        EXPECT_EQ(w.GetChip().areas.at(0).size(), sim::WriterConfig{}.chipSize);
        EXPECT_NE(w.Dump().find("ddf none\n"), std::string::npos);
    }

    // Through the operation layer: the transfer itself succeeds, the writer lists why
    // it refused the description, and a good one afterwards still sizes the chip.
    auto& w = Connected();
    auto bad = TestDescription("QZTEST1", 0x800);
    bad[ly::DdfFixedOffset(ly::kDeviceName)] ^= 0x20;
    EXPECT_EQ(Download(bad), 0);
    EXPECT_FALSE(w.Ddf().has_value());
    EXPECT_EQ(bus.Violations().size(), 1u);
    auto good = TestDescription("QZTEST2", 0x400);
    EXPECT_EQ(Download(good), 0);
    ASSERT_TRUE(w.Ddf().has_value());
    EXPECT_EQ(w.GetChip().areas.at(0).size(), 0x400u);
}

} // namespace
