// The writer model as a host sees it: identities, transfers, chip operations,
// firmware, and the bookkeeping (trace, violations) that tests above rely on.
#include "SimHost.h"
#include "tests/brisalt/Descriptions.h"
#include "tests/support/writer_poll.h"

#include "writer/protocol/AutoCommand.h"
#include "writer/protocol/DataKinds.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace simtest;
using writer::Block;

namespace {

std::vector<BYTE> Pattern(std::size_t n, BYTE seed = 1) {
    std::vector<BYTE> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<BYTE>(seed + i * 7);
    return v;
}

class WriterCore : public ::testing::Test {
protected:
    void SetUp() override {
        sim::WriterConfig c;
        c.id = {1, 2, 3, 4};
        c.busy = 2;
        c.step = 0x400;
        c.resetAbsent = 1;
        c.restart = true;
        bus.AddWriter(c);
        ASSERT_TRUE(host.Open());
    }
    sim::VirtualWriter& W() { return *bus.Writer(1); }
    sim::WriterBus bus;
    Host host{bus};
};

TEST_F(WriterCore, IdentityRecordsCarryTheConfiguredFields) {
    auto v = host.Status(writer::STATUS_SUB_VERSION);
    ASSERT_TRUE(v);
    EXPECT_EQ(writer::Le16(&(*v)[0]), 0x012D);
    EXPECT_EQ(writer::Le16(&(*v)[3]), 0x100);
    EXPECT_EQ((*v)[5], 0x41);

    std::vector<BYTE> info;
    ASSERT_EQ(host.Upload(writer::DATA_TYPE_WRITER_INFORMATION, writer::writerinfo::kSize, info), 0);
    EXPECT_EQ(std::vector<BYTE>(info.begin() + 308, info.end()), (std::vector<BYTE>{1, 2, 3, 4}));
    EXPECT_STREQ(writer::WriterIdText(&info[308]).data(), "1234");
    const BYTE id[] = {12, 0, 7, 255};
    EXPECT_STREQ(writer::WriterIdText(id).data(), "1207255");

    Block devinfo = writer::StatusCommand(0);
    devinfo[0] = writer::USB_CMD_DEVICE_INFO;
    devinfo[1] = 0;
    ASSERT_TRUE(host.Cmd(devinfo));
    auto a = host.Ack();
    ASSERT_TRUE(a);
    EXPECT_EQ((*a)[0], 0xCE);
    EXPECT_EQ((*a)[5], writer::firmware::kSignature0);
}

TEST_F(WriterCore, DownloadKeepsTrueBlockLengthsAndAnswersTheSum) {
    const auto data = Pattern(130);
    EXPECT_EQ(host.Download(writer::DATA_TYPE_DATA, data), 0);
    EXPECT_EQ(W().LastBlocks(), (std::vector<std::size_t>{64, 64, 2}));
    EXPECT_EQ(W().Stores().at(1), data);
    EXPECT_EQ(W().Counters().opPolls, 3); // two busy answers, then done
    EXPECT_EQ(W().RomFlag(), writer::ROM_FLAG_ROM);

    std::vector<BYTE> back;
    EXPECT_EQ(host.Upload(writer::DATA_TYPE_DATA, 200, back), 0);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), back.begin()));
    EXPECT_TRUE(std::all_of(back.begin() + 130, back.end(), [](BYTE b) { return b == 0xFF; }));
}

TEST_F(WriterCore, RomFlagFollowsTheStoredKindsUnlessForced) {
    const std::vector<BYTE> two{0, 0};
    for (BYTE kind : {writer::DATA_TYPE_DEVICE_DESCRIPTION, writer::DATA_TYPE_AUTO_COMMAND,
                      writer::DATA_TYPE_USER_SPECIFIED_DATA, writer::DATA_TYPE_FILE_INFORMATION})
        ASSERT_EQ(host.Download(kind, two), 0);
    auto flag = host.Status(writer::STATUS_SUB_ROM_FLAG);
    EXPECT_EQ((*flag)[0], 0x1E);
    ASSERT_TRUE(Control(bus, "romflag writer=1 value=0x01"));
    EXPECT_EQ((*host.Status(writer::STATUS_SUB_ROM_FLAG))[0], 0x01);
}

TEST_F(WriterCore, ChipOperationsRunInPollTimeAndChangeTheChip) {
    const auto rom = Pattern(0x1000);
    ASSERT_EQ(host.Download(writer::DATA_TYPE_FILE, rom), 0);

    std::vector<Block> seen;
    EXPECT_EQ(host.Run({writer::USB_CMD_WRITE_ALL}, &seen), 0);
    ASSERT_EQ(seen.size(), 4u); // 0x1000 bytes at 0x400 a poll
    EXPECT_EQ(seen[0][0], 0xFF);
    EXPECT_EQ(seen[0][1], writer::USB_CMD_WRITE_ALL);
    EXPECT_EQ(writer::Le24(&seen[0][3]), 0x10400u); // program addresses count from 0x10000
    EXPECT_EQ(writer::Le24(&seen.back()[3]), 0x11000u);
    EXPECT_EQ(W().GetChip().areas[0], rom);

    EXPECT_EQ(host.Run({writer::USB_CMD_VERIFY_ALL}), 0);
    EXPECT_EQ(host.Run(writer::RangeCommand(writer::USB_CMD_BLANK_CHECK, 0, 0x10, 0x20), &seen), 0x21);
    EXPECT_EQ(writer::Le24(&seen.back()[3]), 0x10010u); // the first byte that is not blank

    EXPECT_EQ(host.Run(writer::EraseCommand(0, 0, 0x800)), 0);
    EXPECT_EQ(host.Run(writer::RangeCommand(writer::USB_CMD_VERIFY, 0, 0, 0x1000), &seen), 0x23);
    EXPECT_EQ(writer::Le24(&seen.back()[3]), 0x10000u);

    EXPECT_EQ(host.Run({writer::USB_CMD_LOCK_ALL}), 0);
    EXPECT_EQ(host.Run({writer::USB_CMD_WRITE_ALL}), writer::WRITER_ERROR_LOCKED);
    EXPECT_EQ(host.Run({writer::USB_CMD_ERASE_ALL}), 0);
    EXPECT_EQ(host.Run({writer::USB_CMD_BLANK_CHECK_ALL}), 0);
    EXPECT_FALSE(W().GetChip().locked);
}

