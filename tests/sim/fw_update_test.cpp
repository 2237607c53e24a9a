// The writer's firmware update as the host drives it, frame by frame: the signature
// erase restarts the application into its boot loader, the image is erased, written
// and read back, the signature restarts the new application, which then reports the
// identifier and minor version its image carries. Then the faults an update must
// survive, and the uploads of display data and of the checksum record.
#include "../support/named_case.h"
#include "SimHost.h"

#include "sim/writer/daemon/Scenario.h"
#include "writer/protocol/DataKinds.h"
#include "writer/protocol/LcdData.h"

#include <gtest/gtest.h>

#include "tests/support/named_case.h"
#include <filesystem>
#include <fstream>
#include <regex>

using namespace simtest;
using writer::Block;
namespace fw = writer::firmware;

namespace {

using quillon_test::kByName;
using quillon_test::PrintTo;

constexpr WORD kPid8009 = 0x8009;

// The host's half of the firmware commands, each run to its end.
struct FirmwareHost : Host {
    // A page erase: the report, then its status until it reads done; false while it
    // never does within `limit` reads.
    bool Erase(DWORD page, int limit = 50) {
        const auto report = writer::PageEraseReport(page);
        bus.Handle({Op::SetFeature, 0, handle, 0, 0, {report.begin(), report.end()}});
        for (int i = 0; i < limit; ++i) {
            auto r = bus.Handle({Op::GetFeature, 0, handle, 9, 0, {report.begin(), report.end()}});
            if (r.ok && r.payload.size() == 9 && r.payload[1] != writer::ACK_BUSY)
                return true;
        }
        return false;
    }
    bool FirmwareDone(BYTE code) {
        auto a = Ack();
        if (!a || (*a)[0] != writer::InvertedAck(code))
            return false;
        for (int i = 0; i < 50; ++i) {
            auto s = Ack();
            if (!s)
                return false;
            if ((*s)[0] != writer::ACK_BUSY)
                return (*s)[0] == writer::ACK_DONE;
        }
        return false;
    }
    bool WriteFw(DWORD address, std::span<const BYTE> data) {
        if (!Cmd(writer::FirmwareCommand(writer::USB_CMD_FW_WRITE, address, static_cast<DWORD>(data.size()))))
            return false;
        auto a = Ack();
        if (!a || (*a)[0] != writer::InvertedAck(writer::USB_CMD_FW_WRITE))
            return false;
        for (std::size_t done = 0; done < data.size(); done += 64) {
            std::vector<BYTE> block(64, 0);
            std::copy_n(data.begin() + static_cast<long>(done), std::min<std::size_t>(64, data.size() - done),
                        block.begin());
            if (!Write(block))
                return false;
        }
        return FirmwareDoneStatus();
    }
    bool FirmwareDoneStatus() {
        for (int i = 0; i < 50; ++i) {
            auto s = Ack();
            if (!s)
                return false;
            if ((*s)[0] != writer::ACK_BUSY)
                return (*s)[0] == writer::ACK_DONE;
        }
        return false;
    }
    std::optional<std::vector<BYTE>> ReadFw(DWORD address, DWORD length) {
        if (!Cmd(writer::FirmwareCommand(writer::USB_CMD_FW_READ, address, length)))
            return std::nullopt;
        auto a = Ack();
        if (!a || (*a)[0] != writer::InvertedAck(writer::USB_CMD_FW_READ))
            return std::nullopt;
        std::vector<BYTE> out;
        for (DWORD done = 0; done < length; done += 64) {
            auto b = Read(64);
            if (!b)
                return std::nullopt;
            out.insert(out.end(), b->begin(), b->end());
        }
        out.resize(length);
        if (!FirmwareDoneStatus())
            return std::nullopt;
        return out;
    }
    bool Sign() {
        return Cmd({writer::USB_CMD_SIGNATURE, fw::kSignature0, fw::kSignature1}) &&
               FirmwareDone(writer::USB_CMD_SIGNATURE);
    }
    // Enumerations of one product id until the writer is found, as the host's
    // reconnect loop does; the number of misses, or -1 when it never came back.
    int Reconnect(WORD pid = kPid8009, int tries = 400) {
        for (int i = 0; i < tries; ++i)
            if (!Enumerate(pid).empty())
                return Open() ? i : -1;
        return -1;
    }
    std::optional<Block> DeviceInfo() {
        if (!Cmd({writer::USB_CMD_DEVICE_INFO}))
            return std::nullopt;
        return Ack();
    }
};

// A fictional application image of the update's full size, naming itself.
std::vector<BYTE> Image(WORD id, BYTE minor) {
    std::vector<BYTE> image(fw::kImageSize, 0xFF);
    for (std::size_t i = 0; i < 0x2000; ++i)
        image[i] = static_cast<BYTE>(i * 5 + id);
    writer::PutLe16(&image[fw::kImageIdAddress - fw::kImageStart], id);
    image[fw::kImageMinorAddress - fw::kImageStart] = minor;
    return image;
}

class WriterFirmwareUpdate : public ::testing::Test {
protected:
    // A type-3 writer due for an update, restarting on its own as the daemon's do.
    void Make(const std::string& keys) {
        sim::WriterConfig c;
        c.restart = true;
        std::vector<std::string> errors;
        sim::ApplyWriterKeys(c, common(keys), errors);
        ASSERT_TRUE(errors.empty()) << errors.front();
        bus.AddWriter(c);
        ASSERT_TRUE(host.Open());
    }
    static sim::common::KeyList common(const std::string& keys) { return sim::common::SplitKeys(keys); }
    void Arm(const std::string& keys) { ASSERT_TRUE(Control(bus, "fault writer=1 " + keys)) << keys; }
    sim::VirtualWriter& W() { return *bus.Writer(1); }

