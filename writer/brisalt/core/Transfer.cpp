// Downloads and uploads of the record's data areas: single kinds, the download
// sequences and the ROM read-back, each on a transfer thread of its own while
// the caller's thread serves its messages and shows progress.
#include "writer/brisalt/core/FunOperate.h"

#include "platform/winmsg.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kRunning = 0xFF; // a bulk transfer never returns it: its polls treat 0xFF as busy

const char* TransferText(bool download, int kind, int p4) {
    switch (kind) {
    case 0:
    case 25:
        return download ? "Downloading File ......" : "Uploading File ......";
    case 1:
        if (!download)
            return "Uploading data ......";
        return p4 ? "Programming data ......" : "Downloading data ......";
    case 17:
        return download ? "" : "Uploading Checksum data ......";
    case 24:
        return download ? "Downloading Clone MCU ROM data ......" : "";
    case 2:
        return "Downloading Partial Lock Map ......";
    case 3:
        return download ? "Downloading Flash Data ......" : "Uploading Flash Data ......";
    case 4:
    case 26:
        return download ? "Downloading Device Description ......" : "Uploading Device Description ......";
    case 5:
    case 29:
        return download ? "Downloading Auto Command ......" : "Uploading Auto Command ......";
    case 6:
        return download ? "Downloading User Specified Data ......" : "Uploading User Specified Data ......";
    case 7:
        return download ? "Downloading Statistic Data ......" : "Uploading Statistic Data ......";
    case 8:
        return download ? "Downloading File Information ......" : "Uploading File Information ......";
    case 12:
        return download ? "" : "Uploading Current User Specified Data ......";
    case 14:
        return download ? "Downloading Smart Adapter Data ......" : "Uploading Smart Adapter Data ......";
    case 15:
        return download ? "Downloading Writer Information ......" : "Uploading Writer Information ......";
    case 16:
    case 27:
        return download ? "Downloading RC Calibration ......" : "Uploading RC Calibration ......";
    case 23:
        return download ? "Downloading Encrypt Data ......" : "Uploading Encrypt Data ......";
    case 28:
    case 32:
        return download ? "Downloading ASIC Data ......" : "Uploading ASIC Data ......";
    case 33:
        return download ? "Downloading LCD Data ......" : "Uploading LCD Data ......";
    case 35:
        return download ? "Downloading LDO Calibration ......" : "";
    case 40:
        return download ? "Downloading Temperature Calibration ......"
                        : "Uploading Temperature Calibration ......";
    default:
        return "";
    }
}

// The transfer thread's result, and a wake-up for the waiting caller.
struct TransferJob {
    std::atomic<int> result{kRunning};
    std::mutex mutex;
    std::condition_variable done;

    void Finish(int r) {
        {
            std::lock_guard lock(mutex);
            result.store(r);
        }
        done.notify_all();
    }
    // Waits up to one millisecond for the end of the transfer.
    int Poll() {
        std::unique_lock lock(mutex);
        done.wait_for(lock, std::chrono::milliseconds(1), [this] { return result.load() != kRunning; });
        return result.load();
    }
};

// A zero block put in place of an absent area for one step.
struct StandIn {
    std::vector<BYTE> block;
    BYTE* data(BYTE* own) { return own ? own : block.data(); }
};

} // namespace

// The runner's branch for transfers: the writer must be idle and well first.
int CFunOperate::RunTransfer(const Transfer& t, bool show, int p4) {
    if (const int status = StatusCheck(); status != 0)
        return status;
    return TransferStep(t, show, p4);
}

int CFunOperate::TransferStep(const Transfer& t, bool show, int p4) {
    if (const char* text = TransferText(t.download, t.kind, p4); ShowMsg() && show && *text)
        SendText(text);

    TransferJob job;
    std::thread worker([this, &t, &job] {
        const int r = t.download ? m_oUsbCommand.DownloadToFlash(t.kind, t.length, t.data, t.subType)
                                 : m_oUsbCommand.UploadToPC(t.kind, t.length, t.data, t.subType);
        job.Finish(r);
    });

    SendRange(0, 100);
    SendPos(0);
    int result = kRunning;
    for (;;) {
        PumpMessages();
        result = job.Poll();
        if (result == kRunning) {
            if (ShowMsg())
                SendPos(m_oUsbCommand.GetTransProgress());
            continue;
        }
        if (result == 0) {
            CopyToDebugMonitor(t);
            if (ShowMsg() && show)
                SendText("Complete and ok");
        } else if (ShowMsg()) {
            ErrorReport(result);
        }
        break;
    }
    worker.join();
    SendPos(0);
    return result;
}

