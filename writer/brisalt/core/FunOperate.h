// The operation layer: FunOperate's dispatch, the operation runner that starts a
// chip command and waits for the writer, the data transfers, and the texts,
// progress and events sent to the caller.
#pragma once

#include "common/GlobalInfo.h"
#include "writer/brisalt/Brisalt.h"
#include "writer/brisalt/core/ImageMark.h"
#include "writer/brisalt/core/Seal.h"
#include "writer/brisalt/core/UsbCommand.h"
#include "writer/protocol/WriterProtocol.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

// The writer firmware's validation mark, written as the last step of a firmware
// update and reported back by the device information of a validated firmware.
inline constexpr BYTE WRITER_FW_SIGNATURE0 = writer::firmware::kSignature0;
inline constexpr BYTE WRITER_FW_SIGNATURE1 = writer::firmware::kSignature1;

using StatusBlock = unsigned char[8];

class CFunOperate {
public:
    CFunOperate(CBrisaltApp& app, const PranvelApi& api);

    int InitModule(_GLOBAL_INFO* pInfo);
    int SetMsgWnd(HWND hWnd);
    int FunOperate(unsigned op, int p1, int p2, int p3, int p4, int p5);

    // Where console texts go (standard output unless a test redirects it).
    void SetConsole(std::FILE* out) { m_console = out; }
    // Where the console caller's progress goes (standard error unless a test redirects it).
    void SetProgressStream(std::FILE* out) { m_progress = out; }

private:
    // A bulk transfer as its caller describes it; everything about it stays local
    // to the call, so a transfer started while another one reports its error
    // cannot disturb the outer one.
    struct Transfer {
        bool download = true;
        BYTE kind = 0;
        BYTE* data = nullptr;
        DWORD length = 0;
        BYTE subType = 0;
    };

    // ---- messages
    // Texts and progress; error reports also go out when the caller asked for them alone.
    bool ShowMsg() const {
        return m_pInfo->bIsShowMsg != SHOW_MSG_NONE && m_pInfo->bIsShowMsg != SHOW_MSG_ERRORS_ONLY;
    }
    bool ShowErrors() const { return m_pInfo->bIsShowMsg != SHOW_MSG_NONE; }
    void SendText(const std::string& text);
    void SendRange(int low, int high);
    void SendPos(int pos);
    void SendEvent(int code);
    void ConsoleProgress(int pos);
    void EndConsoleProgress();
    void ConsoleCompletion();
    void ErrorReport(int code, const StatusBlock* status = nullptr);
    std::string PellickText();
    void CopyToDebugMonitor(const Transfer& t);

    // ---- runner
    int RunOperation(unsigned op, BYTE area, DWORD p2, DWORD p3, int p4);
    int StatusCheck();
    int HeldDataCheck(BYTE needs, bool sealed);
    // `ownEnd`: a status that names the command reported its end (done or failed).
    int WaitLoop(int limit, BYTE expected, bool& ownEnd);
    std::int64_t Progress(BYTE area, DWORD address) const;

    // ---- transfers
    int RunTransfer(const Transfer& t, bool show, int p4);
    int TransferStep(const Transfer& t, bool show, int p4);
    bool MovesOnCallersThread(const Transfer& t) const;
    int MoveData(const Transfer& t);
    int MoveDataApart(const Transfer& t);
    Transfer KindArea(bool download, int kind) const;
    int SendAreaOrZeros(BYTE kind, BYTE* area, DWORD length, DWORD zeros, bool show);
    int SendOrStandIn(BYTE kind, bool show);
    int Download(int kind, int p2, int p4, int p5);
    int DownloadSequence(int kind, int p4, int p5);
    int SendSequence(int kind, int p4);
    // Keeps why an image mark could not be set or taken away in the command log.
    void TraceMark(const char* what, const std::string& cause);
    // Whether the current writer's image is being replaced and was not seen to end.
    bool ImageInDoubt();
    // Whether an upload of `kind` would hand out such an image.
    bool UploadInDoubt(int kind);
    int Upload(int kind, int p4, int p5);
    void SendSequenceCompletion();
    bool SequenceTold(int kind);