    // The steps of an update up to the signature; false at the first that fails.
    bool EraseAndWrite(const std::vector<BYTE>& image) {
        if (!host.Erase(fw::kSignaturePage) || host.Reconnect() < 0)
            return false;
        for (DWORD page = fw::kImageStart / fw::kPageSize; page < fw::kSignaturePage; ++page)
            if (!host.Erase(page))
                return false;
        const DWORD lastPage = fw::kSignatureAddress - fw::kImageStart;
        return host.WriteFw(fw::kImageStart, std::span(image).first(lastPage)) &&
               host.WriteFw(fw::kSignatureAddress, std::span(image).subspan(lastPage));
    }

    sim::WriterBus bus;
    FirmwareHost host{{bus}};
};

struct ImageCase {
    const char* name;
    WORD id;
    BYTE minor;
};

class WriterFirmwareImages : public WriterFirmwareUpdate, public ::testing::WithParamInterface<ImageCase> {};

TEST_P(WriterFirmwareImages, TheRestartedWriterReportsWhatItsImageCarries) {
    Make("pid=0x8009 fw=0x0127 id=1.2.3.4 fwid=0x0127");
    ASSERT_TRUE(Control(bus, "load writer=1 kind=33 hex=08001B00E0FF"));
    const auto image = Image(GetParam().id, GetParam().minor);
    ASSERT_TRUE(EraseAndWrite(image));
    auto back = host.ReadFw(fw::kImageStart, fw::kImageSize);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, image);
    EXPECT_EQ(W().Config().fwId, 0x0127); // nothing reported before the new firmware runs

    ASSERT_TRUE(host.Sign());
    EXPECT_TRUE(W().SignatureValid());
    ASSERT_GE(host.Reconnect(), 0);
    EXPECT_FALSE(W().Bootloader());
    auto info = host.DeviceInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(writer::Le16(&(*info)[writer::devinfo::kFirmwareId]), GetParam().id);
    EXPECT_EQ((*info)[writer::devinfo::kSignature], fw::kSignature0);
    host.Status(writer::STATUS_SUB_WRITER); // the two initialising polls
    host.Status(writer::STATUS_SUB_WRITER);
    auto version = host.Status(writer::STATUS_SUB_VERSION);
    ASSERT_TRUE(version);
    EXPECT_EQ(writer::Le16(&(*version)[writer::version::kVersion]), GetParam().id);
    EXPECT_EQ((*version)[writer::version::kMinor], GetParam().minor);
    auto signedImage = image;
    signedImage[fw::kSignatureAddress - fw::kImageStart] = fw::kSignature0;
    signedImage[fw::kSignatureAddress - fw::kImageStart + 1] = fw::kSignature1;
    EXPECT_TRUE(std::equal(signedImage.begin(), signedImage.end(), W().Flash().begin() + fw::kImageStart));
    // The new firmware holds no display data until the host downloads it again; the
    // writer's own ID stays.
    EXPECT_EQ(W().Stores().count(writer::DATA_TYPE_LCD_DATA), 0u);
    std::vector<BYTE> header;
    ASSERT_EQ(host.Upload(writer::DATA_TYPE_LCD_DATA, 32, header, writer::lcd::kSubHeader), 0);
    EXPECT_EQ(header, std::vector<BYTE>(32, 0xFF));
    std::vector<BYTE> writerInfo;
    ASSERT_EQ(host.Upload(writer::DATA_TYPE_WRITER_INFORMATION, writer::writerinfo::kSize, writerInfo), 0);
    EXPECT_EQ(writerInfo[writer::writerinfo::kId + 3], 4);
    EXPECT_TRUE(bus.Violations().empty());
}