// A host that gives up on a Program leaves the writer programming; once time has let
// it end (the finish request), the chip holds the image and the writer is idle. A
// command the writer refuses ends with nothing changed.
TEST_F(WriterCore, ACommandGivenUpOnEndsInTheWriter) {
    const auto rom = Pattern(0x1000);
    ASSERT_EQ(host.Download(writer::DATA_TYPE_FILE, rom), 0);
    EXPECT_EQ(host.Run({writer::USB_CMD_WRITE_ALL}, nullptr, 1), writer::WRITER_NO_ANSWER);
    EXPECT_NE(W().GetChip().areas[0], rom);
    ASSERT_TRUE(Control(bus, "finish writer=1"));
    EXPECT_EQ(W().GetChip().areas[0], rom);
    EXPECT_NE((*host.Status(writer::STATUS_SUB_WRITER))[0], 0xFF);

    ASSERT_EQ(host.Run({writer::USB_CMD_LOCK_ALL}), 0);
    EXPECT_EQ(host.Run({writer::USB_CMD_ERASE_ALL}, nullptr, 1), writer::WRITER_NO_ANSWER);
    ASSERT_TRUE(Control(bus, "finish writer=1"));
    EXPECT_EQ(W().GetChip().areas[0], std::vector<BYTE>(rom.size(), 0xFF));
    ASSERT_TRUE(Control(bus, "finish writer=1")); // nothing left to end
}

// Auto runs the steps its stored block names at byOperation, Lock being 0x20.
TEST_F(WriterCore, AutoRunsTheStepsOfTheStoredBlock) {
    using namespace writer;
    const auto rom = Pattern(0x1000);
    ASSERT_EQ(host.Download(DATA_TYPE_FILE, rom), 0);
    const std::vector<BYTE> blank(0x1000, 0xFF);
    struct Case {
        const char* name;
        std::optional<BYTE> operation; // none: no block stored
        bool lockedBefore;
        int result;
        const std::vector<BYTE>* chipAfter; // null: the chip as it was
        bool lockedAfter;
    };
    const Case cases[] = {
        {"no block", std::nullopt, false, WRITER_ERROR_NO_AUTO, nullptr, false},
        {"user data only", AUTO_OP_USER_DATA, false, WRITER_ERROR_NO_AUTO, nullptr, false},
        {"erase program verify", AUTO_OP_ERASE | AUTO_OP_PROGRAM | AUTO_OP_VERIFY, true, WRITER_OK, &rom,
         false},
        {"and lock", AUTO_OP_ERASE | AUTO_OP_BLANK_CHECK | AUTO_OP_PROGRAM | AUTO_OP_VERIFY | AUTO_OP_LOCK,
         false, WRITER_OK, &rom, true},
        {"erase only", AUTO_OP_ERASE, true, WRITER_OK, &blank, false},
        {"program a locked chip", AUTO_OP_PROGRAM, true, WRITER_ERROR_LOCKED, nullptr, true},
        {"blank check of a programmed chip", AUTO_OP_BLANK_CHECK | AUTO_OP_PROGRAM, false,
         WRITER_ERROR_NOT_BLANK, nullptr, false},
        {"verify without program", AUTO_OP_ERASE | AUTO_OP_VERIFY, false, WRITER_ERROR_VERIFY, nullptr,
         false},
        // Lock is bit 5 of byOperation (byte 2); bit 3 of byte 0, set here, is the length's low byte.
        {"verify is not lock", AUTO_OP_PROGRAM | AUTO_OP_VERIFY, false, WRITER_OK, &rom, false},
    };
    for (const Case& c : cases) {
        W().Stores().erase(DATA_TYPE_AUTO_COMMAND);
        if (c.operation) {
            std::vector<BYTE> block(autocmd::kMinSize + 8, 0); // 0x6A long: bit 3 of byte 0 set
            block[autocmd::kOperation] = *c.operation;
            SealAutoCommand(block);
            ASSERT_EQ(host.Download(DATA_TYPE_AUTO_COMMAND, block), 0) << c.name;
        }
        W().GetChip().areas[0] = Pattern(0x1000, 7);
        W().GetChip().locked = c.lockedBefore;
        const auto before = W().GetChip().areas[0];
        EXPECT_EQ(host.Run({USB_CMD_AUTO}), c.result) << c.name;
        EXPECT_EQ(W().GetChip().areas[0], c.chipAfter ? *c.chipAfter : before) << c.name;
        EXPECT_EQ(W().GetChip().locked, c.lockedAfter) << c.name;
    }
    EXPECT_TRUE(W().Violations().empty());
}

// Auto's steps act on the areas their segments name: an erase segment clears only
// its areas (unless the block asks to erase the whole chip), and Program and
// Verify work on every area of the program segment.
TEST_F(WriterCore, AutoWorksOnTheAreasOfItsSegments) {
    using namespace writer;
    const auto rom = Pattern(0x1000);
    ASSERT_EQ(host.Download(DATA_TYPE_FILE, rom), 0);
    const std::vector<BYTE> romData(rom.begin(), rom.begin() + 0x100);
    const auto oldCode = Pattern(0x1000, 7), oldData = Pattern(0x100, 9);
    const std::vector<BYTE> blankCode(0x1000, 0xFF), blankData(0x100, 0xFF);
    struct Case {
        const char* name;
        BYTE operation, config, eraseAreas, programAreas;
        const std::vector<BYTE>&code, &data; // the chip's program and data areas after
    };
    const Case cases[] = {
        {"erase of the data area", AUTO_OP_ERASE, 0, AUTO_AREA_DATA, 0, oldCode, blankData},
        {"whole-chip erase", AUTO_OP_ERASE, AUTO_CFG_ERASE_WHOLE_CHIP, AUTO_AREA_DATA, 0, blankCode,
         blankData},
        {"program of the data area", AUTO_OP_PROGRAM | AUTO_OP_VERIFY, 0, 0, AUTO_AREA_DATA, oldCode,
         romData},
        {"erase, program, verify of both", AUTO_OP_ERASE | AUTO_OP_PROGRAM | AUTO_OP_VERIFY, 0,
         AUTO_AREA_PROGRAM | AUTO_AREA_DATA, AUTO_AREA_PROGRAM | AUTO_AREA_DATA, rom, romData},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> block(autocmd::kMinSize, 0);
        block[autocmd::kOperation] = c.operation;
        block[autocmd::kConfig] = c.config;
        block[autocmd::kEraseDataType] = c.eraseAreas;
        block[autocmd::kProgramDataType] = c.programAreas;
        SealAutoCommand(block);
        ASSERT_EQ(host.Download(DATA_TYPE_AUTO_COMMAND, block), 0) << c.name;
        W().GetChip().areas[kAreaProgram] = oldCode;
        W().GetChip().areas[sim::kSimAreaData] = oldData;
        EXPECT_EQ(host.Run({USB_CMD_AUTO}), WRITER_OK) << c.name;
        EXPECT_EQ(W().GetChip().areas[kAreaProgram], c.code) << c.name;
        EXPECT_EQ(W().GetChip().areas[sim::kSimAreaData], c.data) << c.name;
    }
    EXPECT_TRUE(W().Violations().empty());
}

