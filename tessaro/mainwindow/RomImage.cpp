// The writer's ROM image: the code, data, voice and option areas of a file laid
// out by area with the 16-bit checksum word at the end, with the option fix-ups,
// the joined bootloader and (in security mode) the scrambled option area. Every
// copy is bounded by both the area and the file buffer it reads.
#include "common/ByteSum.h"
#include "tessaro/core/App.h"
#include "tessaro/core/BodyInfo.h"
#include "tessaro/core/FileIo.h"
#include "tessaro/mainwindow/MainUI.h"
#include "writer/protocol/WriterModels.h"

#include <algorithm>
#include <cstdio>

namespace {

// Upper bound in bytes for the whole laid-out image (code, data, options, their padding and the
// checksum word) that CheckIfWriterROMLargeEnough accepts.
constexpr DWORD kWriterRomLimit = 0x1F0000;
// Separate bound on the voice size, checked only for writers whose model keeps voice out of the
// ROM image.
constexpr DWORD kVoiceLimit = 0x200000;

// The option area's length in the image: whole words for the type-20/21 ICs and
// for option areas above 16 words, else 64 bytes.
DWORD OptionLength(const _stBODYINFO& body, bool typeException) {
    // Example: 40 option words give 80 bytes, and 10 words give 64 bytes. On a type-2X IC with
    // typeException set, 10 words give 20 bytes. CheckIfWriterROMLargeEnough passes false, so
    // there small type-2X option areas count as 64 bytes.
    if ((typeException && CBodyInfo::IsType2X(&body)) || body.nSizeOfOpt > 16) {
        return body.nSizeOfOpt * 2;
    }
    return 64;
}

// Copies what both the source and the destination hold.
void CopyBounded(std::span<BYTE> dst, const BYTE* src, DWORD srcLen) {
    // A null source leaves the destination as it was (the 0xFF fill, or the zeros of a bootloader
    // code area). A source shorter than the destination leaves its tail untouched: 20 bytes into a
    // 64-byte span copy 20.
    if (src == nullptr) {
        return;
    }
    std::copy_n(src, std::min<size_t>(dst.size(), srcLen), dst.begin());
}

// Words are stored low byte first. The mask's low byte clears bits of option[word*2] and its high
// byte those of option[word*2+1]. With a 64-byte area, word 31 is the last one reached, and word
// 32 needs 66 bytes and is skipped.
void ClearBits(std::span<BYTE> option, DWORD word, WORD mask) {
    if ((word + 1) * 2 > option.size()) {
        return; // an index beyond the area is skipped
    }
    option[word * 2] = static_cast<BYTE>(option[word * 2] & ~mask);
    option[word * 2 + 1] = static_cast<BYTE>(option[word * 2 + 1] & ~(mask >> 8));
}

// Bits 8-13 of option words 20 to 29: the identification block.
void ClearIdentifyBlock(std::span<BYTE> option) {
    // The mask's low byte is zero, so only the high byte of each word loses its low six bits. An
    // area shorter than 60 bytes loses only the words that fit.
    for (DWORD word = 20; word <= 29; ++word) {
        ClearBits(option, word, 0x3F00);
    }
}

} // namespace

// Decided from the name alone through GetFileTypeFromName; the file's contents are not looked at.
bool CMainUI::IsVoiceOnlyFileName(const std::string& path) {
    const int type = GetFileTypeFromName(path);
    return type == fileio::FILE_TYPE_VOC || type == fileio::FILE_TYPE_DAT;
}

// Padding that brings size up to the next multiple of alignment: size 300 with alignment 256 gives
// 212, reaching 512. An exact multiple gives 0, and alignment 0 gives 0 rather than dividing by
// zero.
unsigned CMainUI::GetDummySize(unsigned size, unsigned alignment) {
    if (alignment == 0) {
        return 0;
    }
    const unsigned pad = alignment - size % alignment;
    return pad == alignment ? 0 : pad;
}

// Returns 1 when every word is zero, and also when count is 0, since an empty range passes all_of.
int CMainUI::CheckEmpty(const WORD* words, DWORD count) {
    return std::all_of(words, words + count, [](WORD w) { return w == 0; }) ? 1 : 0;
}

