// What the settings-dialog widget and screenshot tests share: recorded message
// boxes instead of real ones, ICs with the facts the dialogs read, images and
// settings to open them on.
#pragma once

#include "tessaro/core/BodyInfoTypes.h"
#include "tessaro/core/MemBuffer.h"
#include "tessaro/qtview/IdentifyCodeDlg.h"
#include "tessaro/qtview/ModifyCodeDlg.h"
#include "tessaro/qtview/SpecialDataDlg.h"
#include "tessaro/qtview/UserDataSmallDialogs.h"
#include "tessaro/settings/SpecialData.h"
#include "tessaro/settings/UserDataText.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace qtview::test {

struct RecordedBox {
    std::string text;
    std::string caption;
    UINT type = 0;
};

inline _stBODYINFO Mcu(DWORD code, DWORD data, BYTE width) {
    _stBODYINFO ic{};
    ic.nBodyType = BODY_TYPE_MTP;
    ic.nSizeOfCode = code;
    ic.nSizeOfData = data;
    ic.byPROMWidth = width;
    return ic;
}

// QZ20M8's facts: 0x1000 program words of 14 bits, 32 option words, 256 data
// bytes, partial-lock groups 0.3{0-7}, 0.4{8-15}, 0.5{16-23}, 0.6{24-31}.
struct Qz20m8 {
    _stPARTIALLOCK locks[4] = {{0, 3, 0, 3}, {0, 4, 4, 7}, {0, 5, 8, 11}, {0, 6, 12, 15}};
    _stPARTIALLOCKARY list{4, locks};
    _stBODYINFO ic = Mcu(0x1000, 0x100, 14);
    Qz20m8() {
        std::snprintf(ic.szBody, sizeof ic.szBody, "QZ20M8");
        ic.nSizeOfOpt = 0x20;
        ic.byProgramIdx = 3;
        ic.pPartialLockAry = &list;
    }
};

inline CMemBuffer Image(DWORD code, DWORD option, DWORD data, DWORD voice) {
    CMemBuffer image;
    image.m_pMemCode.assign(code, 0);
    image.m_nLenCode = code;
    image.m_pMemOption.assign(option, 0);
    image.m_nLenOption = option;
    image.m_pMemData.assign(data, 0);
    image.m_nLenData = data;
    image.m_pMemVoice.assign(voice, 0);
    image.m_nLenVoice = voice;
    return image;
}

inline codeedit::CodeEditInput Input(const _stBODYINFO& ic, int showOptionTab) {
    codeedit::CodeEditInput in;
    in.ic = &ic;
    in.showOptionTab = showOptionTab;
    return in;
}

// A preload entry of five 2-byte values and an "N+1" entry from 1000.
inline _SPECIAL_DATA TwoEntrySettings() {
    _SPECIAL_DATA sp;
    sp.byRecHead = 0xC5;
    sp.byTypeCnt = 2;
    _SP_RECORD& a = sp.spRecord[0];
    a.byRecType = 1;
    a.byDataType = 1;
    a.byDataSize = 16;
    a.byPack = 0x33;
    a.byReserved[0] = 5;
    sp.pbyDataBuf[0] = {0x01, 0x10, 0x02, 0x10, 0x03, 0x10, 0x04, 0x10, 0x05, 0x10};
    sp.wDataLens[0] = 10;
    const char name[] = "/srv/serials/batch7.txt";
    std::copy(std::begin(name), std::end(name), sp.szPreload[0].begin());
    _SP_RECORD& b = sp.spRecord[1];
    b.byRecType = 4;
    b.byDataType = 1;
    b.byOffset[0] = 0x20;
    b.byDataSize = 16;
    b.byPack = 0xCC;
    b.byCheckHighByte = 1;
    b.byReserved[0] = 0xE8;
    b.byReserved[1] = 0x03;
    userdata::FinishSettings(sp);
    return sp;
}

// Every stored byte of settings, for byte-for-byte comparison.
inline std::vector<BYTE> Serialize(const _SPECIAL_DATA& sp) {
    std::vector<BYTE> out;
    const auto h = smart::HeaderBytes(sp);
    out.insert(out.end(), h.begin(), h.end());
    for (const auto& r : sp.spRecord) {
        const auto b = smart::RecordBytes(r);
        out.insert(out.end(), b.begin(), b.end());
    }
    for (std::size_t k = 0; k < 3; ++k) {
        out.insert(out.end(), sp.pbyDataBuf[k].begin(), sp.pbyDataBuf[k].end());
        out.push_back(static_cast<BYTE>(sp.wDataLens[k]));
        out.push_back(static_cast<BYTE>(sp.wDataLens[k] >> 8));
        out.insert(out.end(), sp.pbyExp[k].begin(), sp.pbyExp[k].end());
        out.insert(out.end(), sp.szPreload[k].begin(), sp.szPreload[k].end());
    }
    out.push_back(static_cast<BYTE>(sp.bTransOffset));
    return out;
}

class DialogTest : public ::testing::Test {
protected:
    DialogServices Services() {
        DialogServices s;
        s.messageBox = [this](QWidget*, const std::string& text, const std::string& caption, UINT type) {
            boxes.push_back({text, caption, type});
            return IDOK;
        };
        s.debugMode = debugMode;
        s.translate = [this](const std::string& text) {
            asked.insert(text);
            return text;
        };
        s.translateFormat = s.translate;
        return s;
    }
    static void Click(QWidget* w) {
        ASSERT_NE(w, nullptr);
        // Near the left edge: a check box reacts only on its indicator and text.
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(std::min(8, w->width() / 2), w->height() / 2));
    }
    // A file in the test's private folder (HOME is one per test program).
    std::string WriteFile(const std::string& name, const std::string& content) {
        const char* home = std::getenv("HOME");
        const std::filesystem::path dir = std::filesystem::path(home != nullptr ? home : ".") / "dialogs";
        std::filesystem::create_directories(dir);
        const auto path = dir / name;
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }

    std::vector<RecordedBox> boxes;
    std::set<std::string> asked; // every text the dialogs had translated
    bool debugMode = false;
};

} // namespace qtview::test
