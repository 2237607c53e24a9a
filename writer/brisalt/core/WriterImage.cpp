// What the writer holds against what this process's user last chose: the seal a
// completed download leaves in the writer's file information, the machine's marks of
// downloads asked for and not sealed, and this process's expectation of each writer.
#include "writer/brisalt/core/FunOperate.h"

#include "platform/stop_signal.h"
#include "writer/brisalt/core/ErrorTexts.h"
#include "writer/protocol/DataKinds.h"

#include <array>
#include <vector>

// The exported header repeats the protocol's names for its callers.
static_assert(DATA_TYPE_DOWNLOAD_ASKED == writer::DATA_TYPE_DOWNLOAD_ASKED &&
              DATA_TYPE_SEAL_DOWNLOAD == writer::DATA_TYPE_SEAL_DOWNLOAD &&
              DOWNLOAD_ALL_PARTS_FOLLOW == writer::kDownloadAllPartsFollow &&
              DOWNLOAD_NO_WRITER_REACHED == writer::kNoWriterReached &&
              DOWNLOAD_WRITER_NOT_YET_KNOWN == writer::kWriterNotYetKnown &&
              DOWNLOAD_WITHDRAWN == writer::kDownloadWithdrawn);

std::string CFunOperate::WriterKey(int writer) {
    if (writer < 0 || m_oUsbCommand.GetNumberOfWriter() == 0)
        return brisalt::kAnyWriter;
    std::string id = m_oUsbCommand.WriterId(writer);
    // A number WriterSetting.ini gives a writer that is not on line is that writer's.
    if (id.empty() && writer > 0)
        id = m_oUsbCommand.AbsentWriterId(writer);
    return id.empty() ? std::string(brisalt::kAnyWriter) : id;
}

void CFunOperate::SetMark(const std::string& key, const brisalt::AskTime& asked) {
    const std::string cause = m_imageMark.Begin(key, asked);
    TraceMark("MarkUnfinishedImage", cause);
    if (cause.empty())
        m_unmarked.erase(key);
    else
        m_unmarked.insert(key);
}

void CFunOperate::EndMark(const std::string& key, const brisalt::AskTime& upTo) {
    TraceMark("EndUnfinishedImage", m_imageMark.End(key, upTo));
    m_unmarked.erase(key);
}

bool CFunOperate::Marked(const std::string& key) const {
    return m_unmarked.contains(key) || m_imageMark.IsOpen(key);
}

// The writer is identified only when some writer is marked. A download of this
// process that has not named its writer yet, or another one's that never will, stands
// for every writer.
bool CFunOperate::ImageInDoubt() {
    if (m_unmarked.empty() && m_imageMark.None())
        return false;
    const auto waiting = [this] {
        if (ShowMsg())
            SendText(kWaitingForStartText);
    };
    // A writer whose ID could not be read may be the one marked.
    const std::string key = WriterKey();
    return m_imageMark.Starting() || Marked(brisalt::kAnyWriter) ||
           m_imageMark.StartInDoubt(kStartPatience, waiting) || key == brisalt::kAnyWriter || Marked(key);
}

// The start stands before the first exchange of the download's process: the writer's
// own mark needs its ID, which only the writer can tell. It ends once that mark stands;
// a process that could not mark its writer keeps it, standing for every writer, as long
// as it lives. The answer is 0 once the download's start or mark stands.
int CFunOperate::AskDownload(int writer) {
    if (writer == writer::kDownloadWithdrawn) {
        WithdrawDownload();
        return 0;
    }
    if (!m_pendingAsk) {
        // A front end asks for one download again as it learns its writer: it keeps the
        // moment it was first asked for.
        const std::optional<brisalt::AskTime> underWay = AskedUnderWay();
        if (const std::string cause = m_imageMark.BeginStart(underWay ? &*underWay : nullptr);
            !cause.empty()) {
            TraceMark("MarkUnfinishedImage", cause);
            m_unmarked.insert(brisalt::kAnyWriter);
        }
        m_pendingAsk =
            m_imageMark.Starting() ? m_imageMark.StartAsked() : underWay.value_or(brisalt::AskTime::Now());
    }
    if (writer == writer::kWriterNotYetKnown)
        return m_imageMark.Starting() ? 0 : FUN_NOT_DONE;
    const std::string key = WriterKey(writer);
    const brisalt::AskTime asked = *m_pendingAsk;
    m_pendingAsk.reset();
    SetMark(key, asked);
    Expectation e;
    e.asked = asked;
    m_expected[key] = e;
    NoteDownloadNumber(writer, key);
    if (m_unmarked.contains(key))
        return FUN_NOT_DONE;
    TraceMark("EndUnfinishedImage", m_imageMark.EndStart());
    return 0;
}