// Lays the areas out in the order code, data, voice, options, each later one starting on a
// 256-byte boundary. An area whose size is zero keeps the RomLayout default, which BuildROMImage's
// checks treat as absent.
DWORD CMainUI::CountROMDataSpace(const _stBODYINFO& body, int bWithVoice, int bSecurityMode,
                                 RomLayout& layout) {
    layout = RomLayout{};
    DWORD end = 0;
    // In security mode no code area is laid out, so the data area starts the image at offset 0.
    if (body.nSizeOfCode != 0 && bSecurityMode == 0) {
        layout.nCode = 0;
        end = body.nSizeOfCode * 2;
    }
    if (body.nSizeOfData != 0) {
        end += GetDummySize(end, 256);
        layout.nData = static_cast<int>(end);
        end += body.nSizeOfData;
    }
    if (body.nSizeOfVoice != 0 && bWithVoice != 0) {
        end += GetDummySize(end, 256);
        layout.nVoice = static_cast<int>(end);
        const long long optLen = body.nSizeOfOpt > 16 ? body.nSizeOfOpt * 2LL : 64LL;
        // Voice gets what remains below 0x1EFFFE after the option area and its padding, floored to
        // 256 bytes. The option length here follows the 16-word rule only. Example: code ending at
        // 0x2000 plus 0x100 data bytes put voice at 0x2100. With 64 option bytes the budget is
        // 0x1EFFFE - 64 - 0x2100 - 190 = 0x1EDD00. A 0x200000-byte voice then keeps 0x1EDD00 bytes
        // and reports 0x12300 truncated.
        long long budget = 0x1EFFFELL - optLen - end - GetDummySize(static_cast<unsigned>(optLen + 2), 256);
        budget = budget < 0 ? 0 : budget - budget % 256;
        const DWORD voiceLen = static_cast<DWORD>(std::min<long long>(budget, body.nSizeOfVoice));
        layout.nVoiceLen = static_cast<int>(voiceLen);
        layout.nTruncated = static_cast<int>(body.nSizeOfVoice - voiceLen);
        end += voiceLen;
    }
    if (body.nSizeOfOpt != 0) {
        end += GetDummySize(end, 256);
        layout.nOpt = static_cast<int>(end);
        end += OptionLength(body, true);
    }
    // Two bytes are added for the checksum word, so a body with every size zero still gives a
    // 2-byte image.
    layout.dwSize = end + 2;
    return layout.dwSize;
}