// Data put in by control is held as a download leaves it: the writer information
// answers with the new ID, and loaded ROM data is what Write programs.
TEST_F(WriterCore, LoadedDataActsAsDownloadedData) {
    std::vector<BYTE> info(writer::writerinfo::kSize, 0);
    info[308] = 12;
    info[310] = 7;
    info[311] = 255;
    std::string hex;
    for (BYTE b : info)
        hex += sim::common::ToHex(std::span<const BYTE>(&b, 1));
    ASSERT_TRUE(Control(bus, "load writer=1 kind=15 hex=" + hex));
    std::vector<BYTE> back;
    ASSERT_EQ(host.Upload(writer::DATA_TYPE_WRITER_INFORMATION, writer::writerinfo::kSize, back), 0);
    EXPECT_STREQ(writer::WriterIdText(&back[308]).data(), "1207255");

    ASSERT_TRUE(Control(bus, "load writer=1 kind=1 hex=5AA5"));
    EXPECT_EQ(W().RomFlag(), writer::ROM_FLAG_ROM);
    EXPECT_EQ(host.Run(writer::RangeCommand(writer::USB_CMD_WRITE, 0, 0, 2)), 0);
    EXPECT_EQ(W().GetChip().areas[0][0], 0x5A);
    EXPECT_EQ(W().GetChip().areas[0][1], 0xA5);
}

