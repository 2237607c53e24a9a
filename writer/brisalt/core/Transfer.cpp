// Downloads and uploads of the record's data areas: single kinds, the download
// sequences and the ROM read-back, each on a transfer thread of its own while
// the caller's thread serves its messages and shows progress (a console caller's
// short transfer excepted).
#include "writer/brisalt/core/FunOperate.h"

#include "platform/winmsg.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using namespace writer;

constexpr int kRunning = 0xFF; // a bulk transfer never returns it: its polls treat 0xFF as busy

// Where a kind's buffer pointer and length sit in the record. The record is packed,
// so its fields are copied in and out rather than bound to references.
struct AreaField {
    std::size_t data;
    std::size_t length;
};
constexpr AreaField RomData{offsetof(_GLOBAL_INFO, pbyROMData), offsetof(_GLOBAL_INFO, dwROMDataLen)};
constexpr AreaField PartialLockMap{offsetof(_GLOBAL_INFO, pbyPartialLockMap),
                                   offsetof(_GLOBAL_INFO, dwPartialLockMapLen)};
constexpr AreaField VoiceData{offsetof(_GLOBAL_INFO, FileBuf.pBufOfVoc),
                              offsetof(_GLOBAL_INFO, FileBuf.nSizeOfVoc)};
constexpr AreaField DeviceDescription{offsetof(_GLOBAL_INFO, pbyDeviceDescription),
                                      offsetof(_GLOBAL_INFO, dwDeviceDescriptionLen)};
constexpr AreaField AutoCommand{offsetof(_GLOBAL_INFO, pbyAutocommand),
                                offsetof(_GLOBAL_INFO, dwAutocommandLen)};
constexpr AreaField SpecialData{offsetof(_GLOBAL_INFO, pbySpecialData),
                                offsetof(_GLOBAL_INFO, dwSpecialDataLen)};
constexpr AreaField StatisticData{offsetof(_GLOBAL_INFO, pbyStatisticData),
                                  offsetof(_GLOBAL_INFO, dwStatisticDataLen)};
constexpr AreaField FileInfo{offsetof(_GLOBAL_INFO, pbyFileInfo), offsetof(_GLOBAL_INFO, dwFileInfoLen)};
constexpr AreaField CurrentSpecialData{offsetof(_GLOBAL_INFO, pbyCurrentSP),
                                       offsetof(_GLOBAL_INFO, dwCurrentSPLen)};
constexpr AreaField SmartAdapter{offsetof(_GLOBAL_INFO, pbySmartAdapter),
                                 offsetof(_GLOBAL_INFO, dwSmartAdapterLen)};
constexpr AreaField WriterInformation{offsetof(_GLOBAL_INFO, pbyPowerTable),
                                      offsetof(_GLOBAL_INFO, dwPowerTableLen)};
constexpr AreaField RcCalibration{offsetof(_GLOBAL_INFO, pbyRCDataArea),
                                  offsetof(_GLOBAL_INFO, dwRCDataAreaLen)};
constexpr AreaField TempBuffer{offsetof(_GLOBAL_INFO, pbyTempBuf), offsetof(_GLOBAL_INFO, dwTempBufLen)};
constexpr AreaField TemperatureCalibration{offsetof(_GLOBAL_INFO, pbyRCTempDataArea),
                                           offsetof(_GLOBAL_INFO, dwRCTempDataAreaLen)};

struct Area {
    BYTE* data = nullptr;
    DWORD length = 0;
};

Area ReadArea(const _GLOBAL_INFO& g, const AreaField& f) {
    const auto* record = reinterpret_cast<const unsigned char*>(&g);
    Area area;
    std::memcpy(&area.data, record + f.data, sizeof area.data);
    std::memcpy(&area.length, record + f.length, sizeof area.length);
    return area;
}

void ClearLength(_GLOBAL_INFO& g, const AreaField& f) {
    constexpr DWORD zero = 0;
    std::memcpy(reinterpret_cast<unsigned char*>(&g) + f.length, &zero, sizeof zero);
}