// Builds the image in a 0xFF-filled vector and fills each area present in the layout from the file
// buffers. A voice-only file gets only the 2-byte checksum word, though truncated is still taken
// from the full layout.
std::vector<BYTE> CMainUI::BuildROMImage(const _stBODYINFO& body, const _FILE_BUF& files,
                                         const RomBuildOptions& options, int& truncated) {
    RomLayout layout;
    CountROMDataSpace(body, options.bWithVoice, options.bSecurityMode, layout);
    truncated = layout.nTruncated;
    std::vector<BYTE> image(options.bVoiceOnlyFile != 0 ? 2 : layout.dwSize, 0xFF);
    const std::span<BYTE> all(image);
    if (options.bVoiceOnlyFile == 0) {
        if (layout.nCode >= 0) {
            const std::span<BYTE> code = all.subspan(0, body.nSizeOfCode * 2);
            // With a bootloader, the code area is zeroed and the code file is placed after its
            // first dwBLSize bytes, which JoinBootloader fills further down. If the bootloader is
            // as long as the code area, no code is copied and the area stays zero until then.
            if (options.dwBLSize != 0) {
                std::fill(code.begin(), code.end(), 0x00);
                if (options.dwBLSize < code.size()) {
                    const DWORD keep = static_cast<DWORD>(code.size()) - options.dwBLSize;
                    CopyBounded(code.subspan(options.dwBLSize), files.pBufOfCod,
                                std::min(keep, files.nSizeOfCod));
                }
            } else {
                CopyBounded(code, files.pBufOfCod, files.nSizeOfCod);
            }
        }
        if (layout.nData >= 0) {
            CopyBounded(all.subspan(layout.nData, body.nSizeOfData), files.pBufOfDat, files.nSizeOfDat);
        }
        if (layout.nVoice >= 0) {
            CopyBounded(all.subspan(layout.nVoice, layout.nVoiceLen), files.pBufOfVoc, files.nSizeOfVoc);
        }
        if (layout.nOpt >= 0) {
            const std::span<BYTE> opt = all.subspan(layout.nOpt, OptionLength(body, true));
            CopyBounded(opt, files.pBufOfOpt, files.nSizeOfOpt);
            const writer::ModelRow& model = writer::ModelOf(options.dwWriterType);
            // Byte 63 is checked only with at least 32 option words and 64 bytes in the area;
            // bytes 62 and 63 are then both set to 0.
            if (model.wipesOptionEndMark && body.nSizeOfOpt >= 32 && opt.size() >= 64 && opt[63] == 0x1A) {
                opt[62] = 0;
                opt[63] = 0;
            }
            if (options.bAllFixups != 0) {
                // The identification block is cleared by either of two rules. One is the model's
                // flag. The other is 32 or more option words, other than exactly 64, on a writer
                // and firmware version that KeepsIdentifyBlock rejects.
                if (model.clearsIdentifyBlock && body.nSizeOfOpt >= 32) {
                    ClearIdentifyBlock(opt);
                }
                if (body.nSizeOfOpt >= 32 && body.nSizeOfOpt != 64 &&
                    !writer::KeepsIdentifyBlock(options.dwWriterType, options.dwFwVer)) {
                    ClearIdentifyBlock(opt);
                }
                // Switch state 3 or the trim-IC switch clears the R and C program bits at the
                // body's word addresses. State 3 alone also clears the ignore list's bits, except
                // for entries at offset 0x1F.
                if (options.dwSWState == 3 || options.bSwitchTrimIC == 1) {
                    ClearBits(opt, body.wRProgramAddr, body.wRMask);
                    ClearBits(opt, body.wCProgramAddr, body.wCMask);
                }
                if (options.dwSWState == 3 && body.pIgnoreAry != nullptr &&
                    body.pIgnoreAry->pIgnore != nullptr) {
                    for (DWORD i = 0; i < body.pIgnoreAry->dwCount; ++i) {
                        const _stIGNORE entry = body.pIgnoreAry->pIgnore[i];
                        if (entry.wOffset != 0x1F) {
                            ClearBits(opt, entry.wOffset, entry.wMask);
                        }
                    }
                }
                // Scrambling comes after every bit clear, so the scrambled bytes carry them. It
                // applies only in security mode on type-31 ICs, and at most the area's length is
                // copied back.
                if (options.bSecurityMode != 0 && CBodyInfo::IsType31(&body)) {
                    const std::vector<BYTE> scrambled = EncryptOption(body, opt);
                    std::copy_n(scrambled.begin(), std::min(scrambled.size(), opt.size()), opt.begin());
                }
            }
        }
        // The bootloader takes the image's first bytes (never past the code area).
        if (options.dwBLSize != 0 && options.bSecurityMode == 0 && layout.nCode >= 0) {
            // Done last so the bootloader bytes overwrite the zeros left in front of the code.
            JoinBootloader(all.first(body.nSizeOfCode * 2), options.bootloader, options.dwBLSize);
        }
    }
    // The checksum covers every byte but the last two. For writers that keep voice outside the
    // image, outside security mode, the voice file's own sum is added. Only the low 16 bits are
    // kept, stored low byte first.
    DWORD sum = bytesum::Complement(all.first(image.size() - 2));
    if (!writer::ModelOf(options.dwWriterType).voiceInRomImage && options.bSecurityMode == 0 &&
        files.pBufOfVoc != nullptr) {
        sum += bytesum::Complement(std::span<const BYTE>(files.pBufOfVoc, files.nSizeOfVoc));
    }
    image[image.size() - 2] = static_cast<BYTE>(sum);
    image[image.size() - 1] = static_cast<BYTE>(sum >> 8);
    return image;
}

// With BTP enabled and no ISP, types 101 and 102 give 0x400 bytes and types 113 and 114 give
// 0x800. Any other case, including other BTP types, uses the ISP record's wBLSize.
DWORD CMainUI::BootloaderSizeOf(const _stISPDATA& isp, int btpEnable, BYTE btpType) {
    if (btpEnable != 0 && isp.bISP == 0) {
        switch (btpType) {
        case 101:
        case 102:
            return 0x400;
        case 113:
        case 114:
            return 0x800;
        default:
            break;
        }
    }
    return isp.wBLSize;
}

// Zero unless CheckFlashType7 returns 2, so MakeROMData builds without a bootloader for other
// flash types.
DWORD CMainUI::CurrentBootloaderSize() const {
    return CheckFlashType7(m_stISP, m_stBtp.bEnable) == 2
               ? BootloaderSizeOf(m_stISP, m_stBtp.bEnable, m_stBtp.byType)
               : 0;
}