// A store larger than one control reply is read in windows; a window past its end
// is refused, and one that runs over it ends with the store.
TEST(WriterControl, StoresAreShownInWindows) {
    sim::WriterBus bus;
    bus.AddWriter({});
    bool ok = false;
    bus.Control("load writer=1 kind=3 hex=00112233445566", ok);
    ASSERT_TRUE(ok);
    const struct {
        const char* request;
        bool ok;
        const char* shown;
    } rows[] = {
        {"store writer=1 kind=3", true, "00 11 22 33 44 55 66"},
        {"store writer=1 kind=3 offset=2 length=3", true, "22 33 44"},
        {"store writer=1 kind=3 offset=5 length=9", true, "55 66"},
        {"store writer=1 kind=3 offset=7", true, ""},
        {"store writer=1 kind=3 offset=8", false, "bad range"},
        {"store writer=1 kind=4", false, "not stored"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(bus.Control(r.request, ok), r.shown) << r.request;
        EXPECT_EQ(ok, r.ok) << r.request;
    }
}

// die= names the chip of a system-in-package IC the chip control reads or puts: the
// slave's areas are its own, and the master's stay as they were.
TEST_F(WriterCore, TheChipControlNamesTheDie) {
    const auto master = W().GetChip().areas[0];
    bool ok = false;
    const struct {
        const char* request;
        bool ok;
        const char* shown;
    } rows[] = {
        {"chip writer=1 area=0 die=slave", false, "no such area"},
        {"chip writer=1 area=0 die=slave offset=2 hex=A55A", true, "ok"},
        {"chip writer=1 area=0 die=slave", true, "FF FF A5 5A"},
        {"chip writer=1 area=0 die=slave offset=3 length=1", true, "5A"},
        {"chip writer=1 area=0 die=other", false, "bad die: master or slave"},
        {"lock writer=1 value=1 die=slave", true, "ok"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(bus.Control(r.request, ok), r.shown) << r.request;
        EXPECT_EQ(ok, r.ok) << r.request;
    }
    EXPECT_EQ(W().GetChip().areas[0], master);
    EXPECT_FALSE(W().GetChip().locked);
    EXPECT_TRUE(W().GetChip(sim::Die::Slave).locked);
    const std::string state = bus.Control("state", ok);
    EXPECT_NE(state.find("chip die=slave area=0 size=4 sum=0x02FD blank=2\n"), std::string::npos) << state;
    EXPECT_NE(state.find("chip die=slave locked=1\n"), std::string::npos) << state;
    EXPECT_NE(state.find("chip locked=0 "), std::string::npos) << state;
}

// A system-in-package IC's whole-chip Write programs the master from its ROM and the
// slave from the slave's, by the slave's operation set; without the slave's programme
// and set whole (none came, or a stage-B download broke off) the writer programs
// neither chip.
TEST_F(WriterCore, TheSlaveIsProgrammedOnlyFromItsWholeDownload) {
    using namespace writer;
    std::vector<BYTE> setOfSlave(autocmd::kMinSize, 0);
    setOfSlave[autocmd::kOperation] = AUTO_OP_PROGRAM | AUTO_OP_VERIFY;
    SealAutoCommand(setOfSlave);
    const auto masterRom = Pattern(0x842, 3), slaveRom = Pattern(0x442, 9);
    const struct {
        const char* name;
        bool programme, operationSet, rcBrokenOff;
        int result;
    } rows[] = {
        {"whole", true, true, false, WRITER_OK},
        {"no programme", false, true, false, WRITER_ERROR_USER_DATA},
        {"no operation set", true, false, false, WRITER_ERROR_USER_DATA},
        {"calibration broke off", true, true, true, WRITER_ERROR_USER_DATA},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_EQ(host.Download(DATA_TYPE_DEVICE_DESCRIPTION, TestDescription("QZMASTER", 0x800)), 0);
        ASSERT_EQ(host.Download(DATA_TYPE_FILE, masterRom), 0);
        ASSERT_EQ(host.Download(DATA_TYPE_DEVICE_DESCRIPTION_STAGE_B, TestDescription("QZSLAVE", 0x400)), 0);
        if (r.rcBrokenOff) {
            ASSERT_TRUE(host.Cmd(TransferCommand(true, DATA_TYPE_RC_CALIBRATION_STAGE_B, 0x80, 0)));
            ASSERT_EQ(host.Poll(1), 0);
            ASSERT_TRUE(host.Write(std::span<const BYTE>(slaveRom).first(64)));
        }
        if (r.programme) {
            ASSERT_EQ(host.Download(DATA_TYPE_FILE_STAGE_B, slaveRom), 0);
        }
        if (r.operationSet) {
            ASSERT_EQ(host.Download(DATA_TYPE_AUTO_COMMAND_STAGE_B, setOfSlave), 0);
        }
        W().GetChip(sim::Die::Master).areas[kAreaProgram].assign(0x800, 0xFF);
        W().GetChip(sim::Die::Slave).areas[kAreaProgram].assign(0x400, 0xFF);

        EXPECT_EQ(host.Run({USB_CMD_WRITE_ALL}), r.result);
        const bool programmed = r.result == WRITER_OK;
        const auto& master = W().GetChip(sim::Die::Master).areas[kAreaProgram];
        const auto& slave = W().GetChip(sim::Die::Slave).areas[kAreaProgram];
        EXPECT_EQ(master, programmed ? std::vector<BYTE>(masterRom.begin(), masterRom.begin() + 0x800)
                                     : std::vector<BYTE>(0x800, 0xFF));
        EXPECT_EQ(slave, programmed ? std::vector<BYTE>(slaveRom.begin(), slaveRom.begin() + 0x400)
                                    : std::vector<BYTE>(0x400, 0xFF));
    }
}

TEST_F(WriterCore, ReadCopiesTheChipIntoTheRomStore) {
    W().GetChip().areas[0] = Pattern(0x1000, 9);
    EXPECT_EQ(host.Run({writer::USB_CMD_READ_ALL}), 0);
    std::vector<BYTE> back;
    ASSERT_EQ(host.Upload(writer::DATA_TYPE_FILE, 0x1000, back), 0);
    EXPECT_EQ(back, Pattern(0x1000, 9));
}

// An IC whose description names no code image (the programmable timer: its option bytes
// are its data image) has no code area. A whole Read brings its data and option images in
// where the description places them: the ROM store keeps the image's length, and its last
// word is the image's sum again, as a host checks before it takes the image.
TEST_F(WriterCore, AChipWithoutCodeIsReadIntoTheImageItsDescriptionGives) {
    using namespace writer;
    constexpr std::size_t kData = 0x10, kImage = kData + 64 + 2;
    ASSERT_EQ(host.Download(DATA_TYPE_DEVICE_DESCRIPTION, TestDescription("QZTIMER", 0, kData)), 0);
    const std::vector<BYTE> programmed = Pattern(kImage, 3);
    ASSERT_EQ(host.Download(DATA_TYPE_FILE, programmed), 0);
    ASSERT_EQ(host.Run({USB_CMD_WRITE_ALL}), 0);
    EXPECT_TRUE(W().GetChip().areas[kAreaProgram].empty());
    ASSERT_EQ(host.Download(DATA_TYPE_FILE, Pattern(kImage, 5)), 0);

    ASSERT_EQ(host.Run({USB_CMD_READ_ALL}), 0);
    EXPECT_EQ(W().Stores().at(DATA_TYPE_FILE).size(), kImage);
    std::vector<BYTE> back;
    ASSERT_EQ(host.Upload(DATA_TYPE_FILE, kImage, back), 0);
    ASSERT_EQ(back.size(), kImage);
    EXPECT_EQ(std::vector<BYTE>(back.begin(), back.end() - 2),
              std::vector<BYTE>(programmed.begin(), programmed.end() - 2));
    const unsigned sum = std::accumulate(back.begin(), back.end() - 2, 0u);
    EXPECT_EQ(Le16(&back[kImage - 2]), static_cast<WORD>(0x10000 - (sum & 0xFFFF)));
}

// The chip keeps what it holds whatever description the writer is given: one that names
// an area smaller, or none (the writer's own display controller's, between an IC's
// downloads), hides the rest, and the IC's own shows it again as it was.
TEST_F(WriterCore, AnotherDescriptionHidesNoneOfTheChip) {
    using namespace writer;
    constexpr DWORD kCode = 0x800, kData = 0x100;
    const auto ic = TestDescription("QZDATA", kCode, kData);
    ASSERT_EQ(host.Download(DATA_TYPE_DEVICE_DESCRIPTION, ic), 0);
    W().GetChip().areas[kAreaProgram] = Pattern(kCode, 7);
    W().GetChip().areas[sim::kSimAreaData] = Pattern(kData, 9);
    ASSERT_EQ(host.Download(DATA_TYPE_DEVICE_DESCRIPTION, TestDescription("QZOTHER", 0x400)), 0);
    EXPECT_EQ(W().GetChip().areas[kAreaProgram].size(), 0x400u);
    EXPECT_EQ(W().GetChip().areas.count(sim::kSimAreaData), 0u);
    ASSERT_EQ(host.Download(DATA_TYPE_DEVICE_DESCRIPTION, ic), 0);
    EXPECT_EQ(W().GetChip().areas[kAreaProgram], Pattern(kCode, 7));
    EXPECT_EQ(W().GetChip().areas[sim::kSimAreaData], Pattern(kData, 9));
}

// What a Read brought in is no downloaded programme, and the ROM flag says so until a
// download of the programme replaces it: a host that gave the Read up learns it there.
TEST_F(WriterCore, TheRomFlagTellsAReadImageFromADownloadedOne) {
    using namespace writer;
    ASSERT_EQ(host.Download(DATA_TYPE_FILE, Pattern(0x100)), 0);
    EXPECT_EQ(W().RomFlag(), ROM_FLAG_ROM);
    W().GetChip().areas[kAreaProgram] = Pattern(0x100, 3);
    ASSERT_EQ(host.Run({USB_CMD_READ_ALL}), 0);
    EXPECT_EQ((*host.Status(STATUS_SUB_ROM_FLAG))[0], ROM_FLAG_ROM | ROM_FLAG_READ_BACK);
    ASSERT_EQ(host.Download(DATA_TYPE_FILE_INFORMATION, std::vector<BYTE>(150, 0)), 0);
    EXPECT_NE(W().RomFlag() & ROM_FLAG_READ_BACK, 0) << "the file information is no programme";
    ASSERT_EQ(host.Download(DATA_TYPE_FILE, Pattern(0x100)), 0);
    EXPECT_EQ(W().RomFlag() & ROM_FLAG_READ_BACK, 0);
}

TEST_F(WriterCore, WriteIcTakesOneBlockBetweenTwoPolls) {
    ASSERT_TRUE(host.Cmd(writer::WriteIcCommand(0, 0x20, 3, 0)));
    EXPECT_EQ(host.Poll(1), 0);
    const auto block = Pattern(64);
    ASSERT_TRUE(host.Write(block));
    EXPECT_EQ(host.Poll(1), 0);
    std::vector<Block> seen;
    for (int i = 0; i < 10; ++i) {
        seen.push_back(*host.Status(writer::STATUS_SUB_WRITER));
        if (seen.back()[0] != 0xFF)
            break;
    }
    EXPECT_EQ(seen.back()[0], 0);
    EXPECT_EQ(seen.back()[1], writer::USB_CMD_WRITE_IC);
    const auto& chip = W().GetChip().areas[0];
    EXPECT_TRUE(std::equal(block.begin(), block.begin() + 3, chip.begin() + 0x20));
    EXPECT_EQ(chip[0x23], 0xFF);
}

// Lock words come by Write IC into the lock-map area, a piece at a time: each piece
// adds its bits to those the chip keeps, and only an erase of the chip clears them.
// Without a description's partial-lock map, a lock bit locks the whole chip.
TEST_F(WriterCore, LockBitsAreAddedAndClearedByAnEraseOnly) {
    auto lockPiece = [&](DWORD offset, std::vector<BYTE> piece) {
        piece.resize(64, 0);
        EXPECT_TRUE(host.Cmd(writer::WriteIcCommand(writer::kAreaLockMap, offset, 32, 1)));
        EXPECT_EQ(host.Poll(1), 0);
        EXPECT_TRUE(host.Write(piece));
        EXPECT_EQ(host.Poll(1), 0);
        while ((*host.Status(writer::STATUS_SUB_WRITER))[0] == 0xFF) {
        }
    };
    auto words = [&] {
        const std::string dump = W().Dump();
        const auto at = dump.find("chip lockwords=");
        return at == std::string::npos ? std::string("?")
                                       : dump.substr(at + 15, dump.find('\n', at) - at - 15);
    };
    EXPECT_EQ(words(), "none");
    lockPiece(0, {0x08});
    EXPECT_EQ(words(), "0:0008");
    lockPiece(0, {0x10, 0, 0x01});
    EXPECT_EQ(words(), "0:0018,1:0001");
    lockPiece(32, {0, 0x80});
    EXPECT_EQ(words(), "0:0018,1:0001,16:8000");
    EXPECT_TRUE(W().GetChip().locked);
    EXPECT_EQ(W().GetChip().areas.count(writer::kAreaLockMap), 0u); // no chip area of its own
    EXPECT_EQ(host.Run({writer::USB_CMD_ERASE_ALL}), 0);
    EXPECT_EQ(words(), "none");
    EXPECT_FALSE(W().GetChip().locked);
}

TEST_F(WriterCore, CheckDeviceAndGetFamilyEndInAChecksumPoll) {
    ASSERT_TRUE(host.Cmd({writer::USB_CMD_CHECK_DEVICE}));
    auto two = host.Read(2);
    ASSERT_TRUE(two);
    EXPECT_EQ(writer::Le16(two->data()), 0x1234);
    EXPECT_EQ(host.Poll(2, writer::Sum16(*two)), 0);

    const BYTE data[] = {0xAA, 0xBB};
    ASSERT_TRUE(host.Cmd(writer::SetRamCommand(0x1AB, 2, data)));
    EXPECT_EQ(host.Poll(1), 0);
    ASSERT_TRUE(host.Cmd(writer::GetRamCommand(0x1AB, 2)));
    EXPECT_EQ(host.Poll(1), 0);
    auto reply = host.Read(64);
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)[0], 0xAA);
    EXPECT_EQ((*reply)[1], 0xBB);
    EXPECT_EQ(host.Poll(2, writer::Sum16(*reply)), 0);

    ASSERT_TRUE(Control(bus, "reply writer=1 sub=5 hex=C0FFEE"));
    ASSERT_TRUE(host.Cmd({writer::USB_CMD_GET, writer::GET_SPI}));
    EXPECT_EQ(host.Poll(1), 0);
    auto spi = host.Read(64);
    ASSERT_TRUE(spi);
    EXPECT_EQ((*spi)[2], 0xEE);
    EXPECT_EQ(host.Poll(2, writer::Sum16(*spi)), 0);
}

