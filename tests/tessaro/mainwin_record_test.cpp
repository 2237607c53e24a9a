// The shared record: what ClearGlobalInfo keeps, what ReleaseGlobalInfoResource
// frees, FileBuf as a view of the loaded images, and the database hand-over.
#include "mainwin_fixture.h"
#include "writer/protocol/WriterModels.h"

#include <cstring>
#include <fstream>

namespace tessaro::test {
namespace {

// Compares raw bytes rather than named fields, so any field these tests never set must also come
// back zero to pass.
bool AllZero(const _GLOBAL_INFO& g) {
    const auto* bytes = reinterpret_cast<const BYTE*>(&g);
    return std::all_of(bytes, bytes + sizeof(_GLOBAL_INFO), [](BYTE b) { return b == 0; });
}

// Builds the window-less object directly and never calls LoadCorrespondingDLL, so no library is
// bound and only the record and the memory buffers are exercised.
class RecordTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        main = std::make_unique<CMainUI>(app(), nullptr);
    }
    // Sets every kind of field: those ClearGlobalInfo keeps, those it drops, an 8-byte buffer
    // behind each pointer, and three loaded images for FileBuf to point into. A test can then tell
    // what each call keeps, zeroes or frees.
    void FillEverything() {
        info.bIsDebugMode = 1;
        info.dwCallerType = CALLER_TYPE_DOS_CMD;
        info.bIsShowMsg = 1;
        info.byNoWriter = 3;
        info.wDeviceType = 0x1234;
        info.dwFwVer = 0x012D;
        info.dwPurpose = 0x100;
        info.dwWriterType = writer::WRITER_KESTRANE;
        info.bSecurityMode = 1;
        info.byFwType = 1;
        info.byFlashRomID = 0x41;
        info.byMinVer = 7;
        // The record is packed: its fields are written one by one, never through pointers.
        info.pbyROMData = mainui::NewRecordBuffer(8);
        info.dwROMDataLen = 8;
        info.pbyPartialLockMap = mainui::NewRecordBuffer(8);
        info.dwPartialLockMapLen = 8;
        info.pbyAutocommand = mainui::NewRecordBuffer(8);
        info.dwAutocommandLen = 8;
        info.pbyDeviceDescription = mainui::NewRecordBuffer(8);
        info.dwDeviceDescriptionLen = 8;
        info.pbyFileInfo = mainui::NewRecordBuffer(8);
        info.dwFileInfoLen = 8;
        info.pbyRCDataArea = mainui::NewRecordBuffer(8);
        info.dwRCDataAreaLen = 8;
        info.pbyRCTempDataArea = mainui::NewRecordBuffer(8);
        info.dwRCTempDataAreaLen = 8;
        info.pbySpecialData = mainui::NewRecordBuffer(8);
        info.dwSpecialDataLen = 8;
        info.pbyCurrentSP = mainui::NewRecordBuffer(8);
        info.dwCurrentSPLen = 8;
        info.pbyTempBuf = mainui::NewRecordBuffer(8);
        info.dwTempBufLen = 8;
        // The trim buffer gets its fixed record size; no length field is written beside it.
        info.pbyTrimLDO = mainui::NewRecordBuffer(TRIM_LDO_RECORD_SIZE);
        main->m_oMemBuffer.AllocCode(64, 0xFF);
        main->m_oMemBuffer.AllocOption(16, 0);
        main->m_oMemBuffer.AllocData(32, 0);
        // FileBuf points into the images only once this runs after the allocations, as the FileBuf
        // test checks after each change.
        main->RefreshFileBufViews();
    }
};

// The kept fields are exactly those written into `expected`: caller, debug and message flags,
// firmware version, purpose, writer type and minor version. Writer number, device type, security
// mode, firmware type, flash ID and every buffer pointer must come back zero, and the code image
// must be gone.
TEST_F(RecordTest, ClearKeepsWhoCallsAndWhatTheWriterIs) {
    FillEverything();
    main->ClearGlobalInfo();
    _GLOBAL_INFO expected{};
    expected.bIsDebugMode = 1;
    expected.dwCallerType = CALLER_TYPE_DOS_CMD;
    expected.bIsShowMsg = 1;
    expected.dwFwVer = 0x012D;
    expected.dwPurpose = 0x100;
    expected.dwWriterType = writer::WRITER_KESTRANE;
    expected.byMinVer = 7;
    EXPECT_EQ(std::memcmp(&info, &expected, sizeof(_GLOBAL_INFO)), 0);
    EXPECT_TRUE(main->m_oMemBuffer.m_pMemCode.empty());
}

// Release keeps nothing: the caller type, firmware version and minor version that ClearGlobalInfo
// would spare are zeroed too.
TEST_F(RecordTest, ReleaseOfAnEmptyRecordZeroesEveryByte) {
    std::memset(static_cast<void*>(&info), 0, sizeof info);
    info.dwCallerType = 2;
    info.dwFwVer = 0x1234;
    info.byMinVer = 9;
    main->ReleaseGlobalInfoResource();
    EXPECT_TRUE(AllZero(info));
}

