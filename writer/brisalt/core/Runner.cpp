// The operation runner: status check, the chip command, and the wait for the
// writer with progress from the address it reports.
#include "writer/brisalt/core/FunOperate.h"
#include "writer/protocol/AreaLayout.h"
#include "writer/protocol/DataKinds.h"

#include "platform/clock.h"
#include "platform/stop_signal.h"
#include "platform/winmsg.h"
#include "writer/protocol/WriterModels.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>

namespace {

struct OperationEntry {
    unsigned op;
    const char* text;
    BYTE expected;    // running command reported for a range operation
    BYTE expectedAll; // ... and for the whole-chip one
    int limit;        // status polls without progress
    BYTE needs;       // the ROM-flag bits of the data the operation acts on
};

// Program, Verify, Blank Check and Auto act on the image of the last download, which
// the writer holds only when that download ended and no Read has since replaced it
// with a chip's content; Lock locks what the description names.
constexpr BYTE kWholeDownload = writer::ROM_FLAG_ROM | writer::ROM_FLAG_DEVICE_DESCRIPTION;

constexpr OperationEntry kOperations[] = {
    {FUN_ERASE, "Erasing ......", 0x0C, 0x0D, 1600, 0},
    {FUN_BLANK_CHECK, "Blank Checking ......", 0x0A, 0x0B, 800, kWholeDownload},
    {FUN_WRITE, "Programming ......", 0x04, 0x05, 1600, kWholeDownload},
    {FUN_VERIFY, "Verifying ......", 0x06, 0x07, 800, kWholeDownload},
    {FUN_LOCK_ALL, "Locking ......", 0x0F, 0x0F, 400, writer::ROM_FLAG_DEVICE_DESCRIPTION},
    {FUN_READ, "Reading Chip ......", 0x08, 0x09, 1600, 0},
    {FUN_AUTO, "Auto ......", 0x0E, 0x0E, 1600, kWholeDownload},
    {FUN_WRITE_IC, "Write IC ......", 0x14, 0x14, 400, 0},
    // The calibrations trim the chip for the programme about to be written.
    {FUN_RC_CALIBRATION, "Calibrating HIRC...", 0x17, 0x17, 800, kWholeDownload},
    {FUN_LDO_CALIBRATION, "Calibrating LDO...", 0x16, 0x16, 800, kWholeDownload},
    {FUN_TEMP_CALIBRATION, "Calibrating Temperature...", 0x18, 0x18, 1600, kWholeDownload},
    {FUN_RUB_AWAY, "Rubbing away ......", 0x10, 0x10, 1600, 0},
};

const OperationEntry* FindOperation(unsigned op) {
    for (const OperationEntry& e : kOperations)
        if (e.op == op)
            return &e;
    return nullptr;
}

void ClearStatus(StatusBlock& status) {
    std::memset(status, 0, sizeof status);
    status[0] = writer::WRITER_NO_ANSWER;
}

} // namespace

// Writer idle and well, or the code that says why not (with its text).
int CFunOperate::StatusCheck() {
    // The process was asked to stop: what ran has ended and the writer is idle, so
    // nothing new may start that the process could not see to its end.
    if (platform::StopSignal() != 0)
        return FUN_NOT_DONE;
    StatusBlock status;
    ClearStatus(status);
    int result = m_oUsbCommand.GetWriterStatus(status);
    if (result == 0)
        result = status[0];
    if (result != 0 && ShowErrors())
        ErrorReport(result);
    return result;
}

// The image of a writer whose download or Read was not seen to end is the rest of one
// and the start of another: it is not handed out as either.
bool CFunOperate::UploadInDoubt(int kind) {
    const bool image =
        kind == writer::DATA_TYPE_ROM_SEQUENCE || writer::IsProgrammeData(static_cast<BYTE>(kind));
    return image && ImageInDoubt();
}

// The data an operation acts on is in the writer, or the operation is refused with
// the text that says so: a writer holding no image, the rest of one whose download
// broke off, or another download than this process's user chose, must not have it
// programmed, compared or checked.
int CFunOperate::HeldDataCheck(BYTE needs, bool sealed) {
    // A caller that selects no writer (a host on the exports) meets whatever writer
    // answers to the number it downloaded to.
    if (needs & writer::ROM_FLAG_ROM)
        if (const int moved = MovedWriterCheck(); moved != 0)
            return moved;
    // The writer's flag cannot tell a download that ended from one stopped between
    // its parts; the host's mark can.
    if ((needs & writer::ROM_FLAG_ROM) && ImageInDoubt()) {
        if (ShowErrors())
            ErrorReport(FUN_DATA_NOT_IN_WRITER);
        return FUN_DATA_NOT_IN_WRITER;
    }
    BYTE flag = 0;
    if (const int r = m_oUsbCommand.GetRomFlag(&flag); r != 0) {
        if (ShowErrors())
            ErrorReport(r);
        return r;
    }
    // A Read (also one an earlier run gave up on, which the writer still finished)
    // leaves a chip's content where the downloaded programme was.
    const bool readBack = (needs & writer::ROM_FLAG_ROM) && (flag & writer::ROM_FLAG_READ_BACK);
    if ((flag & needs) == needs && !readBack)
        return sealed ? SealCheck() : 0;
    if (ShowErrors())
        ErrorReport(FUN_DATA_NOT_IN_WRITER);
    return FUN_DATA_NOT_IN_WRITER;
}