// Whether a download of a kind may be asked for on its own, and what it then needs.
enum class Alone : BYTE {
    No,         // only inside the download sequences
    WithLength, // its area must hold something
    AnyLength,  // an empty area goes as an empty transfer
    WithBuffer, // the area's buffer must exist, empty or not
    StandIn,    // an absent area goes as the kind's zero stand-in
};
// Whether the transfer's own texts are shown.
enum class Show : BYTE { Always, IfAsked, Never };

// One row per data kind: everything the transfers know about it.
struct KindRow {
    BYTE kind;
    const AreaField* area = nullptr; // none: the kind has no buffer of its own in the record
    const char* downloadText = "";
    const char* uploadText = "";
    const char* programText = nullptr; // shown instead of downloadText when the caller programs with it
    Alone downloadAlone = Alone::No;
    Show downloadShow = Show::Always;
    bool downloadSubType = false; // the caller's p5 is the sub-data type of a download
    bool uploadAlone = false;     // may be uploaded on its own
    BYTE romFlag = 0;             // an upload needs this ROM-flag bit
    bool uploadQuiet = false;     // an upload shows no texts outside debug mode
    DWORD standIn = 0;            // the writer expects the kind in a sequence: zero bytes sent when absent
    bool opensImage = false;      // sent ahead of the whole download: the new image begins with it
};

