// FunOperate's dispatch and the operations that are a single writer request.
#include "writer/brisalt/core/FunOperate.h"

#include "writer/brisalt/core/ErrorTexts.h"

#include "writer/protocol/WriterModels.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

// Requests that run no command on the current writer, or are the remedy themselves:
// the poll's status request reports a busy writer as it is, and the connection's
// table is the host's own.
constexpr unsigned kNoSettling[] = {FUN_GET_WRITER_STATUS,    FUN_DISCONNECT_WRITER,  FUN_SELECT_WRITER,
                                    FUN_GET_NUMBER_OF_WRITER, FUN_GET_CURRENT_WRITER, FUN_ADJUST_WRITER,
                                    FUN_RESET_WRITER};

// A download asked for is this host's own record: it must stand before anything waits
// on the writer, or a process stopped while it waits leaves no trace of it.
bool SettlesFirst(unsigned op, int kind) {
    if (op == FUN_DOWNLOAD && kind == DATA_TYPE_DOWNLOAD_ASKED)
        return false;
    return std::find(std::begin(kNoSettling), std::end(kNoSettling), op) == std::end(kNoSettling);
}

} // namespace

CFunOperate::CFunOperate(CBrisaltApp& app, const PranvelApi& api)
    : m_pApp(&app), m_oUsbCommand(app, api), m_imageMark(brisalt::ImageMark::MachineFolder()) {}

int CFunOperate::InitModule(_GLOBAL_INFO* pInfo) {
    m_pInfo = pInfo;
    return 0;
}

int CFunOperate::SetMsgWnd(HWND hWnd) {
    m_hMsgWnd = hWnd;
    return 0;
}

int CFunOperate::FunOperate(unsigned op, int p1, int p2, int p3, int p4, int p5) {
    if (!m_pInfo)
        return FUN_NOT_DONE; // no record to work on yet
    // What was given up on is waited out before the next command that talks to the
    // writer, whichever it is (a device check opens every chip operation, a download
    // asks the version first), as a new connection does: a writer still running it
    // refuses them all. A status request is the poll's, which reports a busy writer
    // as it is; a connection made again settles every writer itself.
    if (op == FUN_CONNECT_WRITER)
        m_gaveUp = false;
    else if (SettlesFirst(op, p1) && std::exchange(m_gaveUp, false))
        SettleGivenUpWriter();
    const BYTE area = static_cast<BYTE>(p1);
    const DWORD offset = static_cast<DWORD>(p2);
    const DWORD size = static_cast<DWORD>(p3);
    switch (op) {
    case FUN_ERASE:
    case FUN_BLANK_CHECK:
    case FUN_WRITE:
    case FUN_VERIFY:
    case FUN_READ:
        return RunOperation(op, area, offset, size, p4);
    case FUN_LOCK_ALL:
        return RunOperation(op, writer::kAreaWhole, 0, 0, p4);
    case FUN_AUTO:
    case FUN_RC_CALIBRATION:
    case FUN_LDO_CALIBRATION:
    case FUN_TEMP_CALIBRATION:
    case FUN_RUB_AWAY:
        return RunOperation(op, writer::kAreaWhole, 0, 0, 0);
    case FUN_WRITE_IC:
        return RunOperation(op, area, offset, 0, p4 & 0xFF);
    case FUN_DOWNLOAD:
    case FUN_UPLOAD:
        if (p1 < 0 || p1 > 255)
            return FUN_NOT_DONE;
        return op == FUN_DOWNLOAD ? Download(p1, p2, p4, p5) : Upload(p1, p4, p5);
    case FUN_CHECK_DEVICE:
        return CheckDevice();
    case FUN_CONNECT_WRITER:
        return ConnectWriter();
    case FUN_DISCONNECT_WRITER:
        m_oUsbCommand.DisConnectWriter();
        return 0;
    case FUN_GET_WRITER_VERSION:
        return GetWriterVersion(false);
    case FUN_GET_WRITER_VERSION_EX:
        return GetWriterVersion(true);
    case FUN_EASY_PLAY_RESET:
        return m_oUsbCommand.EasyPlayReset(static_cast<BYTE>(p2), static_cast<BYTE>(p3),
                                           static_cast<BYTE>(p4));
    case FUN_GET_WRITER_STATUS:
        return GetWriterStatus();
    case FUN_SELECT_WRITER:
        return SelectWriter(p2);
    case FUN_GET_NUMBER_OF_WRITER:
        return m_oUsbCommand.GetNumberOfWriter();
    case FUN_GET_CURRENT_WRITER:
        return m_oUsbCommand.GetCurrentWriter();
    case FUN_TEST_MACHINE:
        return TestMachine(static_cast<BYTE>(p4), static_cast<BYTE>(p5));
    case FUN_ADJUST_WRITER:
        return m_oUsbCommand.AdjustWriter();
    case FUN_RESET_WRITER:
        m_oUsbCommand.ResetWriter();
        return FUN_NOT_DONE;
    case FUN_SET_POWER:
        return m_oUsbCommand.SetPower(static_cast<BYTE>(p2), static_cast<BYTE>(p3), static_cast<BYTE>(p4));
    case FUN_GET_DEVICE_INFO:
        return GetDeviceInfo();
    case FUN_ERASE_FW:
        return EraseFirmware();
    case FUN_WRITE_FW:
        return WriteFirmware();
    case FUN_READ_FW:
        return ReadFirmware();
    case FUN_ERASE_SIGNATURE:
        return m_oUsbCommand.EraseFWPage(writer::firmware::kSignaturePage) == 0 ? 0 : FUN_NOT_DONE;
    case FUN_WRITE_SIGNATURE:
        return m_oUsbCommand.WriteSignature(WRITER_FW_SIGNATURE0, WRITER_FW_SIGNATURE1) == 0 ? 0
                                                                                             : FUN_NOT_DONE;
    default:
        return FUN_NOT_DONE;
    }
}

