// Importing a DSP hex file into the voice area of the current IC (an engineering
// switch): the description's second data slot becomes the DSP ROM, the old one
// moves to the third, and the words of the file fill the voice image.
#include "platform/regular_file.h"
#include "tessaro/mainwindow/DspHex.h"
#include "tessaro/mainwindow/MainUI.h"
#include "tessaro/mainwindow/OpenFile.h"

#include "common/HexDigit.h"
#include "tessaro/core/App.h"
#include "tessaro/resources/StringIds.h"

#include <cctype>
#include <cstdio>
#include <sstream>
#include <string>

namespace mainui::dsphex {

std::optional<std::vector<DWORD>> ReadWords(std::istream& in) {
    std::vector<DWORD> words;
    for (std::string line; std::getline(in, line);) {
        std::size_t begin = 0;
        std::size_t end = line.size();
        while (begin < end && std::isspace(static_cast<unsigned char>(line[begin])))
            ++begin;
        while (end > begin && std::isspace(static_cast<unsigned char>(line[end - 1])))
            --end;
        if (begin == end)
            continue;
        if (end - begin > 2 && line[begin] == '0' && (line[begin + 1] == 'x' || line[begin + 1] == 'X'))
            begin += 2;
        if (end - begin > 8)
            return std::nullopt;
        DWORD word = 0;
        for (std::size_t i = begin; i < end; ++i) {
            const char c = line[i];
            const int digit = quillon::HexDigitValue(c);
            if (digit == quillon::kNotADigit)
                return std::nullopt;
            word = (word << 4) | static_cast<DWORD>(digit);
        }
        words.push_back(word);
    }
    return words;
}

bool StoreWords(std::span<const DWORD> words, bool bigEndian, std::span<BYTE> rom) {
    constexpr std::size_t kPair = 8;
    for (std::size_t w = 0; w < words.size(); w += 2) {
        const std::size_t at = w * 4;
        if (at + kPair > rom.size())
            return false;
        for (std::size_t k = w; k < w + 2 && k < words.size(); ++k)
            for (std::size_t b = 0; b < 4; ++b) {
                const std::size_t shift = 8 * (bigEndian ? 3 - b : b);
                rom[k * 4 + b] = static_cast<BYTE>(words[k] >> shift);
            }
    }
    return true;
}

} // namespace mainui::dsphex

namespace {

constexpr int kDdfArea = 1;
constexpr DWORD kDspDataType = 65;
constexpr DWORD kThirdSlotFlashBase = 0x18000;

} // namespace

int CMainUI::LoadDSPHexFile(const std::string& path) {
    _stBODYINFO* body = m_pInfo != nullptr ? m_pInfo->pBody : nullptr;
    if (body == nullptr || ModifyInfo == nullptr) {
        return 0;
    }
    errno = 0;
    const auto bytes = platform::ReadRegularFile(path.c_str());
    if (!bytes) {
        m_pApp->ReportUnreadableFile(path, errno, m_hWnd, "Error");
        return 0;
    }
    std::istringstream file(std::string(bytes->begin(), bytes->end()));
    // The whole file is checked before anything changes: a bad file leaves the IC,
    // its description and the loaded images as they were.
    const std::optional<std::vector<DWORD>> words = mainui::dsphex::ReadWords(file);
    if (!words) {
        m_pApp->MsgBox(m_hWnd, LoadLocalString("Invalid file format").c_str(),
                       LoadLocalString("Error").c_str(), MB_OK);
        return 0;
    }
    // The ROM must fit the description's 24-bit sizes; anything else is a driver fault.
    constexpr DWORD kLargestRom = 0xFFFFFF - kThirdSlotFlashBase;
    if (LoadDspInfo() == 0 || m_dspInfo.dwRomSize == 0 || m_dspInfo.dwRomSize > kLargestRom) {
        m_pApp->ShowMsgByID(IDS_LOAD_DRIVER_FAILED, "Error", 1, "", 1, m_hWnd);
        return 0;
    }
    ULONG type2 = 0, size2 = 0, chip2 = 0, shift2 = 0, dataSize = 0;
    if (!GetDDFParamValue("DataType2", type2) || !GetDDFParamValue("DataSize2", size2) ||
        !GetDDFParamValue("DataAddrInChip2", chip2) || !GetDDFParamValue("AddrShift2", shift2) ||
        !GetDDFParamValue("DataSize", dataSize)) {
        m_pApp->ShowMsgByID(IDS_LOAD_DRIVER_FAILED, "Error", 1, "", 1, m_hWnd);
        return 0;
    }
    m_bVoiceHexAdd = 1;
    const DSPINFO& dsp = m_dspInfo;
    const auto modify = ModifyInfo;
    const auto set = [&](const char* name, DWORD value) {
        char text[64];
        std::snprintf(text, sizeof text, "%s=%d", name, static_cast<int>(value));
        modify(text, kDdfArea);
    };
    // The old second slot moves to the third; the second becomes the DSP ROM.
    set("DataType3", type2);
    set("DataSize3", size2);
    set("DataAddrInFlash3", dsp.dwRomSize + kThirdSlotFlashBase);
    set("DataAddrInChip3", chip2);
    set("AddrShift3", shift2);
    set("DataType2", kDspDataType);
    set("DataAddrInFlash2", 0);
    set("DataAddrInChip2", dsp.dwRomStartAddr);
    set("DataSize", dataSize + dsp.dwRomSize);
    body->nAddrOfVoice = dsp.dwRomStartAddr;
    body->nSizeOfVoice = dsp.dwRomSize;

    std::vector<BYTE>& voice = m_oMemBuffer.m_pMemVoice;
    voice.assign(dsp.dwRomSize, 0xFF);
    m_oMemBuffer.m_nLenVoice = dsp.dwRomSize;
    if (!mainui::dsphex::StoreWords(*words, dsp.bBigEndian != 0, voice)) {
        m_pApp->MsgBox(
            m_hWnd,
            LoadLocalString("Data size in HEX file is larger than ROM Size,\nSome data will be skipped !")
                .c_str(),
            LoadLocalString("Warning").c_str(), MB_OK);
    }
    // The version byte of the voice image goes to its option word, where both exist.
    std::vector<BYTE>& option = m_oMemBuffer.m_pMemOption;
    if (dsp.dwVerOptAddr < option.size() && dsp.dwVerAddr < voice.size()) {
        option[dsp.dwVerOptAddr] = voice[dsp.dwVerAddr];
    }
    body->nLockProAddr = dsp.dwLockAddr;
    body->nLockProMask = dsp.dwLockBit;
    set("PCP_Offset", dsp.dwLockAddr);
    set("PCP_Mask", dsp.dwLockBit);
    RefreshFileBufViews();
    m_pApp->m_dwSWState = 0;
    AddAsteriskEnd(m_strMonitorFile);
    UpdateUI(1, 1, 1, 0, 1, 1, 1, 1, m_strMonitorFile);
    return 1;
}