int CFunOperate::RunOperation(unsigned op, BYTE area, DWORD p2, DWORD p3, int p4) {
    if (const int status = StatusCheck(); status != 0)
        return status;

    const OperationEntry* entry = FindOperation(op);
    BYTE needs = entry ? entry->needs : 0;
    // An erase that opens a Program changes the chip for the image Program writes.
    if (op == FUN_ERASE && p4 == ERASE_BEFORE_PROGRAM)
        needs = kWholeDownload;
    bool sealed = (needs & writer::ROM_FLAG_ROM) != 0;
    // A package's slave is read, erased and locked by the description its whole download
    // brought: without it the writer acts on the master alone, and the operation would
    // call the package done.
    if (p4 == WHOLE_PACKAGE && (op == FUN_READ || op == FUN_ERASE || op == FUN_LOCK_ALL)) {
        needs = writer::ROM_FLAG_DEVICE_DESCRIPTION;
        sealed = true;
    }
    if (needs != 0)
        if (const int held = HeldDataCheck(needs, sealed); held != 0)
            return held;
    std::string text = entry ? entry->text : "";
    if (op == FUN_WRITE_IC && p4 != 0)
        text = "Lock IC ......";
    // A Read puts the chip's content where the download was: until it is seen to end,
    // the writer's image is marked (a Read given up on may still end in the writer).
    const std::string current = op == FUN_READ ? WriterKey() : std::string();
    const bool markedBefore = op == FUN_READ && Marked(current);
    const brisalt::AskTime readAsked = brisalt::AskTime::Now();
    if (op == FUN_READ)
        SetMark(current, readAsked);
    int result = 0;
    switch (op) {
    case FUN_ERASE:
        result = m_oUsbCommand.Erase(area, p2, p3);
        break;
    case FUN_BLANK_CHECK:
        result = m_oUsbCommand.BlankCheck(area, p2, p3);
        break;
    case FUN_WRITE:
        result = m_oUsbCommand.Write(area, p2, p3);
        break;
    case FUN_VERIFY:
        result = m_oUsbCommand.Verify(area, p2, p3);
        break;
    case FUN_READ:
        result = m_oUsbCommand.Read(area, p2, p3);
        break;
    case FUN_LOCK_ALL:
        result = m_oUsbCommand.LockAll();
        break;
    case FUN_AUTO:
        result = m_oUsbCommand.Auto();
        break;
    case FUN_WRITE_IC: {
        // The writer takes exactly one 64-byte block; the image may be shorter.
        BYTE block[64] = {};
        if (m_pInfo->pbyROMData) {
            const DWORD length = m_pInfo->dwROMDataLen;
            std::memcpy(block, m_pInfo->pbyROMData, std::min<DWORD>(length, sizeof block));
        }
        result = m_oUsbCommand.WriteIC(area, p2, static_cast<WORD>(m_pInfo->dwROMDataLen),
                                       static_cast<BYTE>(p4), block);
        break;
    }
    case FUN_RC_CALIBRATION:
        result = m_oUsbCommand.RC_Calibration();
        break;
    case FUN_LDO_CALIBRATION:
        result = m_oUsbCommand.LDO_Calibration();
        break;
    case FUN_TEMP_CALIBRATION:
        result = m_oUsbCommand.Temp_Calibration();
        break;
    case FUN_RUB_AWAY:
        result = m_oUsbCommand.RubAway();
        break;
    default:
        break; // no command: the wait below ends at once
    }

    if (result != 0) {
        if (ShowMsg())
            SendText(text);
        if (ShowErrors())
            ErrorReport(result);
        SendPos(0);
        // A code of the writer's own at the operation poll: it never started the Read.
        if (op == FUN_READ)
            EndRead(current, readAsked, markedBefore,
                    result == writer::kResultUsb ? ReadEnd::Unseen : ReadEnd::Refused);
        return result;
    }
    if (ShowMsg() && !text.empty())
        SendText(text);
    const bool whole = area == writer::kAreaWhole;
    bool ownEnd = false;
    result = entry ? WaitLoop(entry->limit, whole ? entry->expectedAll : entry->expected, ownEnd)
                   : WaitLoop(0, 0xFF, ownEnd);
    m_gaveUp = result == writer::WRITER_NO_ANSWER;
    SendPos(0);
    if (op == FUN_READ)
        EndRead(current, readAsked, markedBefore,
                !ownEnd       ? ReadEnd::Unseen
                : result == 0 ? ReadEnd::Done
                              : ReadEnd::Failed);
    return result;
}