// The download given up before it ended leaves its marks standing (it was asked for) and
// is under way no longer: the next one asked for is a new download, of its own moment.
void CFunOperate::WithdrawDownload() {
    m_pendingAsk.reset();
    for (auto& [key, e] : m_expected)
        if (e.state != Expectation::State::Sealed)
            e = Expectation{};
    m_imageMark.ReleaseWriters();
    // A download given up before it knew its writer stands for every writer, as its start did.
    if (m_imageMark.Starting()) {
        SetMark(brisalt::kAnyWriter, m_imageMark.StartAsked());
        if (!m_unmarked.contains(brisalt::kAnyWriter))
            TraceMark("EndUnfinishedImage", m_imageMark.EndStart());
    }
}

std::optional<brisalt::AskTime> CFunOperate::AskedUnderWay() const {
    std::optional<brisalt::AskTime> first;
    for (const auto& [key, e] : m_expected)
        if (e.state != Expectation::State::Sealed && e.asked && (!first || e.asked->Precedes(*first)))
            first = e.asked;
    return first;
}

// Once the writer is seen to end a Read, what it holds is known again. A Read it refused
// before reading anything, or ended in an error with nothing brought in (its ROM flag
// says so), left the download as it was, mark and all: a locked chip's Read must not
// refuse the next chip. One that brought a chip's content in leaves that, which the ROM
// flag tells every later process, and its mark goes. A Read not seen to end (no answer,
// a broken exchange) may still end in the writer, and a stopped run's is not handed
// out: their mark stands.
void CFunOperate::EndRead(const std::string& key, const brisalt::AskTime& asked, bool markedBefore,
                          ReadEnd end) {
    if (end == ReadEnd::Unseen || platform::StopSignal() != 0)
        return;
    bool broughtIn = end == ReadEnd::Done;
    if (end == ReadEnd::Failed) {
        BYTE flag = 0;
        if (m_oUsbCommand.GetRomFlag(&flag) != 0)
            return;
        broughtIn = (flag & writer::ROM_FLAG_READ_BACK) != 0;
    }
    if (broughtIn || !markedBefore)
        EndMark(key, asked);
}

// A long-lived caller that downloaded to a writer number means that writer by it, as
// WriterSetting.ini would list it.
void CFunOperate::NoteDownloadNumber(int writer, const std::string& key) {
    if (writer == writer::kNoWriterReached)
        return;
    const int number = writer > 0 ? writer : m_oUsbCommand.CurrentWriter();
    if (key == brisalt::kAnyWriter)
        m_downloadedTo.erase(number);
    else
        m_downloadedTo[number] = key;
}

std::string CFunOperate::MovedWriter(int number) {
    const auto it = m_downloadedTo.find(number);
    if (it == m_downloadedTo.end() || m_oUsbCommand.WriterId(number) == it->second)
        return {};
    return it->second;
}

int CFunOperate::MovedWriterCheck() {
    const int number = m_oUsbCommand.CurrentWriter();
    const std::string moved = MovedWriter(number);
    if (moved.empty())
        return 0;
    if (ShowErrors())
        SendText(MovedWriterText(number, moved));
    return FUN_DATA_NOT_IN_WRITER;
}

bool CFunOperate::DownloadAskedUnopened() {
    if (m_expected.empty())
        return false;
    const auto it = m_expected.find(WriterKey());
    return it != m_expected.end() && it->second.state == Expectation::State::Asked && !it->second.opened;
}