// The writer must be idle for the test as for any operation, and a failure says
// what it was: a writer still busy with another command refuses the test, and a
// number WriterSetting.ini gives a writer that is not on line is refused as its
// selection is, by name.
int CFunOperate::TestMachine(BYTE writer, BYTE start) {
    if (!m_oUsbCommand.AbsentWriterId(writer).empty() || !MovedWriter(writer).empty())
        return SelectWriter(writer);
    if (const int status = StatusCheck(); status != 0)
        return status;
    const int result = m_oUsbCommand.TestMachine(writer, start);
    if (result != 0 && ShowErrors())
        ErrorReport(result);
    return result;
}

// A number that WriterSetting.ini gives a writer which is not on line is refused,
// and the refusal names it: the production line has to find that writer. So is a
// number this process downloaded to while it names another writer, unless the number
// is chosen for a new download.
int CFunOperate::SelectWriter(int writer) {
    const std::string moved = m_imageMark.Starting() ? std::string() : MovedWriter(writer);
    const int result = moved.empty() ? m_oUsbCommand.SelectWriter(writer) : writer::kResultUsb;
    if (result != 0 && ShowErrors()) {
        if (const std::string id = m_oUsbCommand.AbsentWriterId(writer); !id.empty())
            SendText(AbsentWriterText(writer, id));
        else if (!moved.empty())
            SendText(MovedWriterText(writer, moved));
    }
    return result;
}

int CFunOperate::CheckDevice() {
    m_pInfo->wDeviceType = 0x3FF;
    WORD type = 0;
    const int result = m_oUsbCommand.CheckDevice(&type);
    if (result == 0)
        m_pInfo->wDeviceType = type;
    else if (ShowErrors())
        ErrorReport(result); // the check opens every chip operation: its failure is theirs
    return result;
}

int CFunOperate::ConnectWriter() {
    if (ShowMsg())
        SendText("Connecting to Writer ......");
    int model = m_oUsbCommand.ConnectToWriter();
    if (model != writer::WRITER_MODEL_NONE)
        model = RecoverWriters(model);
    return static_cast<int>(writer::TypeOfConnectModel(model));
}