// Success is the writer's own word: a status that names the running command and
// reports it done. A status that names another command is that command's: its busy
// answers are waited out, its error is reported (never taken for this command's
// success), and an idle writer that never reported this command done has not done it.
int CFunOperate::WaitLoop(int limit, BYTE expected, bool& ownEnd) {
    ownEnd = false;
    SendRange(0, 100);
    SendPos(0);
    int polls = 0;
    std::int64_t progress = 0;
    std::int64_t lastProgress = 0;
    StatusBlock status;
    ClearStatus(status);
    for (;;) {
        PumpMessages();
        if (progress != lastProgress) {
            lastProgress = progress;
            polls = 0;
        }
        if (polls >= limit) {
            if (ShowErrors())
                ErrorReport(writer::WRITER_NO_ANSWER, &status);
            return writer::WRITER_NO_ANSWER;
        }
        Sleep(1);
        ++polls;

        ClearStatus(status);
        int result = m_oUsbCommand.GetWriterStatus(status);
        // The request may have waited out the transport's time limit: what came for
        // the caller's windows meanwhile is served before the loop decides, so a
        // writer that stops answering never leaves them unserved past that limit.
        PumpMessages();
        if (result == 0)
            result = status[writer::status::kCode];
        const BYTE running = status[writer::status::kCommand];
        // Progress alone shows that a long operation still moves, so it is followed
        // whether or not anyone is shown it. The bar only takes 0..100, but a
        // position outside that range still moves, so the unclipped value counts.
        if (running == expected) {
            progress =
                Progress(status[writer::status::kArea], writer::Le24(&status[writer::status::kAddress]));
            if (ShowMsg())
                SendPos(static_cast<int>(std::clamp<std::int64_t>(progress, 0, 100)));
        }
        if (result == writer::WRITER_BUSY)
            continue;
        if (result != 0) {
            if (ShowErrors())
                ErrorReport(result, &status);
            ownEnd = running == expected;
            return result;
        }
        if (running != expected && running != 0)
            continue; // another command reports its end: this one's is still to come
        if (running != expected) {
            // Idle, and this command's end never reported.
            if (ShowErrors())
                ErrorReport(writer::WRITER_NO_ANSWER, &status);
            return writer::WRITER_NO_ANSWER;
        }
        ownEnd = true;
        // A stopped run has its command ended but not the work it belongs to: that
        // is no success to announce.
        if (ShowMsg() && platform::StopSignal() == 0) {
            ConsoleCompletion();
            SendText(writer::ModelOf(m_pInfo->dwWriterType).completeText);
        }
        return 0;
    }
}

// Percent of the area done, unclipped; the writer counts ROM addresses from 0x10000.
std::int64_t CFunOperate::Progress(BYTE area, DWORD address) const {
    if (!m_pInfo->pBody)
        return 0;
    std::int64_t percent = 0;
    if (area == 0) {
        DWORD romLength = m_pInfo->dwROMDataLen;
        // A console run works on what an earlier run downloaded: without an image of its
        // own, the image the writer holds is as long as its device description says.
        namespace ly = lathom::layout;
        constexpr std::size_t kDataSizeAt = ly::DdfFixedOffset(ly::kDataSize);
        if (romLength == 0 && m_pInfo->pbyDeviceDescription &&
            m_pInfo->dwDeviceDescriptionLen >= kDataSizeAt + 3)
            romLength = ly::ReadLE(
                std::span<const BYTE>(m_pInfo->pbyDeviceDescription, m_pInfo->dwDeviceDescriptionLen),
                kDataSizeAt, 3);
        if (romLength == 0)
            return 0;
        percent = (static_cast<std::int64_t>(address) * 100 - 0x640000) / romLength;
    } else if (area == writer::kAreaVoice) {
        DWORD voiceLength = m_pInfo->FileBuf.nSizeOfVoc;
        // Likewise the voice image: as long as the description's voice record says.
        if (voiceLength == 0 && m_pInfo->pbyDeviceDescription)
            voiceLength = lathom::layout::VoiceImageSize(
                std::span<const BYTE>(m_pInfo->pbyDeviceDescription, m_pInfo->dwDeviceDescriptionLen));
        if (voiceLength == 0)
            return 0;
        percent = static_cast<std::int64_t>(address) * 100 / voiceLength;
    }
    return percent;
}