// The writer's seal goes before anything of the new download reaches it: a download
// that breaks off later, under this host or any other, leaves a writer with none. Its
// mark stands from here, whatever another download's seal ended in the meantime; a
// download no front end asked for first (a host's own parts) is asked for now.
int CFunOperate::OpenDownload() {
    const std::string key = WriterKey();
    Expectation& e = m_expected[key];
    if (e.state == Expectation::State::Asked && e.opened)
        return 0;
    const brisalt::AskTime asked =
        e.state == Expectation::State::Asked && e.asked ? *e.asked : brisalt::AskTime::Now();
    SetMark(key, asked);
    e = Expectation{};
    e.asked = asked;
    bool busy = false;
    if (const std::string cause = m_imageMark.HoldWriter(key, busy); !cause.empty()) {
        TraceMark("HoldWriter", cause);
        if (ShowErrors() && busy)
            SendText(kWriterTakenText);
        return FUN_NOT_DONE;
    }
    if (const int r = ClearSeal(); r != 0) {
        m_imageMark.ReleaseWriter(key);
        return r;
    }
    m_expected[key].opened = true;
    return 0;
}

// The writer's own file information goes back without its seal: what it says of the
// file the writer holds stays, only the promise that the download ended goes. A writer
// that holds no seal is left as it is. One whose file information cannot be read gets
// this download's, which carries none; the read is quiet, since the download goes on.
int CFunOperate::ClearSeal() {
    BYTE flag = 0;
    std::array<BYTE, writer::fileinfo::kSize> info{};
    const bool read = m_oUsbCommand.GetRomFlag(&flag) == 0 &&
                      (!(flag & writer::ROM_FLAG_FILE_INFORMATION) ||
                       MoveData(Transfer{false, static_cast<BYTE>(writer::DATA_TYPE_FILE_INFORMATION),
                                         info.data(), static_cast<DWORD>(info.size())}) == 0);
    if (!read)
        return SendFileInformation(std::nullopt);
    if (!(flag & writer::ROM_FLAG_FILE_INFORMATION) || !brisalt::SealOf(info))
        return 0;
    return WriteFileInformation(brisalt::WithSeal(info, std::nullopt));
}

void CFunOperate::DownloadBroke() {
    if (m_expected.empty())
        return;
    const std::string key = WriterKey();
    m_imageMark.ReleaseWriter(key);
    const auto it = m_expected.find(key);
    if (it != m_expected.end() && it->second.state != Expectation::State::Sealed)
        it->second = Expectation{};
}

int CFunOperate::PartsFollow() {
    Expectation& e = m_expected[WriterKey()];
    e.state = Expectation::State::PartsFollow;
    return 0;
}

// Only a whole download of this process that was told that parts follow, all of which
// have come, is sealed on request.
int CFunOperate::SealRequest() {
    const auto it = m_expected.find(WriterKey());
    if (it == m_expected.end() || it->second.state != Expectation::State::PartsFollow)
        return FUN_NOT_DONE;
    return SealDownload();
}

int CFunOperate::SealDownload() {
    const std::string key = WriterKey();
    const auto own = m_expected.find(key);
    const brisalt::AskTime asked =
        own != m_expected.end() && own->second.asked ? *own->second.asked : brisalt::AskTime::Now();
    std::string cause;
    const std::optional<brisalt::SealToken> token = brisalt::NewSealToken(cause);
    if (!token) {
        TraceMark("SealDownload", cause);
        DownloadBroke();
        return FUN_NOT_DONE;
    }
    if (const int r = SealedMeanwhileCheck(); r != 0) {
        DownloadBroke();
        return r;
    }
    if (const int r = SendFileInformation(token); r != 0) {
        DownloadBroke();
        return r;
    }
    // A download no writer was found for is ended by the next one sealed here.
    m_expected.erase(brisalt::kAnyWriter);
    Expectation sealed;
    sealed.state = Expectation::State::Sealed;
    sealed.token = *token;
    m_expected[key] = sealed;
    m_imageMark.ReleaseWriter(key);
    // A download asked for after this one is the last one begun, whichever ends first:
    // its mark or dead start stands.
    EndMark(key, asked);
    EndMark(brisalt::kAnyWriter, asked);
    m_imageMark.EndDeadStarts(asked);
    return 0;
}