    // ---- the writer's image: what this process expects of each writer (WriterImage.cpp)
    // The key of writer number `writer` (0: the current one): its ID, or kAnyWriter
    // when it cannot be identified.
    std::string WriterKey(int writer = 0);
    // A mark of `key` for the download (or Read) asked at `asked`; the end of the marks
    // of `key` asked no later than `upTo`.
    void SetMark(const std::string& key, const brisalt::AskTime& asked);
    void EndMark(const std::string& key, const brisalt::AskTime& upTo);
    bool Marked(const std::string& key) const;
    // A download was asked for on writer number `writer` (0 current, kNoWriterReached,
    // kWriterNotYetKnown).
    int AskDownload(int writer);
    // How a Read was seen to end: refused by the writer before it read anything, done,
    // ended by the writer with an error, or not seen to end at all.
    enum class ReadEnd { Refused, Done, Failed, Unseen };
    // Settles the mark a Read set on writer `key` at `asked` (`markedBefore`: whether a
    // mark stood before).
    void EndRead(const std::string& key, const brisalt::AskTime& asked, bool markedBefore, ReadEnd end);
    void NoteDownloadNumber(int writer, const std::string& key);
    // The ID this process downloaded to under writer number `number` when that number
    // names another writer now, or none; empty while it names that writer.
    std::string MovedWriter(int number);
    // Refuses an act on the current writer number when it names another writer than the
    // one this process downloaded to under it, with the text that names that writer.
    int MovedWriterCheck();
    // The first exchange of a download: the writer's seal is taken away.
    int OpenDownload();
    int ClearSeal();
    // Whether a download asked for on the current writer has not yet had its first exchange.
    bool DownloadAskedUnopened();
    // A download part failed: nothing of it may be sealed.
    void DownloadBroke();
    int PartsFollow();
    int SealRequest();
    int SealDownload();
    // Refuses a seal on a writer that another download sealed while this one ran.
    int SealedMeanwhileCheck();
    int SendFileInformation(const std::optional<brisalt::SealToken>& token);
    int ReadFileInformation(std::span<BYTE> info);
    int WriteFileInformation(std::vector<BYTE> info);
    // Why the current writer's image is not the one this process expects, with its
    // text sent; 0 when it is.
    int SealCheck();
    void NoteUploadedFileInformation();
    void EndUpload();

    // ---- other operations
    int CheckDevice();
    int SelectWriter(int writer);
    int TestMachine(BYTE writer, BYTE start);
    int ConnectWriter();
    int RecoverWriters(int model);
    bool SettleWriter();
    void SettleGivenUpWriter();
    bool WaitOutOperation(StatusBlock& status);
    int GetWriterVersion(bool ex);
    int GetWriterStatus();
    int WriteIC(BYTE type, DWORD offset, int flag);
    int GetDeviceInfo();
    int EraseFirmware();
    int WriteFirmware();
    int ReadFirmware();

    bool m_bFormattingPellick = false; // re-entry guard of the error-56 text
    CBrisaltApp* m_pApp;
    CUsbCommand m_oUsbCommand;
    brisalt::ImageMark m_imageMark;
    // What this process last did with each writer's image, by writer key: a download
    // asked for and not sealed, a whole download whose parts are still coming, or the
    // seal of its last completed download or upload. A writer without an entry is
    // taken with any seal.
    struct Expectation {
        enum class State { Asked, PartsFollow, Sealed } state = State::Asked;
        bool opened = false; // the download's first exchange took the writer's seal away
        brisalt::SealToken token{};
        std::optional<brisalt::AskTime> asked; // when the download now under way was asked for
    };
    // When the download asked for and not yet given its writer was asked for.
    std::optional<brisalt::AskTime> m_pendingAsk;
    // When the download under way in this process (asked for, neither sealed nor broken)
    // was asked for, if there is one.
    std::optional<brisalt::AskTime> AskedUnderWay() const;
    void WithdrawDownload();
    std::map<std::string, Expectation> m_expected;
    // A command this connection gave up on (no answer in time, or a broken exchange)
    // may still run in the writer, or have left it inside a data phase.
    bool m_gaveUp = false;
    // Writers whose mark could not be set: their later chip operations are refused.
    std::set<std::string> m_unmarked;
    // The writer (by ID) this process last downloaded to under each writer number.
    std::map<int, std::string> m_downloadedTo;
    // How long another process's download is waited for to name its writer: its
    // start-up, unless that process hangs.
    static constexpr std::chrono::milliseconds kStartPatience{30000};
    // The seal an upload under way found in its writer's file information.
    std::map<std::string, std::optional<brisalt::SealToken>> m_uploaded;
    _GLOBAL_INFO* m_pInfo = nullptr;
    HWND m_hMsgWnd = nullptr;
    std::FILE* m_console = stdout;
    std::FILE* m_progress = stderr;
    std::pair<int, int> m_progressRange{0, 100};
    int m_progressShown = -1; // the percentage on the progress line, -1 when none is open
};
