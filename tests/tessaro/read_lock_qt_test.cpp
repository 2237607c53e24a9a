// The read-lock dialog offscreen: translation on opening, Read forwarded to the
// rules with the values shown, the buttons usable again, and its screenshot.
#include "common/GlobalInfo.h"
#include "tessaro/qtview/ReadLockDlg.h"
#include "tests/support/screenshot.h"
#include "writer/brisalt/Brisalt.h"
#include "writer/protocol/WriterModels.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <vector>

namespace {

using namespace readlock;
using qtview::CReadLockView;
using qtview::DialogServices;

// A locked type-26 chip whose record holds checksum 0x1234, verify code 0x5678
// and the identification code "Q7~".
std::vector<BYTE> LockedRecord() {
    // Each 16-bit value spans two even offsets with its low byte first, so 0x34 at 0x18 and 0x12
    // at 0x1A read back as 1234H; the odd bytes stay zero.
    std::vector<BYTE> a(64, 0);
    a[0x18] = 0x34;
    a[0x1A] = 0x12;
    a[0x1C] = 0x78;
    a[0x1E] = 0x56;
    a[0x12] = 'Q';
    a[0x14] = '7';
    a[0x16] = '~';
    return a;
}

class ReadLockQt : public ::testing::Test {
protected:
    DialogServices Services() {
        DialogServices s;
        // Records every text asked for, and turns only kTextNoChecksum into another text, so a
        // test can tell which strings went through translation and can see a translated status.
        s.translate = [this](const std::string& text) {
            asked.insert(text);
            return text == kTextNoChecksum ? std::string("Brak sumy kontrolnej!") : text;
        };
        s.translateFormat = s.translate;
        // Every message box answers IDOK at once, so nothing modal stops the offscreen test.
        s.messageBox = [](QWidget*, const std::string&, const std::string&, UINT) { return IDOK; };
        return s;
    }
    ReadLockHost Host() {
        // Kestrane with firmware 0x012D takes the single checksum-data upload, so the funOperate
        // below is the only writer call a Read makes.
        info.dwWriterType = writer::WRITER_KESTRANE;
        info.dwFwVer = 0x012D;
        ReadLockHost h;
        h.info = &info;
        // 32 option words give a 64-byte checksum buffer, the size of LockedRecord.
        h.nSizeOfOpt = 32;
        // Reads examine when called, so a test may change it even after Host() has been built.
        h.examineIC = [this] { return examine; };
        h.funOperate = [this](unsigned cmd, int p1, int, int, int, int) {
            const std::vector<BYTE> r = LockedRecord();
            // Only the checksum-data upload fills the buffer, clamped to its length; every call
            // reports success with 0.
            if (cmd == FUN_UPLOAD && p1 == DATA_TYPE_CHECKSUM_DATA)
                std::memcpy(info.pbyROMData, r.data(), std::min<std::size_t>(r.size(), info.dwROMDataLen));
            return 0;
        };
        return h;
    }
    std::set<std::string> asked;
    _GLOBAL_INFO info{};
    int examine = 1;
};

TEST_F(ReadLockQt, TranslatesOnOpeningAndShowsARead) {
    CReadLock model;
    model.m_family.bType26 = true;
    CReadLockView dlg(nullptr, Services(), model, Host());
    dlg.Open();
    EXPECT_EQ(dlg.windowTitle().toStdString(), kTitle);
    for (const char* key : {kTitle, "Identification Code", "CheckSum", "Verify Code", "Read", "Exit"})
        EXPECT_TRUE(asked.count(key)) << key;
    // Before any Read, the firmware line is hidden.
    EXPECT_FALSE(dlg.Control(IDC_FW)->isVisibleTo(&dlg));

    QTest::mouseClick(dlg.Ctl<QPushButton>(IDC_READ), Qt::LeftButton);
    EXPECT_EQ(dlg.GetDlgItemText(IDC_CHECKSUM), "1234H");
    EXPECT_EQ(dlg.GetDlgItemText(IDC_VERIFY), "5678H");
    EXPECT_EQ(dlg.GetDlgItemText(IDC_IDENT), "Q7~");
    // After the read both buttons are usable again, and the model notes that a read ran.
    EXPECT_TRUE(dlg.Control(IDC_READ)->isEnabled());
    EXPECT_TRUE(dlg.Control(IDC_EXIT)->isEnabled());
    EXPECT_EQ(model.m_bRead, 1);
}

TEST_F(ReadLockQt, StatusIsTranslatedAndExitCancels) {
    CReadLock model;
    model.m_family.bType26 = true;
    // The IC check refuses the chip, so the read ends with kTextNoChecksum, which translate turns
    // into the text checked below.
    examine = 0;
    CReadLockView dlg(nullptr, Services(), model, Host());
    dlg.Open();
    dlg.show();
    QTest::mouseClick(dlg.Ctl<QPushButton>(IDC_READ), Qt::LeftButton);
    EXPECT_EQ(dlg.GetDlgItemText(IDC_STATUS), "Brak sumy kontrolnej!");
    EXPECT_EQ(dlg.GetDlgItemText(IDC_CHECKSUM), "");
    QTest::mouseClick(dlg.Ctl<QPushButton>(IDC_EXIT), Qt::LeftButton);
    // Exit closes the dialog as rejected; the show() above makes the hidden state after it
    // meaningful.
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_FALSE(dlg.isVisible());
}

TEST_F(ReadLockQt, Screenshot_ReadLock) {
    CReadLock model;
    model.m_family.bType26 = true;
    CReadLockView dlg(nullptr, Services(), model, Host());
    dlg.Open();
    // OnRead is called directly rather than by a click, and processEvents lets the shown dialog
    // lay itself out before the screenshot.
    dlg.OnRead();
    dlg.show();
    QApplication::processEvents();
    // read-lock.png is the read of a locked chip on the simulated writer (readlock_sim_test).
    EXPECT_EQ(dlg.windowTitle().toStdString(), "Read locked IC's checksum");
    EXPECT_EQ(dlg.GetDlgItemText(IDC_IDENT), "Q7~");
    EXPECT_EQ(dlg.GetDlgItemText(IDC_CHECKSUM), "1234H");
    EXPECT_EQ(dlg.GetDlgItemText(IDC_VERIFY), "5678H");
    quillon_test::SaveScreenshot(dlg, "read-lock-decoded.png");
}

} // namespace