TEST_F(WriterCore, FirmwareWriteReadEraseAndSignature) {
    Block cmd = writer::FirmwareCommand(writer::USB_CMD_FW_WRITE, 0x1200, 130);
    ASSERT_TRUE(host.Cmd(cmd));
    EXPECT_EQ((*host.Ack())[0], 0xCC);
    auto image = Pattern(130);
    std::vector<BYTE> last(64, 0);
    std::copy(image.begin() + 128, image.end(), last.begin());
    ASSERT_TRUE(host.Write(std::span(image).subspan(0, 64)));
    ASSERT_TRUE(host.Write(std::span(image).subspan(64, 64)));
    ASSERT_TRUE(host.Write(last));
    EXPECT_EQ((*host.Ack())[0], 0); // firmware status
    EXPECT_EQ(W().LastBlocks(), (std::vector<std::size_t>{64, 64, 64}));
    EXPECT_TRUE(std::equal(image.begin(), image.end(), W().Flash().begin() + 0x1200));
    EXPECT_EQ(W().Flash()[0x1200 + 130], 0xFF); // the padding is not written

    ASSERT_TRUE(host.Cmd(writer::FirmwareCommand(writer::USB_CMD_FW_READ, 0x1200, 130)));
    EXPECT_EQ((*host.Ack())[0], 0xCB);
    std::vector<BYTE> back;
    for (int i = 0; i < 3; ++i) {
        auto b = host.Read(64);
        ASSERT_TRUE(b);
        back.insert(back.end(), b->begin(), b->end());
    }
    EXPECT_EQ((*host.Ack())[0], 0);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), back.begin()));

    // Erase of the signature page: byte 1 reads 0xFF once, then 0; then the application
    // restarts into the boot loader (the handle dies, the writer is away for one enumeration).
    const auto erase = writer::PageEraseReport(writer::firmware::kSignaturePage);
    ASSERT_TRUE(bus.Handle({Op::SetFeature, 0, host.handle, 0, 0, {erase.begin(), erase.end()}}).ok);
    auto f1 = bus.Handle({Op::GetFeature, 0, host.handle, 9, 0, {erase.begin(), erase.end()}});
    auto f2 = bus.Handle({Op::GetFeature, 0, host.handle, 9, 0, {erase.begin(), erase.end()}});
    ASSERT_EQ(f1.payload.size(), 9u);
    EXPECT_EQ(f1.payload[1], 0xFF);
    EXPECT_EQ(f2.payload[1], 0x00);
    EXPECT_FALSE(W().SignatureValid());
    EXPECT_FALSE(host.Cmd(writer::StatusCommand(writer::STATUS_SUB_WRITER))); // old handle is dead
    EXPECT_TRUE(host.Enumerate().empty());
    ASSERT_EQ(host.Enumerate().size(), 1u);
    ASSERT_TRUE(host.Open());
    EXPECT_TRUE(W().Bootloader());
    EXPECT_FALSE(host.Cmd(writer::StatusCommand(writer::STATUS_SUB_WRITER))); // only firmware commands
    Block info{writer::USB_CMD_DEVICE_INFO};
    ASSERT_TRUE(host.Cmd(info));
    EXPECT_EQ((*host.Ack())[writer::devinfo::kSignature], 0); // no signature: boot loader only

    // A valid signature makes the boot loader start the application.
    ASSERT_TRUE(
        host.Cmd({writer::USB_CMD_SIGNATURE, writer::firmware::kSignature0, writer::firmware::kSignature1}));
    EXPECT_EQ((*host.Ack())[0], 0xCA);
    EXPECT_EQ((*host.Ack())[0], 0);
    EXPECT_TRUE(W().SignatureValid());
    EXPECT_FALSE(W().Bootloader());
    host.Enumerate();
    ASSERT_EQ(host.Enumerate().size(), 1u);
    ASSERT_TRUE(host.Open());
    // Initialising for two status polls, then idle.
    EXPECT_EQ((*host.Status(writer::STATUS_SUB_WRITER))[0], writer::WRITER_INITIALISING);
    EXPECT_EQ((*host.Status(writer::STATUS_SUB_WRITER))[0], writer::WRITER_INITIALISING);
    EXPECT_EQ((*host.Status(writer::STATUS_SUB_WRITER))[0], 0x00);

    // The reset request restarts the application as well.
    ASSERT_TRUE(host.Cmd(writer::StatusCommand(writer::STATUS_SUB_RESET)));
    EXPECT_FALSE(host.Cmd(writer::StatusCommand(writer::STATUS_SUB_WRITER)));
    EXPECT_EQ(W().Counters().resets, 3);
}