// Copies the bootloader into the code's start, limited by all three lengths. Returns how many
// bootloader bytes lie beyond blSize: 0x480 bytes with blSize 0x400 give 0x80. Bytes dropped
// because the code span is shorter are not counted.
int CMainUI::JoinBootloader(std::span<BYTE> code, std::span<const BYTE> bootloader, DWORD blSize) {
    const size_t n = std::min<size_t>({bootloader.size(), blSize, code.size()});
    std::copy_n(bootloader.begin(), n, code.begin());
    return bootloader.size() > blSize ? static_cast<int>(bootloader.size() - blSize) : 0;
}

// Reverses BuildROMImage's placement. Returns the first blSize bytes (fewer if the span is
// shorter) and shifts the rest down to offset 0, zeroing the freed tail. Example: a 0x2000-byte
// span with blSize 0x400 keeps old bytes 0x400 to 0x2000 at its start and ends in 0x400 zeros.
std::vector<BYTE> CMainUI::TakeBootloaderOff(std::span<BYTE> code, DWORD blSize) {
    const size_t n = std::min<size_t>(blSize, code.size());
    std::vector<BYTE> taken(code.begin(), code.begin() + static_cast<std::ptrdiff_t>(n));
    std::copy(code.begin() + static_cast<std::ptrdiff_t>(n), code.end(), code.begin());
    std::fill(code.end() - static_cast<std::ptrdiff_t>(n), code.end(), 0x00);
    return taken;
}

// Writes the bootloader kept by RemoveBLFromRomData back into the record's image in place. excess
// reports the bootloader bytes that did not fit in blSize, and stays 0 on every early return.
void CMainUI::AddBLToRom(int& excess) {
    excess = 0;
    if (m_pbyTmpBLBuffer.empty() || m_pInfo == nullptr || m_pInfo->pBody == nullptr ||
        m_pInfo->pbyROMData == nullptr) {
        return;
    }
    if (m_pApp->m_bSecurityMode != 0) {
        return; // the image has no code area then: its start is the data area
    }
    // The code area starts the image; a short image is written only to its
    // checksum word.
    const DWORD length = m_pInfo->dwROMDataLen;
    // Code length is capped by the image length less its checksum word, and is 0 when the image is
    // shorter than 2 bytes.
    const size_t codeLen = std::min<size_t>(m_pInfo->pBody->nSizeOfCode * 2ULL, length >= 2 ? length - 2 : 0);
    excess = JoinBootloader(std::span<BYTE>(m_pInfo->pbyROMData, codeLen), m_pbyTmpBLBuffer,
                            BootloaderSizeOf(m_stISP, m_stBtp.bEnable, m_stBtp.byType));
}

// Saves the bootloader out of the record's image into m_pbyTmpBLBuffer, which AddBLToRom and
// MakeROMData later join back. It runs only when the layout has a code area starting inside the
// image.
void CMainUI::RemoveBLFromRomData(const RomLayout& layout) {
    if (m_pInfo == nullptr || m_pInfo->pBody == nullptr || m_pInfo->pbyROMData == nullptr ||
        layout.nCode < 0) {
        return;
    }
    // A bootloader is carried either with ISP and a nonzero wBLSize, or without ISP when BTP is
    // enabled.
    const bool carriesBootloader =
        (m_stISP.bISP != 0 && m_stISP.wBLSize != 0) || (m_stISP.bISP == 0 && m_stBtp.bEnable != 0);
    const DWORD length = m_pInfo->dwROMDataLen;
    const DWORD blSize = BootloaderSizeOf(m_stISP, m_stBtp.bEnable, m_stBtp.byType);
    if (!carriesBootloader || blSize == 0 || static_cast<DWORD>(layout.nCode) >= length) {
        return;
    }
    const size_t codeLen =
        std::min<size_t>(m_pInfo->pBody->nSizeOfCode * 2ULL, length - static_cast<DWORD>(layout.nCode));
    m_pbyTmpBLBuffer =
        TakeBootloaderOff(std::span<BYTE>(m_pInfo->pbyROMData + layout.nCode, codeLen), blSize);
    // Records the bytes actually taken, which is fewer than blSize when the code area is shorter.
    m_dwTmpBLSize = static_cast<DWORD>(m_pbyTmpBLBuffer.size());
}