// The fields are written whatever the result; after a failure they read 0.
int CFunOperate::GetWriterVersion(bool ex) {
    WORD version = 0, purpose = 0;
    BYTE type = 0, flashRomId = 0, minor = 0;
    const int result = ex ? m_oUsbCommand.GetWriterVersionEX(&version, &purpose, &type, &flashRomId, &minor)
                          : m_oUsbCommand.GetWriterVersion(&version, &purpose, &type, &flashRomId);
    if (result != 0)
        version = purpose = type = flashRomId = minor = 0;
    m_pInfo->dwFwVer = version;
    m_pInfo->dwPurpose = purpose;
    m_pInfo->byFwType = type;
    m_pInfo->byFlashRomID = flashRomId;
    if (ex)
        m_pInfo->byMinVer = minor;
    return result;
}

int CFunOperate::GetWriterStatus() {
    StatusBlock status{};
    if (const int result = m_oUsbCommand.GetWriterStatus(status); result != 0) {
        if (result == writer::WRITER_NO_ANSWER)
            m_pInfo->byNoWriter = 1;
        return result;
    }
    using namespace writer;
    const BYTE s = status[0];
    if (s != WRITER_OK && s != WRITER_INITIALISING && s != WRITER_ERROR_HW_POWER && s != WRITER_NO_ANSWER &&
        s != WRITER_BUSY)
        ErrorReport(s);
    m_pInfo->byNoWriter = (s == WRITER_ERROR_HW_FLASH || s == WRITER_ERROR_HW_POWER) ? 3 : 0;
    return s;
}

int CFunOperate::GetDeviceInfo() {
    // The writer's answer is 8 bytes; a shorter buffer cannot take it.
    if (!m_pInfo->pbyTempBuf || m_pInfo->dwTempBufLen < 8)
        return FUN_NOT_DONE;
    return m_oUsbCommand.GetDeviceInfo(m_pInfo->pbyTempBuf) == 0 ? 0 : FUN_NOT_DONE;
}

// The application's pages, from the image's start up to the signature page, which is
// erased on its own.
int CFunOperate::EraseFirmware() {
    using namespace writer::firmware;
    for (DWORD page = kImageStart / kPageSize; page < kSignaturePage; ++page)
        if (m_oUsbCommand.EraseFWPage(page) != 0)
            return FUN_NOT_DONE;
    return 0;
}

// The image covers flash 0x1200..0xF7FF (offsets 0..0xE5FF) and the 512-byte
// page at 0xF800 (offsets 0xE600..0xE7FF); erased bytes (0xFF) at its end are
// not written.
int CFunOperate::WriteFirmware() {
    using namespace writer::firmware;
    constexpr DWORD kLastPage = kSignatureAddress - kImageStart;
    BYTE* image = m_pInfo->pbyTempBuf;
    if (!image || m_pInfo->dwTempBufLen < kImageSize)
        return FUN_NOT_DONE;
    DWORD used = kLastPage;
    while (used > 0 && image[used - 1] == 0xFF)
        --used;
    static_assert(kImageStart + kLastPage == kSignatureAddress && kLastPage + kPageSize == kImageSize);
    if (m_oUsbCommand.WriteFW(kImageStart, used, image) != 0)
        return FUN_NOT_DONE;
    if (m_oUsbCommand.WriteFW(kSignatureAddress, kPageSize, image + kLastPage) != 0)
        return FUN_NOT_DONE;
    return 0;
}

// The writer's flash ends at 0xFFFF: a read from 0x1200 can be at most 0xEE00 long.
int CFunOperate::ReadFirmware() {
    using namespace writer::firmware;
    if (!m_pInfo->pbyTempBuf || m_pInfo->dwTempBufLen > kFlashSize - kImageStart)
        return FUN_NOT_DONE;
    return m_oUsbCommand.ReadFW(kImageStart, m_pInfo->dwTempBufLen, m_pInfo->pbyTempBuf) == 0 ? 0
                                                                                              : FUN_NOT_DONE;
}
