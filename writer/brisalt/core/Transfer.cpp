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

// The writer expects some areas in every download; an absent one goes as a zero
// block of the given size that exists for this step only.
int CFunOperate::SendAreaOrZeros(BYTE kind, BYTE* area, DWORD length, DWORD zeros, bool show) {
    if (area)
        return RunTransfer(Transfer{true, kind, area, length}, show, 0);
    std::vector<BYTE> block(zeros, 0);
    return RunTransfer(Transfer{true, kind, block.data(), zeros}, show, 0);
}

// The record's pointer and length that a transfer of a kind sends from or
// receives into.
CFunOperate::Transfer CFunOperate::KindArea(bool download, int kind) const {
    _GLOBAL_INFO& g = *m_pInfo;
    Transfer t{download, static_cast<BYTE>(kind)};
    auto use = [&t](BYTE* data, DWORD length) {
        t.data = data;
        t.length = length;
    };
    switch (kind) {
    case 0:
    case 1:
    case 17:
    case 24:
    case 25:
        use(g.pbyROMData, g.dwROMDataLen);
        break;
    case 2:
        use(g.pbyPartialLockMap, g.dwPartialLockMapLen);
        break;
    case 3:
        use(g.FileBuf.pBufOfVoc, g.FileBuf.nSizeOfVoc);
        break;
    case 4:
    case 26:
        use(g.pbyDeviceDescription, g.dwDeviceDescriptionLen);
        break;
    case 5:
    case 29:
        use(g.pbyAutocommand, g.dwAutocommandLen);
        break;
    case 6:
        use(g.pbySpecialData, g.dwSpecialDataLen);
        break;
    case 7:
        use(g.pbyStatisticData, g.dwStatisticDataLen);
        break;
    case 8:
        use(g.pbyFileInfo, g.dwFileInfoLen);
        break;
    case 12:
        use(g.pbyCurrentSP, g.dwCurrentSPLen);
        break;
    case 14:
        use(g.pbySmartAdapter, g.dwSmartAdapterLen);
        break;
    case 15:
        use(g.pbyPowerTable, g.dwPowerTableLen);
        break;
    case 16:
    case 27:
        use(g.pbyRCDataArea, g.dwRCDataAreaLen);
        break;
    case 23:
    case 28:
    case 32:
    case 33:
        use(g.pbyTempBuf, g.dwTempBufLen);
        break;
    case 40:
        use(g.pbyRCTempDataArea, g.dwRCTempDataAreaLen);
        break;
    default:
        break;
    }
    return t;
}

int CFunOperate::Download(int kind, int p4, int p5) {
    if (kind == DATA_TYPE_DOWNLOAD_ALL || kind == DATA_TYPE_QUICK_SEQUENCE)
        return DownloadSequence(kind, p4);

    Transfer t = KindArea(true, kind);
    bool show = true;
    bool needsLength = true;
    switch (kind) {
    case 1:
    case 2:
    case 4:
    case 6:
    case 7:
    case 8:
    case 14:
    case 15:
    case 16:
    case 26:
    case 27:
        break;
    case 3:
        show = p4 != 0, needsLength = false;
        break;
    case 23:
    case 25:
    case 28:
    case 32:
        show = p4 != 0;
        break;
    case 33:
        show = p4 != 0, t.subType = static_cast<BYTE>(p5);
        break;
    case 24:
        if (!t.data)
            return FUN_NOT_DONE;
        show = false, needsLength = false;
        break;
    case 29: {
        BYTE* own = m_pInfo->pbyAutocommand;
        const int r = SendAreaOrZeros(29, own, t.length, 2, false);
        if (!own)
            m_pInfo->dwAutocommandLen = 0;
        return r;
    }
    case 40:
        show = false;
        break;
    default:
        return FUN_NOT_DONE; // 0, 5, 12, 17 and 35 travel only in the sequences
    }
    if (needsLength && t.length == 0)
        return FUN_NOT_DONE;
    // A length with no buffer behind it would be read through a null pointer.
    if (!t.data && t.length != 0)
        return FUN_NOT_DONE;
    // Kinds 3, 24 and 29 report a successful transfer as 0 like every other kind.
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
        const int rc = SendAreaOrZeros(16, g.pbyRCDataArea, g.dwRCDataAreaLen, 2, show);
        if (!g.pbyRCDataArea)
            g.dwRCDataAreaLen = 0;
        if (rc != 0)
            return rc;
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

    const int autoCommand = SendAreaOrZeros(5, g.pbyAutocommand, g.dwAutocommandLen, 2, show);
    if (!g.pbyAutocommand)
        g.dwAutocommandLen = 0;
    if (autoCommand != 0)
        return autoCommand;
    const int result = SendAreaOrZeros(6, g.pbySpecialData, g.dwSpecialDataLen, 16, show);
    if (!g.pbySpecialData)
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
            if (const int r = RunTransfer(KindArea(false, 0), show, p4); r != 0)
                return r;
        }
        if (p4 == 0 && g.FileBuf.pBufOfVoc)
            if (const int r = RunTransfer(KindArea(false, 3), show, p4); r != 0)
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

    switch (kind) {
    case 1:
    case 2:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 12:
    case 14:
    case 15:
    case 16:
    case 17:
    case 23:
    case 32:
    case 33:
        break;
    default:
        return FUN_NOT_DONE;
    }
    Transfer t = KindArea(false, kind);
    t.subType = static_cast<BYTE>(p5);
    // No buffer to receive what the length announces.
    if (!t.data && t.length != 0)
        return FUN_NOT_DONE;
    return RunTransfer(t, show, p4) == 0 ? 0 : 1;
}