// Replaces buffer with a fresh 0xFF-filled block of the layout's size. The security mode comes
// from the application, so the code area is left out when it is on.
DWORD CMainUI::CreateROMDataSpace(RomLayout& layout, int bWithVoice, const _stBODYINFO& body, BYTE*& buffer,
                                  DWORD& length) {
    const int security = m_pApp->m_bSecurityMode;
    const DWORD size = CountROMDataSpace(body, bWithVoice, security, layout);
    mainui::FreeRecordBuffer(buffer);
    buffer = mainui::NewRecordBuffer(size);
    std::fill_n(buffer, size, 0xFF);
    length = size;
    return size;
}

// Resizes the record's image to the current body, leaving it 0xFF-filled with no content copied.
// Returns 0 and an empty layout when there is no record or body.
DWORD CMainUI::CreateROMDataSpace(RomLayout& layout, int bWithVoice) {
    layout = RomLayout{};
    if (m_pInfo == nullptr || m_pInfo->pBody == nullptr) {
        return 0;
    }
    BYTE* buffer = m_pInfo->pbyROMData;
    DWORD length = 0;
    CreateROMDataSpace(layout, bWithVoice, *m_pInfo->pBody, buffer, length);
    if (IsVoiceOnlyFileName(m_pApp->m_strFileName)) {
        // The image is the checksum word alone: no area lies in it, so no offset
        // may point past its two bytes.
        layout = RomLayout{};
        layout.dwSize = 2;
        mainui::FreeRecordBuffer(buffer);
        buffer = mainui::NewRecordBuffer(2);
        std::fill_n(buffer, 2, 0xFF);
        length = 2;
    }
    m_pInfo->pbyROMData = buffer;
    m_pInfo->dwROMDataLen = length;
    return length;
}

// Rebuilds the record's image from its file buffers with every option fix-up and the current
// bootloader, then swaps it in for the old buffer. Returns 1 in every case.
int CMainUI::MakeROMData(int& truncated) {
    truncated = 0;
    if (m_pInfo == nullptr || m_pInfo->pBody == nullptr) {
        return 1;
    }
    const DWORD writer = m_pInfo->dwWriterType;
    RomBuildOptions options;
    options.dwWriterType = writer;
    // The application's mode: the record's copy is set only after the image is built.
    options.bSecurityMode = m_pApp->m_bSecurityMode;
    options.bWithVoice = writer::VoiceInRomFlag(writer);
    options.bAllFixups = 1;
    options.bVoiceOnlyFile = IsVoiceOnlyFileName(m_pApp->m_strFileName) ? 1 : 0;
    options.dwSWState = m_pApp->m_dwSWState;
    options.dwFwVer = m_pInfo->dwFwVer;
    // -1 marks the trim-IC switch as not yet read, so it is read once here before use.
    if (m_bSwitchTrimIC == -1) {
        ReadTrimIcSwitch();
    }
    options.bSwitchTrimIC = m_bSwitchTrimIC;
    options.dwBLSize = CurrentBootloaderSize();
    options.bootloader = std::span<const BYTE>(m_pbyTmpBLBuffer);
    const _FILE_BUF files = m_pInfo->FileBuf;
    std::vector<BYTE> image = BuildROMImage(*m_pInfo->pBody, files, options, truncated);
    mainui::FreeRecordBuffer(m_pInfo->pbyROMData);
    m_pInfo->pbyROMData = mainui::NewRecordBuffer(static_cast<DWORD>(image.size()));
    std::copy(image.begin(), image.end(), m_pInfo->pbyROMData);
    m_pInfo->dwROMDataLen = static_cast<DWORD>(image.size());
    return 1;
}

// Builds an image for any given body and files into the caller's buffer. Only the writer type and
// its voice flag are set; the other options keep RomBuildOptions' defaults.
int CMainUI::MakeROMData(int& truncated, _FILE_BUF files, const _stBODYINFO* body, BYTE*& buffer,
                         DWORD& length) {
    truncated = 0;
    if (body == nullptr) {
        return 1;
    }
    RomBuildOptions options;
    // Without a record, the writer type falls back to WRITER_OSTREL.
    options.dwWriterType = m_pInfo != nullptr ? m_pInfo->dwWriterType : writer::WRITER_OSTREL;
    options.bWithVoice = writer::VoiceInRomFlag(options.dwWriterType);
    const std::vector<BYTE> image = BuildROMImage(*body, files, options, truncated);
    mainui::FreeRecordBuffer(buffer);
    buffer = mainui::NewRecordBuffer(static_cast<DWORD>(image.size()));
    std::copy(image.begin(), image.end(), buffer);
    length = static_cast<DWORD>(image.size());
    return 1;
}

