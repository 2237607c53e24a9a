// The read-lock dialog's rules. The general family's fields are read with the
// same bit-field codec that writes them into the option buffer when a chip is
// programmed, so what is written is what is read back.
#include "tessaro/settings/ReadLock.h"

#include "common/ByteOrder.h"
#include "common/GlobalInfo.h"
#include "tessaro/mainwindow/MainUI.h"
#include "writer/brisalt/Brisalt.h"
#include "writer/protocol/WriterModels.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace readlock {
namespace {

// Every field of every family lies below this offset; a shorter record is
// zero-filled up to it so that no field is read beyond the record.
constexpr std::size_t kDecodeSpan = 0x80;
constexpr std::size_t kMinBuffer = 64;
// Device-description byte whose bit 4 must be clear for a whole-chip read.
constexpr std::size_t kDescReadByte = 92;
constexpr BYTE kDescReadBit = 0x10;

std::string Hex4(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04XH", v & 0xFFFFu);
    return buf;
}

// One identification byte: itself when printable, else its value in hex.
std::string IdentChar(BYTE b) {
    if (b >= 0x20 && b < 0x7F) {
        return std::string(1, static_cast<char>(b));
    }
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02XH", static_cast<unsigned>(b));
    return buf;
}

struct Decoded {
    unsigned storedType = 0;
    WORD checksum = 0;
    WORD verify = 0;
    BYTE id[3] = {0, 0, 0};
    bool noIdent = false; // the IC keeps no identification code
};

// The general family: 6 bits in bits 8-13 of consecutive words, most significant first.
Decoded DecodeGeneral(std::span<const BYTE> a) {
    auto bits = [&](unsigned word, unsigned first, unsigned count) {
        return static_cast<unsigned>(CMainUI::GetOptBits(a, word, first, count));
    };
    Decoded d;
    d.storedType = bits(20, 10, 2);
    d.checksum =
        static_cast<WORD>(bits(20, 8, 2) << 14 | bits(21, 8, 6) << 8 | bits(22, 8, 6) << 2 | bits(23, 12, 2));
    d.verify = static_cast<WORD>(bits(23, 8, 4) << 12 | bits(24, 8, 6) << 6 | bits(25, 8, 6));
    const unsigned id = bits(26, 8, 6) << 18 | bits(27, 8, 6) << 12 | bits(28, 8, 6) << 6 | bits(29, 8, 6);
    d.id[0] = static_cast<BYTE>(id >> 16);
    d.id[1] = static_cast<BYTE>(id >> 8);
    d.id[2] = static_cast<BYTE>(id);
    return d;
}

} // namespace

void ShowChecksum(std::span<const BYTE> record, const ReadLockFamily& f, ReadLockView& view) {
    std::vector<BYTE> padded(std::max(record.size(), kDecodeSpan), 0);
    std::copy(record.begin(), record.end(), padded.begin());
    const std::span<const BYTE> a(padded);

    Decoded d;
    bool checksumOnly = false;
    if (f.bType2021) {
        d.storedType = a[6] & 3u;
        d.checksum = quillon::Le16Apart(&a[2], 2);
        checksumOnly = true;
    } else if (f.bType8) {
        d.checksum = quillon::Le16Apart(&a[0x36], 2);
        checksumOnly = true;
    } else if (f.bType26) {
        d.storedType = (a[0x10] >> 2) & 3u;
        d.checksum = quillon::Le16Apart(&a[0x18], 2);
        d.verify = quillon::Le16Apart(&a[0x1C], 2);
        d.id[0] = a[0x12];
        d.id[1] = a[0x14];
        d.id[2] = a[0x16];
    } else if (f.bType31) {
        d.storedType = (a[0x70] >> 2) & 3u;
        d.noIdent = ((a[0x70] >> 4) & 3u) == 2;
        d.checksum = quillon::Le16(&a[0x72]);
        d.verify = quillon::Le16(&a[0x74]);
        d.id[0] = a[0x76];
        d.id[1] = a[0x77];
        d.id[2] = a[0x78];
    } else {
        d = DecodeGeneral(a);
    }

    if (d.storedType != 0 && d.storedType != f.byFlag) {
        view.status = kTextFormatError;
        return;
    }
    if (checksumOnly) {
        view.checksum = Hex4(d.checksum);
        view.verify = kTextNA;
        view.ident = kTextNA;
        return;
    }
    if (d.checksum == 0xFFFF && d.verify == 0xFFFF) {
        view.status = kTextNoChecksum;
        return;
    }
    view.checksum = Hex4(d.checksum);
    view.verify = Hex4(d.verify);
    if (f.bType31 && d.noIdent) {
        view.ident = kTextNA;
    } else if (d.id[0] == 0 && d.id[1] == 0 && d.id[2] == 0) {
        // no identification code was stored
    } else if (d.id[0] < 0x30 && d.id[1] < 0x30 && d.id[2] < 0x1E) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "FW: %X%X%X", unsigned{d.id[0]}, unsigned{d.id[1]}, unsigned{d.id[2]});
        view.fw = buf;
        view.fwVisible = true;
    } else {
        view.ident = IdentChar(d.id[0]) + IdentChar(d.id[1]) + IdentChar(d.id[2]);
    }
}