constexpr KindRow kKinds[] = {
    {.kind = DATA_TYPE_FILE,
     .area = &RomData,
     .downloadText = "Downloading File ......",
     .uploadText = "Uploading File ......"},
    {.kind = DATA_TYPE_DATA,
     .area = &RomData,
     .downloadText = "Downloading data ......",
     .uploadText = "Uploading data ......",
     .programText = "Programming data ......",
     .downloadAlone = Alone::WithLength,
     .uploadAlone = true},
    // The partial lock map's text names a download in both directions.
    {.kind = DATA_TYPE_PARTIAL_LOCK_MAP,
     .area = &PartialLockMap,
     .downloadText = "Downloading Partial Lock Map ......",
     .uploadText = "Downloading Partial Lock Map ......",
     .downloadAlone = Alone::WithLength,
     .uploadAlone = true},
    {.kind = DATA_TYPE_FLASH_DATA,
     .area = &VoiceData,
     .downloadText = "Downloading Flash Data ......",
     .uploadText = "Uploading Flash Data ......",
     .downloadAlone = Alone::AnyLength,
     .downloadShow = Show::IfAsked,
     .uploadQuiet = true},
    {.kind = DATA_TYPE_DEVICE_DESCRIPTION,
     .area = &DeviceDescription,
     .downloadText = "Downloading Device Description ......",
     .uploadText = "Uploading Device Description ......",
     .downloadAlone = Alone::WithLength,
     .uploadAlone = true,
     .romFlag = ROM_FLAG_DEVICE_DESCRIPTION,
     .uploadQuiet = true},
    {.kind = DATA_TYPE_AUTO_COMMAND,
     .area = &AutoCommand,
     .downloadText = "Downloading Auto Command ......",
     .uploadText = "Uploading Auto Command ......",
     .uploadAlone = true,
     .romFlag = ROM_FLAG_AUTO_COMMAND,
     .uploadQuiet = true,
     .standIn = 2},
    {.kind = DATA_TYPE_USER_SPECIFIED_DATA,
     .area = &SpecialData,
     .downloadText = "Downloading User Specified Data ......",
     .uploadText = "Uploading User Specified Data ......",
     .downloadAlone = Alone::WithLength,
     .uploadAlone = true,
     .romFlag = ROM_FLAG_USER_SPECIFIED_DATA,
     .uploadQuiet = true,
     .standIn = 16},
    {.kind = DATA_TYPE_STATISTIC_DATA,
     .area = &StatisticData,
     .downloadText = "Downloading Statistic Data ......",
     .uploadText = "Uploading Statistic Data ......",
     .downloadAlone = Alone::WithLength,
     .uploadAlone = true},
    {.kind = DATA_TYPE_FILE_INFORMATION,
     .area = &FileInfo,
     .downloadText = "Downloading File Information ......",
     .uploadText = "Uploading File Information ......",
     .downloadAlone = Alone::WithLength,
     .uploadAlone = true,
     .romFlag = ROM_FLAG_FILE_INFORMATION,
     .uploadQuiet = true},
    {.kind = DATA_TYPE_CURRENT_USER_SPECIFIED_DATA,
     .area = &CurrentSpecialData,
     .uploadText = "Uploading Current User Specified Data ......",
     .uploadAlone = true},
    {.kind = DATA_TYPE_SMART_ADAPTER_DATA,
     .area = &SmartAdapter,
     .downloadText = "Downloading Smart Adapter Data ......",
     .uploadText = "Uploading Smart Adapter Data ......",
     .downloadAlone = Alone::WithLength,
     .uploadAlone = true,
     .uploadQuiet = true},
    {.kind = DATA_TYPE_WRITER_INFORMATION,
     .area = &WriterInformation,
     .downloadText = "Downloading Writer Information ......",
     .uploadText = "Uploading Writer Information ......",
     .downloadAlone = Alone::WithLength,
     .uploadAlone = true,
     .uploadQuiet = true},
    {.kind = DATA_TYPE_RC_CALIBRATION,
     .area = &RcCalibration,
     .downloadText = "Downloading RC Calibration ......",
     .uploadText = "Uploading RC Calibration ......",
     .downloadAlone = Alone::WithLength,
     .uploadAlone = true,
     .uploadQuiet = true,
     .standIn = 2},
    {.kind = DATA_TYPE_CHECKSUM_DATA,
     .area = &RomData,
     .uploadText = "Uploading Checksum data ......",
     .uploadAlone = true},
    {.kind = DATA_TYPE_ENCRYPT_DATA,
     .area = &TempBuffer,
     .downloadText = "Downloading Encrypt Data ......",
     .uploadText = "Uploading Encrypt Data ......",
     .downloadAlone = Alone::WithLength,
     .downloadShow = Show::IfAsked,
     .uploadAlone = true,
     .uploadQuiet = true,
     .opensImage = true},
    {.kind = DATA_TYPE_CLONE_MCU_ROM,
     .area = &RomData,
     .downloadText = "Downloading Clone MCU ROM data ......",
     .downloadAlone = Alone::WithBuffer,
     .downloadShow = Show::Never,
     .opensImage = true},
    {.kind = DATA_TYPE_FILE_STAGE_B,
     .area = &RomData,
     .downloadText = "Downloading File ......",
     .uploadText = "Uploading File ......",
     .downloadAlone = Alone::WithLength,
     .downloadShow = Show::IfAsked},
    {.kind = DATA_TYPE_DEVICE_DESCRIPTION_STAGE_B,
     .area = &DeviceDescription,
     .downloadText = "Downloading Device Description ......",
     .uploadText = "Uploading Device Description ......",
     .downloadAlone = Alone::WithLength},
    {.kind = DATA_TYPE_RC_CALIBRATION_STAGE_B,
     .area = &RcCalibration,
     .downloadText = "Downloading RC Calibration ......",
     .uploadText = "Uploading RC Calibration ......",
     .downloadAlone = Alone::WithLength},
    {.kind = DATA_TYPE_ASIC_DATA,
     .area = &TempBuffer,
     .downloadText = "Downloading ASIC Data ......",
     .uploadText = "Uploading ASIC Data ......",
     .downloadAlone = Alone::WithLength,
     .downloadShow = Show::IfAsked},
    {.kind = DATA_TYPE_AUTO_COMMAND_STAGE_B,
     .area = &AutoCommand,
     .downloadText = "Downloading Auto Command ......",
     .uploadText = "Uploading Auto Command ......",
     .downloadAlone = Alone::StandIn,
     .downloadShow = Show::Never,
     .standIn = 2},
    {.kind = DATA_TYPE_ASIC_DATA_B,
     .area = &TempBuffer,
     .downloadText = "Downloading ASIC Data ......",
     .uploadText = "Uploading ASIC Data ......",
     .downloadAlone = Alone::WithLength,
     .downloadShow = Show::IfAsked,
     .uploadAlone = true,
     .uploadQuiet = true,
     .opensImage = true},
    {.kind = DATA_TYPE_LCD_DATA,
     .area = &TempBuffer,
     .downloadText = "Downloading LCD Data ......",
     .uploadText = "Uploading LCD Data ......",
     .downloadAlone = Alone::WithLength,
     .downloadShow = Show::IfAsked,
     .downloadSubType = true,
     .uploadAlone = true,
     .uploadQuiet = true},
    // The LDO record carries its own length; the download-all sequence sends it.
    {.kind = DATA_TYPE_LDO_CALIBRATION, .downloadText = "Downloading LDO Calibration ......"},
    {.kind = DATA_TYPE_TEMPERATURE_CALIBRATION,
     .area = &TemperatureCalibration,
     .downloadText = "Downloading Temperature Calibration ......",
     .uploadText = "Uploading Temperature Calibration ......",
     .downloadAlone = Alone::WithLength,
     .downloadShow = Show::Never},
    // The ROM read-back sequence: no area of its own, quiet like the kinds it reads.
    {.kind = DATA_TYPE_ROM_SEQUENCE, .uploadQuiet = true},
};