TEST(WriterRestart, WithoutRestartTheSignatureEraseKeepsTheApplicationRunning) {
    sim::WriterBus bus;
    bus.AddWriter({});
    Host host{bus};
    ASSERT_TRUE(host.Open());
    const auto erase = writer::PageEraseReport(writer::firmware::kSignaturePage);
    ASSERT_TRUE(bus.Handle({Op::SetFeature, 0, host.handle, 0, 0, {erase.begin(), erase.end()}}).ok);
    bus.Handle({Op::GetFeature, 0, host.handle, 9, 0, {erase.begin(), erase.end()}});
    bus.Handle({Op::GetFeature, 0, host.handle, 9, 0, {erase.begin(), erase.end()}});
    EXPECT_FALSE(bus.Writer(1)->SignatureValid());
    EXPECT_FALSE(bus.Writer(1)->Bootloader());
    EXPECT_TRUE(host.Status(writer::STATUS_SUB_WRITER)); // same handle, still answering
}

TEST_F(WriterCore, OutOfOrderExchangesAreViolations) {
    const BYTE data[64] = {};
    EXPECT_FALSE(host.Write(data));
    EXPECT_FALSE(host.Ack());
    EXPECT_EQ(bus.Violations().size(), 2u);

    // A status request from a second thread in the middle of a download fails and
    // leaves the transfer intact.
    ASSERT_TRUE(host.Cmd(writer::TransferCommand(true, 1, 100, 0)));
    ASSERT_EQ(host.Poll(1), 0);
    ASSERT_TRUE(host.Write(data));
    EXPECT_FALSE(host.Status(writer::STATUS_SUB_WRITER));
    EXPECT_EQ(bus.Violations().size(), 3u);
    EXPECT_FALSE(host.Write(std::span(data, 64))); // 36 bytes were due
    EXPECT_NE(bus.Violations().back().find("36"), std::string::npos);
}

TEST_F(WriterCore, TraceShowsEveryFrameWithItsBytes) {
    bus.ClearTrace();
    ASSERT_TRUE(host.Cmd(writer::RangeCommand(writer::USB_CMD_WRITE, 1, 0x123456, 0x10)));
    ASSERT_EQ(bus.Trace().size(), 1u);
    EXPECT_EQ(bus.Trace()[0].out, (std::vector<BYTE>{0x04, 0x01, 0x10, 0x00, 0x00, 0x56, 0x34, 0x12}));
    EXPECT_NE(bus.TraceText().find("CMD ok > [8] 04 01 10 00 00 56 34 12"), std::string::npos);
    EXPECT_EQ(writer::EraseCommand(0, 0x1234, 0x5678), (Block{0x0C, 0x00, 0x34, 0x12, 0x78, 0x56, 0, 0}));
    const BYTE ram[] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(writer::SetRamCommand(0x1AB, 6, ram), (Block{0x15, 0x02, 0xAB, 0x84, 1, 2, 3, 4}));
    EXPECT_EQ(writer::TransferCommand(true, 1, 0x1000000, 0), (Block{0x01, 0x01, 0, 0, 0, 0, 0, 0}));
}