INSTANTIATE_TEST_SUITE_P(Images, WriterFirmwareImages,
                         ::testing::Values(ImageCase{"Standard", 0x012D, 0},
                                           ImageCase{"Customised", 0xE50A, 0x13}),
                         kByName);

TEST_F(WriterFirmwareUpdate, AnImageThatNamesNothingKeepsTheScenarioIdentity) {
    Make("fw=0x0127 fwid=0x0127 minor=2");
    auto image = Image(0x012D, 0);
    writer::PutLe16(&image[fw::kImageIdAddress - fw::kImageStart], fw::kImageIdErased);
    ASSERT_TRUE(EraseAndWrite(image));
    ASSERT_TRUE(host.Sign());
    ASSERT_GE(host.Reconnect(), 0);
    EXPECT_EQ(W().Config().fwId, 0x0127);
    EXPECT_EQ(W().Config().minor, 2);
}

// What each fault leaves of an update, seen from the host.
struct FaultCase {
    const char* name;
    const char* fault;
    bool signatureErased; // the signature page erase went through
    bool readBackEqual;
    int failPage = -1; // an application page whose erase never ends
};

class WriterFirmwareFaults : public WriterFirmwareUpdate, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(WriterFirmwareFaults, LeaveTheUpdateWhereTheHostCanSeeIt) {
    Make("fw=0x0127 fwid=0x0127");
    Arm(GetParam().fault);
    const bool erased = host.Erase(fw::kSignaturePage);
    EXPECT_EQ(erased, GetParam().signatureErased);
    if (!erased) {
        // The page kept its signature, and the application still runs on the same handle.
        EXPECT_TRUE(W().SignatureValid());
        EXPECT_FALSE(W().Bootloader());
        EXPECT_TRUE(host.Status(writer::STATUS_SUB_WRITER));
        // Only the signature page's erase was refused, and only once.
        EXPECT_TRUE(host.Erase(fw::kImageStart / fw::kPageSize));
        EXPECT_TRUE(host.Erase(fw::kSignaturePage));
        return;
    }
    ASSERT_GE(host.Reconnect(), 0);
    const auto image = Image(0x012D, 0);
    for (DWORD page = fw::kImageStart / fw::kPageSize; page < fw::kSignaturePage; ++page)
        EXPECT_EQ(host.Erase(page), static_cast<int>(page) != GetParam().failPage) << page;
    ASSERT_TRUE(host.WriteFw(fw::kImageStart, image));
    auto back = host.ReadFw(fw::kImageStart, fw::kImageSize);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back == image, GetParam().readBackEqual);
    if (!GetParam().readBackEqual) {
        EXPECT_EQ(std::mismatch(back->begin(), back->end(), image.begin()).first - back->begin(), 0x10);
        EXPECT_TRUE(
            std::equal(image.begin(), image.end(), W().Flash().begin() + fw::kImageStart)); // flash intact
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, WriterFirmwareFaults,
    ::testing::Values(FaultCase{"SignatureEraseFails", "kind=erase-fail page=124", false, true},
                      FaultCase{"AnotherPagesEraseFailureSparesTheSignature", "kind=erase-fail page=9", true,
                                true, 9},
                      FaultCase{"OneReadBackByteChanged", "kind=readback addr=0x1210", true, false}),
    kByName);

struct AbsentCase {
    const char* name;
    const char* fault;
    int misses; // -1: not back within the host's 400 tries
};