constexpr const KindRow* FindKind(int kind) {
    for (const KindRow& row : kKinds)
        if (row.kind == kind)
            return &row;
    return nullptr;
}

const char* TransferText(bool download, int kind, int p4) {
    const KindRow* row = FindKind(kind);
    if (!row)
        return "";
    if (!download)
        return row->uploadText;
    return p4 && row->programText ? row->programText : row->downloadText;
}

// The IC record's body types (OTP 1, MTP 2 and 3) and what a writer so prepared
// does on its own.
struct CompletionText {
    DWORD bodyType;
    const char* text;
};
constexpr CompletionText kCompletionTexts[] = {
    {1, "Complete and configure intelligent burn(Program,Verify)"},
    {2, "Complete and configure intelligent burn(Erase,Program,Verify,Lock)"},
    {3, "Complete and configure intelligent burn(Erase,Program,Verify,Lock)"},
};

// How often the bar is brought up to date while a transfer runs. The writer counts
// whole percents, and on a full-speed bus a 64 KiB transfer moves one about every
// 10 ms, so reading it more often only adds progress requests (and their log entries).
constexpr std::chrono::milliseconds kProgressPeriod{10};
// Eight blocks: a full-speed bus moves them within one progress period.
constexpr DWORD kShortTransfer = 8 * kDataBlockSize;

// The transfer thread's result. Its end is posted to a window of the waiting thread,
// so that thread sleeps in its message wait until a message of its own comes, the
// transfer ends or the bar is due, instead of waking every millisecond.
class TransferJob {
public:
    TransferJob() : m_waker(CreateWindowHandle([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; })) {}
    ~TransferJob() { DestroyWindow(m_waker); }
    TransferJob(const TransferJob&) = delete;
    TransferJob& operator=(const TransferJob&) = delete;

    // On the transfer thread.
    void Finish(int r) {
        m_result.store(r);
        PostMessage(m_waker, WM_USER, 0, 0);
    }
    // On the waiting thread: serves its messages until the transfer ends or `until`
    // passes; the transfer's result, kRunning while it still runs.
    int Wait(std::chrono::steady_clock::time_point until) {
        for (;;) {
            if (const int r = m_result.load(); r != kRunning)
                return r;
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return kRunning;
            WaitAndPumpMessages(static_cast<DWORD>(left.count()));
        }
    }

private:
    std::atomic<int> m_result{kRunning};
    HWND m_waker;
};

} // namespace