// This download took the writer's seal away at its first exchange: a seal there now is
// another download's, sealed while this one ran, and the image is what both sent, in
// whichever order their parts came. Neither is sealed: the other's seal goes too, so
// that nobody programs the mixture.
int CFunOperate::SealedMeanwhileCheck() {
    std::array<BYTE, writer::fileinfo::kSize> info{};
    if (const int r = ReadFileInformation(info); r != 0)
        return r;
    if (!brisalt::SealOf(info))
        return 0;
    // The other's seal ended this download's mark; the mixture stands marked, above it.
    SetMark(WriterKey(), brisalt::AskTime::Now());
    WriteFileInformation(brisalt::WithSeal(info, std::nullopt));
    if (ShowErrors())
        SendText(kSealedMeanwhileText);
    return FUN_NOT_DONE;
}

// The record's file information (the download's own carries no seal) with the seal's
// bytes set or cleared; a zero block when the download has none.
int CFunOperate::SendFileInformation(const std::optional<brisalt::SealToken>& token) {
    const _GLOBAL_INFO& g = *m_pInfo;
    std::span<const BYTE> block;
    if (g.pbyFileInfo != nullptr)
        block = std::span<const BYTE>(g.pbyFileInfo, g.dwFileInfoLen);
    return WriteFileInformation(brisalt::WithSeal(block, token));
}

// The writer's file information, read as part of the operation that needs it: no
// progress or text of its own but the failure's.
int CFunOperate::ReadFileInformation(std::span<BYTE> info) {
    const int r = MoveData(Transfer{false, static_cast<BYTE>(writer::DATA_TYPE_FILE_INFORMATION), info.data(),
                                    static_cast<DWORD>(info.size())});
    if (r != 0 && ShowErrors())
        ErrorReport(r);
    return r;
}

int CFunOperate::WriteFileInformation(std::vector<BYTE> info) {
    return RunTransfer(Transfer{true, static_cast<BYTE>(writer::DATA_TYPE_FILE_INFORMATION), info.data(),
                                static_cast<DWORD>(info.size())},
                       false, 0);
}

int CFunOperate::SealCheck() {
    const auto refuse = [this](const char* text) {
        if (ShowErrors())
            SendText(text);
        return FUN_DATA_NOT_IN_WRITER;
    };
    // The operation's own status check has just found the writer idle and well; the
    // read is the operation's, with no progress or text of its own.
    std::array<BYTE, writer::fileinfo::kSize> info{};
    if (const int r = ReadFileInformation(info); r != 0)
        return r;
    const std::optional<brisalt::SealToken> seal = brisalt::SealOf(info);
    if (!seal)
        return refuse(kNoDownloadText);
    // A process that expects nothing of any writer takes any seal without asking which.
    if (m_expected.empty())
        return 0;
    const std::string key = WriterKey();
    if (m_expected.contains(brisalt::kAnyWriter) && key != brisalt::kAnyWriter)
        return refuse(kNoDownloadText);
    const auto it = m_expected.find(key);
    if (it == m_expected.end())
        return 0;
    if (it->second.state != Expectation::State::Sealed)
        return refuse(kNoDownloadText);
    return it->second.token == *seal ? 0 : refuse(brisalt::kOtherDownloadText);
}

void CFunOperate::NoteUploadedFileInformation() {
    const _GLOBAL_INFO& g = *m_pInfo;
    if (g.pbyFileInfo == nullptr)
        return;
    m_uploaded[WriterKey()] = brisalt::SealOf(std::span<const BYTE>(g.pbyFileInfo, g.dwFileInfoLen));
}

// A completed upload hands this process's user the writer's download: that one, and
// no other, is what the user now works with. A writer without a seal holds no
// download to work with.
void CFunOperate::EndUpload() {
    const std::string key = WriterKey();
    const auto it = m_uploaded.find(key);
    if (it == m_uploaded.end())
        return;
    Expectation e;
    if (it->second) {
        e.state = Expectation::State::Sealed;
        e.token = *it->second;
    }
    m_expected[key] = e;
    m_uploaded.erase(it);
}