int CFunOperate::Download(int kind, int p4, int p5) {
    if (kind == DATA_TYPE_DOWNLOAD_ALL || kind == DATA_TYPE_QUICK_SEQUENCE)
        return DownloadSequence(kind, p4);

    _GLOBAL_INFO& g = *m_pInfo;
    Transfer t{true, static_cast<BYTE>(kind)};
    bool show = true;
    switch (kind) {
    case 1:
        t.data = g.pbyROMData, t.length = g.dwROMDataLen;
        break;
    case 2:
        t.data = g.pbyPartialLockMap, t.length = g.dwPartialLockMapLen;
        break;
    case 3:
        t.data = g.FileBuf.pBufOfVoc, t.length = g.FileBuf.nSizeOfVoc;
        show = p4 != 0;
        break;
    case 4:
    case 26:
        t.data = g.pbyDeviceDescription, t.length = g.dwDeviceDescriptionLen;
        break;
    case 6:
        t.data = g.pbySpecialData, t.length = g.dwSpecialDataLen;
        break;
    case 7:
        t.data = g.pbyStatisticData, t.length = g.dwStatisticDataLen;
        break;
    case 8:
        t.data = g.pbyFileInfo, t.length = g.dwFileInfoLen;
        break;
    case 14:
        t.data = g.pbySmartAdapter, t.length = g.dwSmartAdapterLen;
        break;
    case 15:
        t.data = g.pbyPowerTable, t.length = g.dwPowerTableLen;
        break;
    case 16:
    case 27:
        t.data = g.pbyRCDataArea, t.length = g.dwRCDataAreaLen;
        break;
    case 23:
    case 28:
    case 32:
        t.data = g.pbyTempBuf, t.length = g.dwTempBufLen, show = p4 != 0;
        break;
    case 24:
        if (!g.pbyROMData)
            return FUN_NOT_DONE;
        t.data = g.pbyROMData, t.length = g.dwROMDataLen, show = false;
        break;
    case 25:
        t.data = g.pbyROMData, t.length = g.dwROMDataLen, show = p4 != 0;
        break;
    case 29: {
        StandIn standIn{std::vector<BYTE>(2, 0)};
        t.data = standIn.data(g.pbyAutocommand);
        t.length = g.pbyAutocommand ? g.dwAutocommandLen : 2;
        const int r = RunTransfer(t, false, p4);
        if (!g.pbyAutocommand)
            g.dwAutocommandLen = 0;
        return r; // success is 0: its callers ignore the result, nothing relies on "not done"
    }
    case 33:
        t.data = g.pbyTempBuf, t.length = g.dwTempBufLen, show = p4 != 0, t.subType = static_cast<BYTE>(p5);
        break;
    case 40:
        t.data = g.pbyRCTempDataArea, t.length = g.dwRCTempDataAreaLen, show = false;
        break;
    default:
        return FUN_NOT_DONE;
    }
    // Kinds that name a required length refuse an empty area; any area whose
    // pointer is missing while its length says otherwise is refused as well.
    const bool lengthRequired = kind != 3 && kind != 24;
    if ((lengthRequired && t.length == 0) || (!t.data && t.length != 0))
        return FUN_NOT_DONE;
    // Kinds 3, 24 and 29 report a successful transfer as success (0).
    return RunTransfer(t, show, p4);
}