// The runner's branch for transfers: the writer must be idle and well first.
int CFunOperate::RunTransfer(const Transfer& t, bool show, int p4) {
    // The command announces the length in 24 bits; a longer transfer would reach the
    // writer cut short, so it is refused before anything is sent.
    if (!FitsTransfer(t.length)) {
        if (ShowErrors()) {
            char text[128];
            std::snprintf(
                text, sizeof text, "Data too large for the writer (%lu bytes; at most %lu at a time)",
                static_cast<unsigned long>(t.length), static_cast<unsigned long>(kMaxTransferLength));
            SendText(text);
        }
        return FUN_NOT_DONE;
    }
    if (const int status = StatusCheck(); status != 0)
        return status;
    return TransferStep(t, show, p4);
}

int CFunOperate::TransferStep(const Transfer& t, bool show, int p4) {
    if (const char* text = TransferText(t.download, t.kind, p4); ShowMsg() && show && *text)
        SendText(text);

    SendRange(0, 100);
    SendPos(0);
    const int result = MovesOnCallersThread(t) ? MoveData(t) : MoveDataApart(t);
    m_gaveUp = result == WRITER_NO_ANSWER;
    if (result == 0) {
        CopyToDebugMonitor(t);
        if (ShowMsg() && show)
            SendText("Complete and ok");
    } else if (ShowErrors()) {
        ErrorReport(result);
    }
    SendPos(0);
    return result;
}

// The console caller has no window to serve, and a transfer of a few blocks ends on
// the bus before its first progress position is due: such a transfer gains nothing
// from a thread of its own, which cost more CPU than the transfer (not for its start:
// the program then runs on a second processor, which later changes of its memory
// reach too).
bool CFunOperate::MovesOnCallersThread(const Transfer& t) const {
    return m_pInfo->dwCallerType == CALLER_TYPE_DOS_CMD && t.length <= kShortTransfer;
}

int CFunOperate::MoveData(const Transfer& t) {
    return t.download ? m_oUsbCommand.DownloadToFlash(t.kind, t.length, t.data, t.subType)
                      : m_oUsbCommand.UploadToPC(t.kind, t.length, t.data, t.subType);
}

int CFunOperate::MoveDataApart(const Transfer& t) {
    TransferJob job;
    std::thread worker([this, &t, &job] { job.Finish(MoveData(t)); });
    int result = kRunning;
    while ((result = job.Wait(std::chrono::steady_clock::now() + kProgressPeriod)) == kRunning)
        if (ShowMsg())
            SendPos(m_oUsbCommand.GetTransProgress());
    worker.join();
    return result;
}

// The writer expects some areas in every download; an absent one goes as a zero
// block of the given size that exists for this step only.
int CFunOperate::SendAreaOrZeros(BYTE kind, BYTE* area, DWORD length, DWORD zeros, bool show) {
    if (area)
        return RunTransfer(Transfer{true, kind, area, length}, show, 0);
    std::vector<BYTE> block(zeros, 0);
    return RunTransfer(Transfer{true, kind, block.data(), zeros}, show, 0);
}

// A kind the writer expects: its area, or its zero stand-in; an absent area's
// length is then 0 in the record.
int CFunOperate::SendOrStandIn(BYTE kind, bool show) {
    const KindRow* row = FindKind(kind);
    const Area area = ReadArea(*m_pInfo, *row->area);
    const int result = SendAreaOrZeros(kind, area.data, area.length, row->standIn, show);
    if (!area.data)
        ClearLength(*m_pInfo, *row->area);
    return result;
}

// The record's pointer and length that a transfer of a kind sends from or
// receives into.
CFunOperate::Transfer CFunOperate::KindArea(bool download, int kind) const {
    Transfer t{download, static_cast<BYTE>(kind)};
    if (const KindRow* row = FindKind(kind); row && row->area) {
        const Area area = ReadArea(*m_pInfo, *row->area);
        t.data = area.data;
        t.length = area.length;
    }
    return t;
}