class WriterAbsentAfterReset : public WriterFirmwareUpdate,
                               public ::testing::WithParamInterface<AbsentCase> {};

TEST_P(WriterAbsentAfterReset, MissesTheEnumerationsOfTheChosenReset) {
    Make("fw=0x0127 fwid=0x0127 resetabsent=1");
    Arm(GetParam().fault);
    ASSERT_TRUE(EraseAndWrite(Image(0x012D, 0))); // the first reset is not the one
    ASSERT_TRUE(host.Sign());
    EXPECT_EQ(host.Reconnect(), GetParam().misses);
    ASSERT_TRUE(Control(bus, "plug writer=1"));
}

INSTANTIATE_TEST_SUITE_P(Resets, WriterAbsentAfterReset,
                         ::testing::Values(AbsentCase{"ForACount", "kind=reset-absent at=2 absent=7", 7},
                                           AbsentCase{"ForEver", "kind=reset-absent at=2", -1}),
                         kByName);

TEST_F(WriterFirmwareUpdate, AVariantComesBackAsAnotherModelOnceItsApplicationStarts) {
    Make("pid=0x8023 resetpid=0x8009 fw=0x0127 fwid=0x0127");
    ASSERT_TRUE(host.Erase(fw::kSignaturePage));
    // The boot loader still answers as the model that went down.
    EXPECT_EQ(host.Reconnect(0x8023), 1);
    EXPECT_TRUE(host.Enumerate(kPid8009).empty());
    ASSERT_TRUE(host.WriteFw(fw::kImageStart, Image(0x012D, 0)));
    ASSERT_TRUE(host.Sign());
    EXPECT_EQ(host.Reconnect(kPid8009), 1);
    EXPECT_TRUE(host.Enumerate(0x8023).empty());
    EXPECT_EQ(W().Config().fwId, 0x012D);
}

TEST_F(WriterFirmwareUpdate, AWriterInItsBootLoaderHasNoSignatureToReport) {
    Make("bootloader=1");
    EXPECT_FALSE(W().SignatureValid());
    auto info = host.DeviceInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ((*info)[writer::devinfo::kSignature], 0);
    EXPECT_FALSE(host.Status(writer::STATUS_SUB_VERSION)); // only the firmware commands answer
}

// Uploads of the kinds the update and the read-lock dialog ask for.
struct UploadCase {
    const char* name;
    const char* load; // control request, or "" for none
    BYTE kind;
    std::size_t length;
    std::vector<BYTE> head; // the first bytes expected
    BYTE subType = 0;
};

class WriterUploads : public WriterFirmwareUpdate, public ::testing::WithParamInterface<UploadCase> {};

TEST_P(WriterUploads, AnswerFromWhatWasLoadedOrTheChip) {
    Make("");
    // A checksum record in the chip's option area, which the writer reads from the chip.
    ASSERT_TRUE(Control(bus, "chip writer=1 area=1 hex=3412CDAB"));
    ASSERT_TRUE(Control(bus, "lock writer=1 value=1"));
    EXPECT_EQ(W().GetChip().areas.at(sim::kSimAreaOption).size(), 4u);
    if (*GetParam().load) {
        ASSERT_TRUE(Control(bus, GetParam().load));
    }
    std::vector<BYTE> out;
    ASSERT_EQ(host.Upload(GetParam().kind, GetParam().length, out, GetParam().subType), 0);
    ASSERT_EQ(out.size(), GetParam().length);
    EXPECT_TRUE(std::equal(GetParam().head.begin(), GetParam().head.end(), out.begin()));
    EXPECT_EQ(out.back(), 0xFF); // beyond what is held: erased
}