int CFunOperate::DownloadSequence(int kind, int p4) {
    _GLOBAL_INFO& g = *m_pInfo;
    bool show = true;
    if (kind == DATA_TYPE_DOWNLOAD_ALL && g.bIsDebugMode == 0 && ShowMsg()) {
        SendText("Downloading Driver and File ......");
        show = false;
    }
    auto step = [&](BYTE k, BYTE* data, DWORD length) {
        return RunTransfer(Transfer{true, k, data, length}, show, 0);
    };

    if (kind == DATA_TYPE_DOWNLOAD_ALL) {
        if (g.pbyDeviceDescription && step(4, g.pbyDeviceDescription, g.dwDeviceDescriptionLen) != 0)
            return 1;
        {
            StandIn rc{std::vector<BYTE>(2, 0)};
            const bool own = g.pbyRCDataArea != nullptr;
            const int r = step(16, rc.data(g.pbyRCDataArea), own ? g.dwRCDataAreaLen : 2);
            if (!own)
                g.dwRCDataAreaLen = 0;
            if (r != 0)
                return r;
        }
        if (g.pbyTrimLDO) {
            // The record carries its own length in its first byte; it is 47 bytes long.
            const BYTE length = g.pbyTrimLDO[0];
            if (length > 47)
                return FUN_NOT_DONE;
            if (const int r = step(35, g.pbyTrimLDO, length); r != 0)
                return r;
        }
        if (g.pbyRCTempDataArea)
            if (const int r = step(40, g.pbyRCTempDataArea, g.dwRCTempDataAreaLen); r != 0)
                return r;
        if (g.pbyPartialLockMap && step(2, g.pbyPartialLockMap, g.dwPartialLockMapLen) != 0)
            return 1;
        if (g.pbyFileInfo && step(8, g.pbyFileInfo, g.dwFileInfoLen) != 0)
            return 1;
        if (g.pbyROMData)
            if (const int r = step(0, g.pbyROMData, g.dwROMDataLen); r != 0)
                return r;
        if (p4 == 0 && g.FileBuf.pBufOfVoc)
            if (const int r = step(3, g.FileBuf.pBufOfVoc, g.FileBuf.nSizeOfVoc); r != 0)
                return r;
    }

    {
        StandIn autoCommand{std::vector<BYTE>(2, 0)};
        const bool own = g.pbyAutocommand != nullptr;
        const int r = step(5, autoCommand.data(g.pbyAutocommand), own ? g.dwAutocommandLen : 2);
        if (!own)
            g.dwAutocommandLen = 0;
        if (r != 0)
            return r;
    }
    StandIn userData{std::vector<BYTE>(16, 0)};
    const bool own = g.pbySpecialData != nullptr;
    const int result = step(6, userData.data(g.pbySpecialData), own ? g.dwSpecialDataLen : 16);
    if (!own)
        g.dwSpecialDataLen = 0;
    if (!show && result == 0)
        SendSequenceCompletion();
    return result;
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
    switch (bodyType & 0xFF) {
    case 2:
    case 3:
        SendText("Complete and configure intelligent burn(Erase,Program,Verify,Lock)");
        break;
    case 1:
        SendText("Complete and configure intelligent burn(Program,Verify)");
        break;
    default:
        SendText("Complete and ok");
        break;
    }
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

    bool show = true;
    if (kind == DATA_TYPE_DEVICE_DESCRIPTION && g.bIsDebugMode == 0 && ShowMsg())
        SendText("Uploading Driver and File ......");
    switch (kind) {
    case 3:
    case 4:
    case 5:
    case 6:
    case 8:
    case 14:
    case 15:
    case 16:
    case 23:
    case 32:
    case 33:
    case 254:
        if (g.bIsDebugMode == 0)
            show = false;
        break;
    default:
        break;
    }

    if (kind == DATA_TYPE_ROM_SEQUENCE) {
        if (g.pbyROMData) {
            if (!(flag & ROM_FLAG_ROM_DATA))
                return FUN_DATA_NOT_IN_WRITER;
            if (const int r = RunTransfer(Transfer{false, 0, g.pbyROMData, g.dwROMDataLen}, show, p4); r != 0)
                return r;
        }
        if (p4 == 0 && g.FileBuf.pBufOfVoc)
            if (const int r =
                    RunTransfer(Transfer{false, 3, g.FileBuf.pBufOfVoc, g.FileBuf.nSizeOfVoc}, show, p4);
                r != 0)
                return r;
        return 0;
    }
    if (kind == DATA_TYPE_UPLOAD_DONE) {
        SendText("Complete and ok");
        return 0;
    }

    BYTE required = 0;
    switch (kind) {
    case 4:
        required = ROM_FLAG_DEVICE_DESCRIPTION;
        break;
    case 5:
        required = ROM_FLAG_AUTO_COMMAND;
        break;
    case 6:
        required = ROM_FLAG_USER_SPECIFIED_DATA;
        break;
    case 8:
        required = ROM_FLAG_FILE_INFORMATION;
        break;
    default:
        break;
    }
    if (required && !(flag & required))
        return FUN_DATA_NOT_IN_WRITER;

    Transfer t{false, static_cast<BYTE>(kind)};
    t.subType = static_cast<BYTE>(p5);
    switch (kind) {
    case 1:
    case 17:
        t.data = g.pbyROMData, t.length = g.dwROMDataLen;
        break;
    case 2:
        t.data = g.pbyPartialLockMap, t.length = g.dwPartialLockMapLen;
        break;
    case 4:
        t.data = g.pbyDeviceDescription, t.length = g.dwDeviceDescriptionLen;
        break;
    case 5:
        t.data = g.pbyAutocommand, t.length = g.dwAutocommandLen;
        break;
    case 6:
        t.data = g.pbySpecialData, t.length = g.dwSpecialDataLen;
        break;
    case 7:
        t.data = g.pbyStatisticData, t.length = g.dwStatisticDataLen;
        break;
    case 8:
        t.data = g.pbyFileInfo, t.length = g.dwFileInfoLen;
        break;
    case 12:
        t.data = g.pbyCurrentSP, t.length = g.dwCurrentSPLen;
        break;
    case 14:
        t.data = g.pbySmartAdapter, t.length = g.dwSmartAdapterLen;
        break;
    case 15:
        t.data = g.pbyPowerTable, t.length = g.dwPowerTableLen;
        break;
    case 16:
        t.data = g.pbyRCDataArea, t.length = g.dwRCDataAreaLen;
        break;
    case 23:
    case 32:
    case 33:
        t.data = g.pbyTempBuf, t.length = g.dwTempBufLen;
        break;
    default:
        return FUN_NOT_DONE;
    }
    // No buffer to receive what the length announces.
    if (!t.data && t.length != 0)
        return FUN_NOT_DONE;
    return RunTransfer(t, show, p4) == 0 ? 0 : 1;
}
