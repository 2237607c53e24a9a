// The simple LCD setting (template 310, "SimpleLCMSetting") without its window:
// what the writer's display shows while it programs stand-alone, kept in one
// setting byte, the product name (at most 15 characters) and the preview of the
// display that the view draws.
#pragma once

#include "platform/wintypes.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CTessaroApp;

class CSimplyLCMDlg {
public:
    static constexpr int IDD = 310;
    static constexpr int IDC_PREVIEW = 1481;
    static constexpr int IDC_PRODUCT_NAME = 1482;
    static constexpr std::size_t kMaxProductName = 15;
    static constexpr int kLogoBitmap = 311;

    // One "Yes"/"No" pair and the bit of the setting byte it stands for.
    struct Choice {
        int CSimplyLCMDlg::*member;
        BYTE mask;
        int yesId;
        int noId;
    };
    static const std::array<Choice, 4> kChoices;

    CSimplyLCMDlg(const CTessaroApp& app, BYTE lcmSetting, std::string productName);

    // The set bits of the setting become "Yes".
    void OnInitDialog();
    // The choices become the setting byte: bit 0 cleared, bits 5 to 7 kept.
    void OnOK();
    BYTE GetLCMResult() const { return m_byLcmSetting; }
    std::string GetProductName() const { return m_strProductName; }
    // The name edit changed: the text kept (cut to 15 characters).
    std::string OnChangeProductname(const std::string& text);

    // The preview: the logo when chosen, then text pieces from the top, each on a
    // text line (0 and 1 are the product name, word-wrapped) and, when `follows`,
    // placed after the previous piece on the same line.
    struct Piece {
        std::string text;
        std::uint32_t rgb; // 0xRRGGBB
        int line;
        bool follows = false;
        bool wrap = false; // the product name: word-wrapped over two lines
    };
    struct Preview {
        bool logo = false;
        std::vector<Piece> pieces;
    };
    Preview DrawPreview() const;
    // Text lines the preview can fill at most: the name's two and three more.
    static constexpr int kPreviewLines = 5;
    static constexpr std::uint32_t kPurple = 0xA000A0;
    static constexpr std::uint32_t kGreen = 0x008000;
    static constexpr std::uint32_t kRed = 0xFF0000;

    std::string m_strProductName;
    int m_nShowChecksum = 1;
    int m_nShowOrvaneLogo = 1;
    int m_nShowSmartSetting = 1;
    int m_nShowVerifyCode = 1;
    BYTE m_byLcmSetting = 0;
    const CTessaroApp& m_pApp;
};