INSTANTIATE_TEST_SUITE_P(Kinds, WriterUploads,
                         ::testing::Values(UploadCase{"LcdDataLoaded",
                                                      "load writer=1 kind=33 hex=08001B00E0FF",
                                                      writer::DATA_TYPE_LCD_DATA,
                                                      64,
                                                      {0x08, 0x00, 0x1B, 0x00, 0xE0, 0xFF}},
                                           // The factory's display data: the header part
                                           // of version 0x0020.
                                           UploadCase{"LcdHeaderFromTheFactory",
                                                      "",
                                                      writer::DATA_TYPE_LCD_DATA,
                                                      64,
                                                      {0x22, 0x00, 0x20, 0x00, 0x00},
                                                      writer::lcd::kSubHeader},
                                           // Each part answers for its own sub-data type.
                                           UploadCase{"LcdPartOfTheAskedSubType",
                                                      "load writer=1 kind=33 sub=3 hex=0300AB",
                                                      writer::DATA_TYPE_LCD_DATA,
                                                      64,
                                                      {0x03, 0x00, 0xAB},
                                                      writer::lcd::kSubOption},
                                           UploadCase{"ChecksumFromTheLockedChip",
                                                      "",
                                                      writer::DATA_TYPE_CHECKSUM_DATA,
                                                      64,
                                                      {0x34, 0x12, 0xCD, 0xAB}},
                                           UploadCase{"ChecksumLoadedWins",
                                                      "load writer=1 kind=17 hex=0102",
                                                      writer::DATA_TYPE_CHECKSUM_DATA,
                                                      400,
                                                      {0x01, 0x02, 0xFF}}),
                         kByName);

TEST(WriterFirmwareScenario, LoadSectionsFillStoresAndBusDefaultsApplyToAddedWriters) {
    const auto file =
        std::filesystem::temp_directory_path() /
        ("fw-scenario-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".ini");
    {
        std::ofstream out(file);
        out << "[Writer1]\npid=0x8009 fw=0x0127 fwid=0x0127\n[Load1]\nwriter=1 kind=33 hex=08001B00E0FF\n";
    }
    sim::WriterBus bus;
    bus.Defaults().restart = true;
    sim::BusPacing pacing;
    std::vector<std::string> errors;
    ASSERT_TRUE(sim::LoadScenario(file, bus, pacing, errors)) << (errors.empty() ? "" : errors.front());
    std::filesystem::remove(file);
    ASSERT_EQ(bus.WriterCount(), 1);
    EXPECT_TRUE(bus.Writer(1)->Config().restart);
    EXPECT_EQ(bus.Writer(1)->Stores().at(writer::DATA_TYPE_LCD_DATA).size(), 6u);
    ASSERT_TRUE(Control(bus, "add pid=0x8007"));
    EXPECT_TRUE(bus.Writer(2)->Config().restart);
}

// The shipped images follow the layout: each names, where a writer reads it, the
// identifier and minor version its file name carries.
TEST(ShippedFirmwareImages, NameThemselvesAsTheirFileNamesDo) {
    const std::filesystem::path folder = std::filesystem::path(QUILLON_SOURCE_DIR) / "data" / "WriterFW";
    const std::regex name(R"(^[A-Za-z]+_([0-9A-Fa-f]{4})(?:_([0-9A-Fa-f]{2}))?\.(hex|HEX)$)");
    int seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::smatch m;
        const std::string file = entry.path().filename().string();
        if (!std::regex_match(file, m, name))
            continue;
        SCOPED_TRACE(file);
        ++seen;
        std::vector<BYTE> flash(fw::kFlashSize, 0xFF);
        std::ifstream in(entry.path());
        std::string line;
        bool end = false;
        while (std::getline(in, line) && !end) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            ASSERT_TRUE(line.size() >= 11 && line[0] == ':');
            auto byte = [&](std::size_t i) {
                return static_cast<BYTE>(std::stoul(line.substr(1 + 2 * i, 2), nullptr, 16));
            };
            const BYTE count = byte(0), type = byte(3);
            const DWORD address = static_cast<DWORD>(byte(1) << 8 | byte(2));
            ASSERT_TRUE(type == 0 || type == 1) << line;
            end = type == 1;
            for (BYTE i = 0; i < count; ++i) {
                ASSERT_GE(address + i, fw::kImageStart);
                ASSERT_LE(address + i, fw::kImageEnd);
                flash[address + i] = byte(4 + i);
            }
        }
        EXPECT_TRUE(end);
        EXPECT_EQ(writer::Le16(&flash[fw::kImageIdAddress]), std::stoul(m[1].str(), nullptr, 16));
        EXPECT_EQ(flash[fw::kImageMinorAddress], m[2].matched ? std::stoul(m[2].str(), nullptr, 16) : 0u);
    }
    EXPECT_GE(seen, 1);
}

} // namespace