void CReadLock::OnRead(ReadLockHost& host) {
    m_view.ident.clear();
    m_view.checksum.clear();
    m_view.verify.clear();
    m_view.status.clear();
    _GLOBAL_INFO* info = host.info;
    const DWORD writerType = info != nullptr ? info->dwWriterType : writer::WRITER_OSTREL;
    if (!writer::ModelOf(writerType).readsLockedChecksum) {
        if (host.showMsgByID) {
            host.showMsgByID(kMsgOldWriter, "Error");
        }
        return;
    }
    m_view.readEnabled = false;
    m_view.exitEnabled = false;
    m_view.fwVisible = false;
    m_view.fw.clear();
    m_bRead = 1;
    if (!host.bSkipICCheck && (!host.examineIC || host.examineIC() == 0)) {
        m_view.status = kTextNoChecksum;
    } else if (writer::UploadsLockedChecksum(writerType, info->dwFwVer)) {
        ReadByChecksumUpload(host);
    } else {
        ReadByImage(host);
    }
    m_view.readEnabled = true;
    m_view.exitEnabled = true;
}

void CReadLock::ReadByChecksumUpload(ReadLockHost& host) {
    _GLOBAL_INFO* info = host.info;
    std::vector<BYTE> buffer(std::max<std::size_t>(2u * host.nSizeOfOpt, kMinBuffer), 0);
    // The upload lands in the record's ROM-image fields; the main window's own image
    // (which it owns and frees) is put back afterwards instead of being dropped.
    BYTE* const image = info->pbyROMData;
    const DWORD imageLen = info->dwROMDataLen;
    info->pbyROMData = buffer.data();
    info->dwROMDataLen = static_cast<DWORD>(buffer.size());
    const int r = host.funOperate ? host.funOperate(FUN_UPLOAD, DATA_TYPE_CHECKSUM_DATA, 0, 0, 0, 0) : -1;
    info->pbyROMData = image;
    info->dwROMDataLen = imageLen;
    if (r == 0) {
        ShowChecksum(buffer, m_family, m_view);
    }
}

void CReadLock::ReadByImage(ReadLockHost& host) {
    _GLOBAL_INFO* info = host.info;
    // The whole-chip read needs bit 4 of the description's read byte clear; the
    // loaded description is given back unchanged for later downloads.
    if (info->pbyDeviceDescription == nullptr || info->dwDeviceDescriptionLen <= kDescReadByte) {
        m_view.status = kTextReadError;
        return;
    }
    BYTE& descByte = info->pbyDeviceDescription[kDescReadByte];
    const BYTE savedByte = descByte;
    descByte = static_cast<BYTE>(descByte & ~kDescReadBit);
    auto op = [&](unsigned cmd, int p1) {
        return host.funOperate ? host.funOperate(cmd, p1, 0, 0, 0, 0) : -1;
    };
    int optOffset = -1;
    bool ok = op(FUN_DOWNLOAD, DATA_TYPE_DOWNLOAD_ALL) == 0;
    if (ok) {
        optOffset = host.createROMDataSpace ? host.createROMDataSpace() : -1;
        ok = op(FUN_READ, 0xFF) == 0 && op(FUN_UPLOAD, DATA_TYPE_ROM_SEQUENCE) == 0;
    }
    descByte = savedByte;
    if (!ok) {
        m_view.status = kTextReadError;
        return;
    }
    if (host.removeBootLoader) {
        host.removeBootLoader();
    }
    if (optOffset < 0) {
        return;
    }
    const std::size_t want = std::max<std::size_t>(2u * host.nSizeOfOpt, kMinBuffer);
    const std::size_t have = info->pbyROMData != nullptr && info->dwROMDataLen > static_cast<DWORD>(optOffset)
                                 ? info->dwROMDataLen - static_cast<std::size_t>(optOffset)
                                 : 0;
    const std::size_t take = std::min<std::size_t>(2u * host.nSizeOfOpt, want);
    if (have < take) {
        m_view.status = kTextReadError;
        return;
    }
    std::vector<BYTE> option(want, 0);
    std::copy_n(info->pbyROMData + optOffset, take, option.begin());
    ShowChecksum(option, m_family, m_view);
}

} // namespace readlock