int CFunOperate::Download(int kind, int p2, int p4, int p5) {
    if (kind == DATA_TYPE_DOWNLOAD_ALL || kind == DATA_TYPE_QUICK_SEQUENCE)
        return DownloadSequence(kind, p4, p5);
    if (kind == DATA_TYPE_DOWNLOAD_ASKED)
        return AskDownload(p2);
    if (kind == DATA_TYPE_SEAL_DOWNLOAD)
        return SealRequest();

    const KindRow* row = FindKind(kind);
    if (!row || row->downloadAlone == Alone::No)
        return FUN_NOT_DONE; // such kinds travel only in the sequences
    if (row->downloadAlone == Alone::StandIn)
        return SendOrStandIn(row->kind, row->downloadShow == Show::Always);

    Transfer t = KindArea(true, kind);
    if (row->downloadAlone == Alone::WithBuffer && !t.data)
        return FUN_NOT_DONE;
    if (row->downloadSubType)
        t.subType = static_cast<BYTE>(p5);
    const bool show = row->downloadShow == Show::Always || (row->downloadShow == Show::IfAsked && p4 != 0);
    if (row->downloadAlone == Alone::WithLength && t.length == 0)
        return FUN_NOT_DONE;
    // A length with no buffer behind it would be read through a null pointer.
    if (!t.data && t.length != 0)
        return FUN_NOT_DONE;
    // The parts a host sends ahead of the whole download begin the new image: a
    // writer that refuses or never answers one of them may still hold the old image
    // whole, and what was asked for is not it. So does any part of a download asked
    // for. The whole download's seal ends it.
    if (row->opensImage || DownloadAskedUnopened())
        if (const int r = OpenDownload(); r != 0)
            return r;
    // Every kind reports a successful transfer as 0.
    const int result = RunTransfer(t, show, p4);
    if (result != 0)
        DownloadBroke();
    return result;
}

// Only the whole download gives the writer a new image; the quick sequence sends the
// programme's settings alone, so its end says nothing of the image. A whole download
// that failed, or was never seen to end, leaves its writer marked and without a seal.
int CFunOperate::DownloadSequence(int kind, int p4, int p5) {
    // The programme's settings belong to the download they were made for.
    if (kind != DATA_TYPE_DOWNLOAD_ALL) {
        if (const int moved = MovedWriterCheck(); moved != 0)
            return moved;
        return SendSequence(kind, p4);
    }
    if (const int r = OpenDownload(); r != 0) {
        DownloadBroke();
        return r;
    }
    int result = SendSequence(kind, p4);
    if (result == 0)
        result = p5 == DOWNLOAD_ALL_PARTS_FOLLOW ? PartsFollow() : SealDownload();
    if (result != 0) {
        DownloadBroke();
        return result;
    }
    // Said once the writer holds the download whole: a seal that fails is the end.
    if (SequenceTold(kind))
        SendSequenceCompletion();
    return 0;
}

void CFunOperate::TraceMark(const char* what, const std::string& cause) {
    if (!cause.empty())
        m_pApp->WriteLog(true, what, "  " + cause + "\n", 1);
}

// The whole download tells its beginning and its end in a line each, where each part
// would otherwise tell its own.
bool CFunOperate::SequenceTold(int kind) {
    return kind == DATA_TYPE_DOWNLOAD_ALL && m_pInfo->bIsDebugMode == 0 && ShowMsg();
}