// Each allocation can move an image's storage, so FileBuf is checked again after every refresh. A
// second release must find nothing left and still leave the record all zero.
TEST_F(RecordTest, FileBufViewsTheLoadedImagesAfterEachChange) {
    auto expectViews = [&] {
        const CMemBuffer& m = main->m_oMemBuffer;
        const _FILE_BUF& f = info.FileBuf; // packed: fields compared by value (+)
        EXPECT_EQ(+f.pBufOfCod, m.m_pMemCode.empty() ? nullptr : m.m_pMemCode.data());
        EXPECT_EQ(+f.nSizeOfCod, m.m_nLenCode);
        EXPECT_EQ(+f.pBufOfOpt, m.m_pMemOption.empty() ? nullptr : m.m_pMemOption.data());
        EXPECT_EQ(+f.nSizeOfOpt, m.m_nLenOption);
        EXPECT_EQ(+f.pBufOfDat, m.m_pMemData.empty() ? nullptr : m.m_pMemData.data());
        EXPECT_EQ(+f.nSizeOfDat, m.m_nLenData);
        EXPECT_EQ(+f.pBufOfVoc, m.m_pMemVoice.empty() ? nullptr : m.m_pMemVoice.data());
        EXPECT_EQ(+f.nSizeOfVoc, m.m_nLenVoice);
    };
    main->m_oMemBuffer.AllocCode(0x100, 0xFF);
    main->RefreshFileBufViews();
    expectViews();
    main->m_oMemBuffer.AllocVoice(0x4000, 0); // a reallocation moves the image
    main->m_oMemBuffer.AllocCode(0x2000, 0);
    main->RefreshFileBufViews();
    expectViews();
    main->ReleaseGlobalInfoResource();
    EXPECT_EQ(+info.FileBuf.pBufOfCod, nullptr);
    EXPECT_EQ(+info.FileBuf.pBufOfVoc, nullptr);
    main->ReleaseGlobalInfoResource(); // nothing left to free twice
    EXPECT_TRUE(AllZero(info));
}

// Destroying the object frees every buffer FillEverything made and zeroes the whole record, as a
// release would.
TEST_F(RecordTest, DestructionLeavesTheFrontEndsRecordZeroed) {
    FillEverything();
    main.reset();
    EXPECT_TRUE(AllZero(info));
}

// Both pointers are nulled first, so the equalities show that Initlize handed them over, not the
// constructor.
TEST_F(RecordTest, BuildingTheIcListHandsTheMainObjectTheDatabaseAndRecord) {
    main->m_pBodyInfo = nullptr;
    main->m_pInfo = nullptr;
    ASSERT_EQ(app().Initlize(1, ""), 1);
    EXPECT_EQ(main->m_pBodyInfo, &app().m_oBodyInfo);
    EXPECT_EQ(main->m_pInfo, &info);
}

// The constructor already chose the path. The first RemoveSPC deletes the file; the second finds
// none and leaves the path string unchanged.
TEST_F(RecordTest, SpcFileLivesInThePrivateTemporaryFolderAndASecondRemoveOnlyResetsThePath) {
    const std::filesystem::path spc = main->m_strSPCFilePath;
    EXPECT_EQ(spc.parent_path(), platform::TempFolder());
    { std::ofstream(spc) << "x"; }
    main->RemoveSPC();
    EXPECT_FALSE(std::filesystem::exists(spc));
    main->RemoveSPC();
    EXPECT_EQ(main->m_strSPCFilePath, spc.string());
}

} // namespace
} // namespace tessaro::test

namespace tessaro::test {
namespace {

// Scans the process's memory map, one line per mapped region, for the library's name. It is unused
// when QUILLON_SANITIZED skips the only checks that call it.
[[maybe_unused]] bool Mapped(const char* library) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find(library) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Repeated binding returns 1 and keeps the same two handles, so each library is bound once per
// object. After destruction neither is mapped any longer.
TEST_F(MainWindowTest, BindsOncePerObjectAndReleasesWhatItBound) {
    CMainUI& w = Windowless(CALLER_TYPE_DOS_CMD);
    const HMODULE lathom = w.m_hDDF, brisalt = w.m_hBrisalt;
    ASSERT_NE(brisalt, nullptr);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(w.LoadCorrespondingDLL(1), 1);
    }
    EXPECT_EQ(w.m_hDDF, lathom);
    EXPECT_EQ(w.m_hBrisalt, brisalt);
    main.reset();
#if !defined(QUILLON_SANITIZED) // the sanitizer keeps unloaded libraries mapped
    EXPECT_FALSE(Mapped("libbrisalt.so"));
    EXPECT_FALSE(Mapped("liblathom.so"));
#endif
}

// With argument 0 only Lathom is bound; the Brisalt handle and FunOperate stay null.
TEST_F(MainWindowTest, BindingWithoutTheWriterLeavesBrisaltAlone) {
    main = std::make_unique<CMainUI>(app(), nullptr);
    EXPECT_EQ(main->LoadCorrespondingDLL(0), 1);
    EXPECT_NE(main->m_hDDF, nullptr);
    EXPECT_EQ(main->m_hBrisalt, nullptr);
    EXPECT_EQ(main->FunOperate, nullptr);
}

} // namespace
} // namespace tessaro::test