TEST(WriterBus, EnumerationOrderPidsAndPresence) {
    sim::WriterBus bus;
    Host host{bus};
    for (int i = 0; i < 9; ++i)
        bus.AddWriter({});
    sim::WriterConfig other;
    other.pid = 0x8007;
    const int n7 = bus.AddWriter(other);
    EXPECT_EQ(host.Enumerate(0x8009), (std::vector<DWORD>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(host.Enumerate(0x8007), (std::vector<DWORD>{static_cast<DWORD>(n7)}));
    ASSERT_TRUE(Control(bus, "unplug writer=2 replug=3"));
    EXPECT_EQ(host.Enumerate(0x8009).size(), 8u);
    host.Enumerate();
    EXPECT_EQ(host.Enumerate(0x8009).size(), 9u); // back after three frames
    ASSERT_TRUE(Control(bus, "remove writer=1"));
    EXPECT_EQ(host.Enumerate(0x8009).front(), 2u);
}

TEST(WriterControl, RejectsBadRequestsWithAReason) {
    sim::WriterBus bus;
    bus.AddWriter({});
    for (const char* line : {"fault writer=1 kind=bogus", "fault writer=1 call=cmd",
                             "fault writer=9 kind=busy", "add pid=0x80000", "add id=1.2.3",
                             "load writer=1 kind=1 hex=ABC", "frobnicate", "chip writer=1 area=7"}) {
        bool ok = true;
        const auto reply = bus.Control(line, ok);
        EXPECT_FALSE(ok) << line;
        EXPECT_FALSE(reply.empty()) << line;
    }
    bool ok = false;
    EXPECT_EQ(bus.Control("add pid=0x8007 id=12.0.7.255", ok), "writer 2");
    EXPECT_TRUE(ok);
    EXPECT_EQ(bus.Writer(2)->Config().id, (std::array<BYTE, 4>{12, 0, 7, 255}));

    // A changed identity shows in the information block; a bad key changes nothing.
    bus.Control("set writer=2 id=9.9.9.9 busy=4", ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(bus.Writer(2)->Info()[308], 9);
    EXPECT_EQ(bus.Writer(2)->Config().busy, 4);
    bus.Control("set writer=2 busy=5 step=0", ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(bus.Writer(2)->Config().busy, 4);
}

// Help names every documented verb on a line of its own, with what it takes.
TEST(WriterControl, HelpListsEveryVerb) {
    sim::WriterBus bus;
    bool ok = false;
    const std::string help = bus.Control("help", ok);
    ASSERT_TRUE(ok);
    for (const char* verb :
         {"help",    "state",  "trace",  "trace-clear", "violations", "counters-reset", "stop",
          "add",     "remove", "unplug", "plug",        "set",        "fault",          "clear",
          "romflag", "load",   "store",  "reply",       "chip",       "flash",          "lock"}) {
        const std::string line = std::string("\n") + verb + "  ";
        EXPECT_TRUE(help.rfind(std::string(verb) + "  ", 0) == 0 || help.find(line) != std::string::npos)
            << verb;
    }
    EXPECT_EQ(bus.Control("plug writer=1", ok), "no such writer"); // verbs on a writer need one
    EXPECT_FALSE(ok);
}

TEST(WriterBus, LongControlRepliesKeepTheirNewestLinesInOneFrame) {
    sim::WriterBus bus;
    bus.AddWriter({});
    Host host{bus};
    ASSERT_TRUE(host.Open());
    for (int i = 0; i < 3000; ++i)
        host.Cmd(writer::RangeCommand(writer::USB_CMD_WRITE, 1, 0x123456, 0x10));
    const auto text = pindle::frame::TextPayload("trace");
    auto reply = bus.Handle({Op::Control, 0, 0, 0, 0, {text.begin(), text.end()}});
    ASSERT_TRUE(reply.ok);
    EXPECT_LE(reply.payload.size(), pindle::frame::kMaxPayload);
    const std::string out(reply.payload.begin(), reply.payload.end());
    EXPECT_EQ(out.rfind("... ", 0), 0u);
    EXPECT_NE(out.find("#3001 "), std::string::npos); // the newest frame is there
}

TEST(WriterBus, MalformedFramesGetAFailureReply) {
    sim::WriterBus bus;
    bus.AddWriter({});
    const BYTE shortFrame[3] = {1, 0, 0};
    auto reply = pindle::frame::DecodeReply(bus.HandleFrame(shortFrame));
    ASSERT_TRUE(reply);
    EXPECT_FALSE(reply->ok);
    Host host{bus};
    host.handle = 77; // never issued
    EXPECT_FALSE(host.Cmd(writer::StatusCommand(3)));
}

// ---- what a writer refuses -----------------------------------------------------------------

// A command that programs, compares or checks against the writer's image runs only
// on an image the writer holds whole: none downloaded, or one whose download never
// ended, is refused with "download again" (38), and the chip is left alone. Lock and
// Read need no image.
TEST_F(WriterCore, CommandsOnAnImageTheWriterDoesNotHoldAreRefused) {
    using namespace writer;
    const auto chip = Pattern(0x1000, 5);
    struct Case {
        const char* name;
        Block command;
        int result;
    };
    const Case cases[] = {
        {"write all", {USB_CMD_WRITE_ALL}, WRITER_ERROR_USER_DATA},
        {"verify all", {USB_CMD_VERIFY_ALL}, WRITER_ERROR_USER_DATA},
        {"blank check all", {USB_CMD_BLANK_CHECK_ALL}, WRITER_ERROR_USER_DATA},
        {"auto", {USB_CMD_AUTO}, WRITER_ERROR_USER_DATA},
        {"ranged write", RangeCommand(USB_CMD_WRITE, 0, 0, 0x10), WRITER_ERROR_USER_DATA},
        {"ranged verify", RangeCommand(USB_CMD_VERIFY, 0, 0, 0x10), WRITER_ERROR_USER_DATA},
        {"ranged blank check", RangeCommand(USB_CMD_BLANK_CHECK, 0, 0, 0x10), WRITER_ERROR_USER_DATA},
        {"lock all", {USB_CMD_LOCK_ALL}, WRITER_OK},
        {"read all", {USB_CMD_READ_ALL}, WRITER_OK}, // last: what it reads becomes the image
    };
    auto runAll = [&](const char* when) {
        for (const Case& c : cases) {
            W().GetChip().areas[kAreaProgram] = chip;
            W().GetChip().locked = false;
            EXPECT_EQ(host.Run(c.command), c.result) << when << ": " << c.name;
            EXPECT_EQ(W().GetChip().areas[kAreaProgram], chip) << when << ": " << c.name;
        }
    };
    runAll("nothing downloaded");

    // A download that broke off after its first block, after one that ended well.
    const auto rom = Pattern(0x1000);
    ASSERT_EQ(host.Download(DATA_TYPE_FILE, rom), 0);
    ASSERT_TRUE(host.Cmd(TransferCommand(true, DATA_TYPE_FILE, 0x1000, 0)));
    ASSERT_EQ(host.Poll(1), 0);
    ASSERT_TRUE(host.Write(std::span<const BYTE>(rom).first(64)));
    EXPECT_EQ(W().RomFlag() & ROM_FLAG_ROM, 0) << "a download that never ended left an image";
    runAll("a broken download");
}

// The writer erases an area to, and blank-checks it against, the blank value its
// description gives: a data EEPROM blank at 0x00 holds 0x00 once erased and is not
// blank while it holds 0xFF; one blank at 0xFF the other way round.
TEST_F(WriterCore, EraseAndBlankCheckFollowTheDescriptionsBlankValue) {
    using namespace writer;
    constexpr DWORD kCode = 0x800, kData = 0x100;
    constexpr BYTE kDataRecord = 2;
    for (const BYTE blank : {BYTE{0x00}, BYTE{0xFF}}) {
        const BYTE other = static_cast<BYTE>(~blank);
        W().GetChip().areas.erase(sim::kSimAreaData); // a new chip in the socket
        ASSERT_EQ(host.Download(DATA_TYPE_DEVICE_DESCRIPTION, TestDescription("QZDATA", kCode, kData, blank)),
                  0);
        ASSERT_EQ(host.Download(DATA_TYPE_FILE, Pattern(kCode + kData + 64)), 0);
        const auto& data = W().GetChip().areas[sim::kSimAreaData];
        EXPECT_EQ(data, std::vector<BYTE>(kData, blank)) << "a new chip is blank: " << int{blank};
        EXPECT_EQ(host.Run({USB_CMD_BLANK_CHECK_ALL}), WRITER_OK) << int{blank};
        W().GetChip().areas[sim::kSimAreaData].assign(kData, other);
        EXPECT_EQ(host.Run(RangeCommand(USB_CMD_BLANK_CHECK, kDataRecord, 0, kData)), WRITER_ERROR_NOT_BLANK)
            << int{blank};
        EXPECT_EQ(host.Run({USB_CMD_BLANK_CHECK_ALL}), WRITER_ERROR_NOT_BLANK) << int{blank};
        ASSERT_EQ(host.Run(EraseCommand(kDataRecord, 0, kData / kErasePageElements)), WRITER_OK);
        EXPECT_EQ(data, std::vector<BYTE>(kData, blank)) << int{blank};
        EXPECT_EQ(host.Run(RangeCommand(USB_CMD_BLANK_CHECK, kDataRecord, 0, kData)), WRITER_OK)
            << int{blank};
        W().GetChip().areas[sim::kSimAreaData].assign(kData, other);
        ASSERT_EQ(host.Run({USB_CMD_ERASE_ALL}), WRITER_OK);
        EXPECT_EQ(data, std::vector<BYTE>(kData, blank)) << int{blank};
        EXPECT_EQ(host.Run({USB_CMD_BLANK_CHECK_ALL}), WRITER_OK) << int{blank};
        // Auto's erase and blank-check steps on the data area.
        std::vector<BYTE> block(autocmd::kMinSize, 0);
        block[autocmd::kOperation] = AUTO_OP_ERASE | AUTO_OP_BLANK_CHECK;
        block[autocmd::kEraseDataType] = AUTO_AREA_DATA;
        block[autocmd::kProgramDataType] = AUTO_AREA_DATA;
        SealAutoCommand(block);
        ASSERT_EQ(host.Download(DATA_TYPE_AUTO_COMMAND, block), 0);
        W().GetChip().areas[sim::kSimAreaData].assign(kData, other);
        EXPECT_EQ(host.Run({USB_CMD_AUTO}), WRITER_OK) << int{blank};
        EXPECT_EQ(data, std::vector<BYTE>(kData, blank)) << int{blank};
    }
    EXPECT_TRUE(W().Violations().empty());
}

// A new device description starts a new download: the image, the file information and
// the rest made for the IC it replaces are gone until they come again.
TEST_F(WriterCore, ANewDescriptionLeavesNoImageOfTheOldOne) {
    using namespace writer;
    ASSERT_EQ(host.Download(DATA_TYPE_FILE, Pattern(0x100)), 0);
    ASSERT_EQ(host.Download(DATA_TYPE_FILE_INFORMATION, std::vector<BYTE>(150, 0)), 0);
    ASSERT_EQ(host.Download(DATA_TYPE_WRITER_INFORMATION, std::vector<BYTE>(writerinfo::kSize, 0)), 0);
    ASSERT_EQ(host.Download(DATA_TYPE_DEVICE_DESCRIPTION, Pattern(0x40)), 0);
    for (BYTE kind : kKindsOfDescription)
        EXPECT_EQ(W().Stores().count(kind), 0u) << int{kind};
    EXPECT_EQ(W().Stores().count(DATA_TYPE_WRITER_INFORMATION), 1u);
    EXPECT_EQ(host.Run({USB_CMD_WRITE_ALL}), WRITER_ERROR_USER_DATA);
}

// The file information's upload lock keeps the programme's data in the writer; the
// blocks a host reads to learn what the writer holds stay readable.
TEST_F(WriterCore, TheUploadLockKeepsTheProgrammesData) {
    using namespace writer;
    ASSERT_EQ(host.Download(DATA_TYPE_FILE, Pattern(0x100)), 0);
    ASSERT_EQ(host.Download(DATA_TYPE_FLASH_DATA, Pattern(0x80)), 0);
    for (const BYTE lock : {fileinfo::kUploadLocked, fileinfo::kUploadOpen}) {
        std::vector<BYTE> info(150, 0);
        info[fileinfo::kUploadLock] = lock;
        ASSERT_EQ(host.Download(DATA_TYPE_FILE_INFORMATION, info), 0);
        const int programme = lock == fileinfo::kUploadLocked ? WRITER_ERROR_UPLOAD : WRITER_OK;
        std::vector<BYTE> back;
        for (const BYTE kind : {DATA_TYPE_FILE, DATA_TYPE_DATA, DATA_TYPE_FLASH_DATA})
            EXPECT_EQ(host.Upload(kind, 0x80, back), programme) << int{kind} << " lock " << int{lock};
        for (const BYTE kind : {DATA_TYPE_FILE_INFORMATION, DATA_TYPE_WRITER_INFORMATION})
            EXPECT_EQ(host.Upload(kind, 0x80, back), WRITER_OK) << int{kind} << " lock " << int{lock};
    }
    // What a Read brings in from a chip is not the downloaded programme: it comes back.
    std::vector<BYTE> info(150, 0);
    info[fileinfo::kUploadLock] = fileinfo::kUploadLocked;
    ASSERT_EQ(host.Download(DATA_TYPE_FILE_INFORMATION, info), 0);
    ASSERT_EQ(host.Run({USB_CMD_READ_ALL}), WRITER_OK);
    std::vector<BYTE> back;
    EXPECT_EQ(host.Upload(DATA_TYPE_FILE, 0x80, back), WRITER_OK);
    ASSERT_EQ(host.Download(DATA_TYPE_FILE, Pattern(0x100)), 0);
    EXPECT_EQ(host.Upload(DATA_TYPE_FILE, 0x80, back), WRITER_ERROR_UPLOAD)
        << "a new download is locked again";
    EXPECT_TRUE(W().Violations().empty());
}

// Behaviour keys leave the chip in the socket as it is; only the size keys size it.
TEST_F(WriterCore, OnlyTheSizeKeysSizeTheChip) {
    W().GetChip().areas[0].assign(0x2000, 0xFF);
    ASSERT_TRUE(Control(bus, "set writer=1 step=0x10 busy=0"));
    EXPECT_EQ(W().GetChip().areas[0].size(), 0x2000u);
    ASSERT_TRUE(Control(bus, "set writer=1 voice=0x800"));
    EXPECT_EQ(W().GetChip().areas[0].size(), 0x2000u);
    EXPECT_EQ(W().GetChip().areas[writer::kAreaVoice].size(), 0x800u);
    ASSERT_TRUE(Control(bus, "set writer=1 chip=0x800"));
    EXPECT_EQ(W().GetChip().areas[0].size(), 0x800u);
}

// A connection that ends takes its handles with it; a host in the bus's own process
// (connection 0) keeps its handle.
TEST_F(WriterCore, AConnectionThatEndsReleasesItsHandles) {
    ASSERT_EQ(bus.OpenHandles(), 1u);
    const auto a = bus.Handle({Op::Open, 0, 0, 1, 0, {}}, 7);
    const auto b = bus.Handle({Op::Open, 0, 0, 1, 0, {}}, 7);
    const auto c = bus.Handle({Op::Open, 0, 0, 1, 0, {}}, 8);
    ASSERT_TRUE(a.ok && b.ok && c.ok);
    EXPECT_EQ(bus.OpenHandles(), 4u);
    bus.Disconnected(7);
    EXPECT_EQ(bus.OpenHandles(), 2u);
    EXPECT_FALSE(bus.Handle({Op::ConnectStatus, 0, a.value, 0, 0, {}}).ok);
    EXPECT_TRUE(bus.Handle({Op::ConnectStatus, 0, c.value, 0, 0, {}}).ok);
    EXPECT_TRUE(host.Status(writer::STATUS_SUB_WRITER).has_value());
}

// Two hosts on one writer: a frame of one inside the other's open exchange is counted,
// as the tests that run two hosts beside each other read it from the state.
TEST_F(WriterCore, AFrameOfAnotherHostInsideAnExchangeIsCountedAsShared) {
    Host other{bus, 0, 9};
    ASSERT_TRUE(other.Open());
    bool ok = false;
    const auto shared = [&] { return quillon_test::SharedExchanges(bus.Control("state", ok)); };
    // Whole exchanges in turn share nothing, one the writer takes time over included.
    ASSERT_TRUE(host.Status(writer::STATUS_SUB_WRITER));
    ASSERT_TRUE(other.Status(writer::STATUS_SUB_VERSION));
    ASSERT_EQ(host.Run({writer::USB_CMD_SET, writer::SET_POWER, 0, 1}), 0);
    ASSERT_TRUE(other.Status(writer::STATUS_SUB_WRITER));
    EXPECT_EQ(shared(), 0);
    // Another host's request between a request and its acknowledgement.
    ASSERT_TRUE(host.Cmd(writer::StatusCommand(writer::STATUS_SUB_WRITER)));
    ASSERT_TRUE(other.Status(writer::STATUS_SUB_VERSION));
    EXPECT_EQ(shared(), 1);
    // A poll of another host while the writer works on a command.
    ASSERT_TRUE(host.Cmd(Block{writer::USB_CMD_SET, writer::SET_POWER, 0, 1}));
    ASSERT_TRUE(other.Status(writer::STATUS_SUB_WRITER));
    EXPECT_EQ(shared(), 2);
}

} // namespace