// Sums the code, data and option areas with their 256-byte padding and the checksum word. Voice is
// not in this total; it is checked against its own limit when the model keeps it out of the image.
// Example: 0x8000 code words, 0x100 data bytes and 16 or fewer option words give 0x10142 bytes.
// Returns 0 without a record.
int CMainUI::CheckIfWriterROMLargeEnough() {
    if (m_pInfo == nullptr || m_pInfo->pBody == nullptr) {
        return 0;
    }
    const _stBODYINFO& body = *m_pInfo->pBody;
    unsigned long long total = body.nSizeOfCode * 2ULL;
    if (body.nSizeOfData != 0) {
        total += GetDummySize(static_cast<unsigned>(total), 256) + body.nSizeOfData;
    }
    if (body.nSizeOfOpt != 0) {
        total += GetDummySize(static_cast<unsigned>(total), 256) + OptionLength(body, false);
    }
    total += 2;
    if (writer::ModelOf(m_pInfo->dwWriterType).voiceInRomImage) {
        return total <= kWriterRomLimit ? 1 : 0;
    }
    return total <= kWriterRomLimit && body.nSizeOfVoice <= kVoiceLimit ? 1 : 0;
}

std::string CMainUI::VoiceRomTruncatedText(DWORD s, DWORD t,
                                           const std::function<std::string(const std::string&)>& translate) {
    char sText[64];
    char tText[64];
    if (s > 0x100000) {
        if (s % 0x100000 == 0) {
            std::snprintf(sText, sizeof(sText), "%dM", static_cast<int>(s / 0x100000));
        } else {
            std::snprintf(sText, sizeof(sText), "%.2lfM", s / 1048576.0);
        }
    } else if (s > 0x400 && s % 0x400 == 0) {
        std::snprintf(sText, sizeof(sText), "%dK", static_cast<int>(s / 1024));
    } else {
        std::snprintf(sText, sizeof(sText), "%d", static_cast<int>(s));
    }
    if (t > 0x100000) {
        if (t % 0x100000 == 0) {
            std::snprintf(tText, sizeof(tText), "%dM", static_cast<int>(t / 0x100000));
        } else {
            std::snprintf(tText, sizeof(tText), "%.5lfM", t / 1048576.0);
        }
    } else if (t > 0x400) {
        if (t % 0x400 == 0) {
            std::snprintf(tText, sizeof(tText), "%dK", static_cast<int>(t / 1024));
        } else {
            std::snprintf(tText, sizeof(tText), "%.2lfK", t / 1024.0);
        }
    } else {
        std::snprintf(tText, sizeof(tText), "%d", static_cast<int>(t));
    }
    char range[160];
    // The last usable address is s - t - 1, since the usable part holds s - t bytes starting at 0.
    std::snprintf(range, sizeof(range), " 000000H ~ %06XH (=%s - %s Bytes)", static_cast<unsigned>(s - t - 1),
                  sText, tText);
    return translate("Because of the writer H/W restriction, the last") + " " + tText + " " +
           translate(
               "bytes of the Voice/Data#nROM cannot be used(No upload, download, and program).#n#nAvailable "
               "ROM Range is") +
           range;
}

// Falls back to the record's body when none is passed, and shows the text in the application's
// message box with its strings passed through LoadLocalString.
void CMainUI::ShowVoiceRomTruncatedWarning(DWORD truncated, const _stBODYINFO* body) {
    if (body == nullptr) {
        body = m_pInfo != nullptr ? m_pInfo->pBody : nullptr;
    }
    // A truncated count above the voice size is refused, so s - t in the text never goes below
    // zero.
    if (body == nullptr || truncated > body->nSizeOfVoice) {
        return;
    }
    const std::string text = VoiceRomTruncatedText(
        body->nSizeOfVoice, truncated, [this](const std::string& s) { return LoadLocalString(s); });
    m_pApp->MsgBox(GetSafeHwnd(), text.c_str(), "Warning", MB_OK);
}