int CFunOperate::SendSequence(int kind, int p4) {
    _GLOBAL_INFO& g = *m_pInfo;
    const bool show = !SequenceTold(kind);
    if (!show)
        SendText("Downloading Driver and File ......");
    // A kind whose area is present goes; an absent one is skipped.
    auto step = [&](BYTE k) {
        const Transfer t = KindArea(true, k);
        return t.data ? RunTransfer(t, show, 0) : 0;
    };

    if (kind == DATA_TYPE_DOWNLOAD_ALL) {
        // The description, the partial lock map and the file information report any failure as 1.
        if (step(DATA_TYPE_DEVICE_DESCRIPTION) != 0)
            return 1;
        if (const int r = SendOrStandIn(DATA_TYPE_RC_CALIBRATION, show); r != 0)
            return r;
        if (g.pbyTrimLDO) {
            // The record carries its own length in its first byte; it is 47 bytes long.
            const BYTE length = g.pbyTrimLDO[0];
            if (length > 47)
                return FUN_NOT_DONE;
            if (const int r =
                    RunTransfer(Transfer{true, DATA_TYPE_LDO_CALIBRATION, g.pbyTrimLDO, length}, show, 0);
                r != 0)
                return r;
        }
        if (const int r = step(DATA_TYPE_TEMPERATURE_CALIBRATION); r != 0)
            return r;
        if (step(DATA_TYPE_PARTIAL_LOCK_MAP) != 0)
            return 1;
        if (step(DATA_TYPE_FILE_INFORMATION) != 0)
            return 1;
        if (const int r = step(DATA_TYPE_FILE); r != 0)
            return r;
        if (p4 == 0)
            if (const int r = step(DATA_TYPE_FLASH_DATA); r != 0)
                return r;
    }

    if (const int r = SendOrStandIn(DATA_TYPE_AUTO_COMMAND, show); r != 0)
        return r;
    return SendOrStandIn(DATA_TYPE_USER_SPECIFIED_DATA, show);
}

// What the writer will do on its own now depends on the selected IC.
void CFunOperate::SendSequenceCompletion() {
    if (!m_pInfo->pBody)
        return;
    // The record begins with the IC name (16 characters) and its body type.
    char name[17] = {};
    DWORD bodyType = 0;
    std::memcpy(name, m_pInfo->pBody, 16);
    std::memcpy(&bodyType, reinterpret_cast<const BYTE*>(m_pInfo->pBody) + 16, sizeof bodyType);
    if (std::strcmp(name, "VOICE") == 0) {
        SendText("Complete and configure intelligent burn(Erase,Program,Verify)");
        return;
    }
    for (const CompletionText& c : kCompletionTexts)
        if (c.bodyType == (bodyType & 0xFF)) {
            SendText(c.text);
            return;
        }
    SendText("Complete and ok");
}

int CFunOperate::Upload(int kind, int p4, int p5) {
    _GLOBAL_INFO& g = *m_pInfo;
    BYTE flag = 0;
    if (const int r = m_oUsbCommand.GetRomFlag(&flag); r != 0) {
        ErrorReport(r);
        return r;
    }
    StatusBlock status{};
    m_oUsbCommand.GetWriterStatus(status);

    if (kind == DATA_TYPE_DEVICE_DESCRIPTION && g.bIsDebugMode == 0 && ShowMsg())
        SendText("Uploading Driver and File ......");
    const KindRow* row = FindKind(kind);
    const bool show = !(row && row->uploadQuiet && g.bIsDebugMode == 0);

    if (UploadInDoubt(kind))
        return FUN_DATA_NOT_IN_WRITER;
    if (kind == DATA_TYPE_ROM_SEQUENCE) {
        if (g.pbyROMData) {
            if (!(flag & ROM_FLAG_ROM_DATA))
                return FUN_DATA_NOT_IN_WRITER;
            if (const int r = RunTransfer(KindArea(false, DATA_TYPE_FILE), show, p4); r != 0)
                return r;
        }
        if (p4 == 0 && g.FileBuf.pBufOfVoc)
            if (const int r = RunTransfer(KindArea(false, DATA_TYPE_FLASH_DATA), show, p4); r != 0)
                return r;
        return 0;
    }
    if (kind == DATA_TYPE_UPLOAD_DONE) {
        EndUpload();
        SendText("Complete and ok");
        return 0;
    }

    if (row && row->romFlag && !(flag & row->romFlag))
        return FUN_DATA_NOT_IN_WRITER;
    if (!row || !row->uploadAlone)
        return FUN_NOT_DONE;
    Transfer t = KindArea(false, kind);
    t.subType = static_cast<BYTE>(p5);
    // No buffer to receive what the length announces.
    if (!t.data && t.length != 0)
        return FUN_NOT_DONE;
    if (RunTransfer(t, show, p4) != 0)
        return 1;
    if (kind == DATA_TYPE_FILE_INFORMATION)
        NoteUploadedFileInformation();
    return 0;
}
