// What the console hears of a chip operation is what the chip answered: the
// launcher's main window offscreen, this test as its console and the writer
// simulator as a third process. Every command's result is checked against the
// simulated chip: a success leaves the chip as the operation says, a failure the
// chip refused comes back as a failure.
#include "CmdModeProcess.h"

#include "tessaro/core/MemRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace e2e;

// Writer command codes of the whole-chip operations (writer/protocol/WriterProtocol.h).
constexpr int kEraseAll = 0x0D, kLockAll = 0x0F;

class CmdModeChipResults : public CmdModeProcess {
protected:
    bool ChipLocked() { return Control("state").find("chip locked=1") != std::string::npos; }
};

// The chip as each case starts from it, the fault the writer has armed, and what
// the console and the chip must show afterwards.
struct ChipCase {
    const char* name;
    ULONG_PTR command;
    bool programmedFirst; // the file's code is on the chip before the command
    const char* poke;     // a chip request that changes it afterwards, or null
    const char* fault;    // an armed writer code, or null
    std::uint32_t result;
    bool blankAfter;
    bool lockedAfter;
};

TEST_F(CmdModeChipResults, EveryChipOperationAnswersWhatTheChipDid) {
    const ChipCase cases[] = {
        {"blank check of a blank chip", CMDMODE_BLANK, false, nullptr, nullptr, 1, true, false},
        {"blank check of a programmed chip", CMDMODE_BLANK, true, nullptr, nullptr, 0, false, false},
        {"verify of the programmed chip", CMDMODE_VERIFY, true, nullptr, nullptr, 1, false, false},
        {"verify of a chip that differs", CMDMODE_VERIFY, true, "chip writer=1 area=0 offset=0x10 hex=A55A",
         nullptr, 0, false, false},
        {"erase", CMDMODE_ERASE, true, nullptr, nullptr, 1, true, false},
        {"erase the writer fails", CMDMODE_ERASE, true, nullptr, "cmd=0x0D", 0, false, false},
        {"lock", CMDMODE_LOCK, true, nullptr, nullptr, 1, false, true},
        {"lock the writer fails", CMDMODE_LOCK, true, nullptr, "cmd=0x0F", 0, false, false},
    };
    static_assert(kEraseAll == 0x0D && kLockAll == 0x0F, "the faults above name these commands");
    OpenAndDownload();
    ASSERT_FALSE(HasFatalFailure());
    for (const ChipCase& c : cases) {
        SCOPED_TRACE(c.name);
        Control("clear writer=1");
        Control("lock writer=1 value=0");
        ASSERT_EQ(Send(CMDMODE_ERASE), 1u) << Texts();
        ASSERT_TRUE(ChipBlank());
        if (c.programmedFirst) {
            ASSERT_EQ(Send(CMDMODE_PROGRAM), 1u) << Texts();
            ASSERT_FALSE(ChipBlank());
        }
        if (c.poke != nullptr) {
            Control(c.poke);
        }
        if (c.fault != nullptr) {
            Control(std::string("fault writer=1 kind=code poll=run count=1 ") + c.fault);
        }
        m_received.clear();
        EXPECT_EQ(Send(c.command), c.result) << Texts();
        if (c.result == 0) {
            EXPECT_FALSE(m_received.empty()) << "a failure without a text";
        }
        EXPECT_EQ(ChipBlank(), c.blankAfter) << Control("state");
        EXPECT_EQ(ChipLocked(), c.lockedAfter) << Control("state");
    }
}

// An OTP that locks itself after programming (QZ83C2): Program leaves it locked,
// with the file's code on it.
TEST_F(CmdModeChipResults, ProgramLocksAnIcThatMustBeLockedAfterProgramming) {
    constexpr WORD kPid = 0x83, kOid = 0x038C;
    std::vector<BYTE> code(0x200);
    for (std::size_t i = 0; i < code.size(); ++i) {
        code[i] = static_cast<BYTE>(i * 13 + 7);
    }
    CHeadRecord head;
    ASSERT_TRUE(head.MakeHeadRecord(nullptr, 0, kPid, kOid, 0, 0, 0x8000));
    head.UpDateCheckSum();
    CBinRecord record;
    record.SetBinData(0, code.data(), static_cast<WORD>(code.size()));
    record.UpDateCheckSum();
    const fs::path file = platform::TempFolder() / "selflock.OTP";
    {
        std::ofstream out(file, std::ios::binary);
        for (const CMemRecord* r :
             {static_cast<const CMemRecord*>(&head), static_cast<const CMemRecord*>(&record)}) {
            out.write(reinterpret_cast<const char*>(r->Raw().data()),
                      static_cast<std::streamsize>(r->Raw().size()));
        }
    }
    // The chip in the socket answers the IC's option id, with the bit that says an OTP is there.
    Control("set writer=1 devtype=0x078C");
    WaitForWriterPoll();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(Send(CMDMODE_OPEN, file.string()), 1u) << Texts();
    ASSERT_EQ(Send(CMDMODE_DOWNLOAD), 1u) << Texts();
    ASSERT_FALSE(ChipLocked());
    m_received.clear();
    EXPECT_EQ(Send(CMDMODE_PROGRAM), 1u) << Texts();
    EXPECT_TRUE(ChipLocked()) << Control("state");
    const std::vector<BYTE> chip = ParseHexText(Control("chip writer=1 area=0 offset=0 length=512"));
    EXPECT_EQ(chip, code);
}

// A raw image for the voice OTP (QZ64V1, 0x80000 code bytes) opened by the console:
// one longer than the code area is refused with the oversize text, as the chip could
// hold only part of it; one that fits reaches the chip to its last byte. The file has
// no voice, so the window sends none: the writer programs the code it was given and
// leaves the voice area as it was.
TEST_F(CmdModeChipResults, ARawImageLongerThanTheCodeAreaIsRefused) {
    constexpr std::size_t kCodeBytes = 0x80000;
    const auto raw = [](const std::string& name, std::size_t length) {
        std::vector<BYTE> bytes(length);
        for (std::size_t i = 0; i < length; ++i) {
            bytes[i] = static_cast<BYTE>((i * 7 + (i >> 9) + 1) & 0xFF);
        }
        const fs::path file = platform::TempFolder() / name;
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return std::pair{file, bytes};
    };
    WaitForWriterPoll();
    ASSERT_FALSE(HasFatalFailure());
    const auto [longer, tooMuch] = raw("longer.V61", kCodeBytes + 16);
    m_received.clear();
    EXPECT_EQ(Send(CMDMODE_OPEN, longer.string()), 0u);
    EXPECT_NE(Texts().find("File length>flash rom size\n"), std::string::npos) << Texts();

    const auto [fits, image] = raw("fits.V61", kCodeBytes);
    m_received.clear();
    ASSERT_EQ(Send(CMDMODE_OPEN, fits.string()), 1u) << Texts();
    ASSERT_EQ(Send(CMDMODE_DOWNLOAD), 1u) << Texts();
    ASSERT_EQ(Send(CMDMODE_PROGRAM), 1u) << Texts();
    const std::vector<BYTE> last = ParseHexText(
        Control("chip writer=1 area=0 offset=" + std::to_string(kCodeBytes - 16) + " length=16"));
    EXPECT_EQ(last, std::vector<BYTE>(image.end() - 16, image.end()));
    const std::vector<BYTE> first = ParseHexText(Control("chip writer=1 area=0 offset=0 length=16"));
    EXPECT_EQ(first, std::vector<BYTE>(image.begin(), image.begin() + 16));
}

} // namespace
