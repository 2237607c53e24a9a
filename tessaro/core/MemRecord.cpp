/*
 * Keeps each programming-file record as one byte buffer: a type byte, a little-endian 16-bit
 * length counting the payload plus the checksum, the payload, and a checksum byte that makes all
 * bytes sum to 0 mod 256. CMemRecord owns the buffer and a flag for records cut short when read;
 * Payload is the one view of the bytes and is empty unless the buffer is whole, so the length and
 * buffer getters give 0 or null on a damaged record. The record classes below put fixed fields
 * ahead of their data and build them through the base SetRecData, which recomputes the checksum.
 * Reading goes through Serialize, then CheckSumCheck decides whether the record is usable.
 */
#include "tessaro/core/MemRecord.h"

#include "common/ByteOrder.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

using quillon::Le16;
using quillon::Le32;
using quillon::PutLe16;
using quillon::PutLe32;

// The stored length counts the payload plus the checksum in 16 bits, so a payload must stay below
// this.
constexpr DWORD kMaxStoredLen = 0xFFFF;
constexpr DWORD kHeadFormat = 1;
// Room for the five entries that MakeHeadRecord always writes.
constexpr DWORD kDefaultChipInfoLen = CHIPINFO_ENTRY_LEN * CHIPINFO_ENTRIES;
constexpr WORD kDefaultMask = 0x3FFF;

// The fixed fields of each record type must lie inside its payload, and a stored
// count must not reach past it; a record that breaks this is damaged.
bool FieldsFit(BYTE type, std::span<const BYTE> payload) {
    switch (type) {
    case REC_BIN:
        return payload.size() >= 4;
    case REC_COMENT:
        return payload.size() >= 2;
    case REC_OPTHEAD:
        // The first byte of an OPTHEAD payload counts the data after it: payload 03 aa bb cc fits,
        // 04 aa bb cc does not.
        return payload.size() >= 1 && payload[0] <= payload.size() - 1;
    case REC_BDYOPT:
        // A BDYOPT payload keeps its data count at offset 4, after four leading bytes, and its
        // data from offset 6.
        return payload.size() >= 6 && Le16(&payload[4]) <= payload.size() - 6;
    default:
        return true;
    }
}

} // namespace

// ---- CMemRecord ----

CMemRecord::CMemRecord() : m_pMemBuf(4, 0) {}

DWORD CMemRecord::StoredLen() const {
    // Bytes 1 and 2 hold the stored length; a buffer too short to hold them reads as 0.
    return m_pMemBuf.size() >= 3 ? Le16(&m_pMemBuf[1]) : 0;
}

std::span<const BYTE> CMemRecord::Payload() const {
    const DWORD len = StoredLen();
    // The payload is shown only for a whole record: not cut short, a stored length of at least 1,
    // and a buffer of exactly type, length, payload and checksum; a stored length of 5 means 4
    // payload bytes.
    if (m_bShort || len == 0 || m_pMemBuf.size() != static_cast<std::size_t>(len) + 3)
        return {};
    return std::span<const BYTE>(m_pMemBuf).subspan(3, len - 1);
}

std::span<BYTE> CMemRecord::Payload() {
    // The mutable view reuses every check of the const one.
    const auto p = std::as_const(*this).Payload();
    return {const_cast<BYTE*>(p.data()), p.size()};
}

bool CMemRecord::Resize(DWORD payloadLen, DWORD keep) {
    if (payloadLen >= kMaxStoredLen)
        return false;
    const auto old = Payload();
    // The new buffer is type, length, payload and checksum, zero-filled; its checksum byte is left
    // 0, so UpDateCheckSum must run before the record checks, as Serialize does when storing.
    std::vector<BYTE> rec(static_cast<std::size_t>(payloadLen) + 4, 0);
    rec[0] = GetRecType();
    PutLe16(&rec[1], payloadLen + 1);
    // At most `keep` old payload bytes are kept, never more than either size, so shrinking
    // truncates and growing pads with zeros.
    const std::size_t n = std::min<std::size_t>({keep, old.size(), payloadLen});
    if (n)
        std::memcpy(&rec[3], old.data(), n);
    m_pMemBuf = std::move(rec);
    m_bShort = false;
    return true;
}

BOOL CMemRecord::SetRecData(BYTE type, WORD n, const BYTE* data) {
    // n + 1 must fit the 16-bit length, so n stops at 0xFFFE.
    if (n >= kMaxStoredLen || (n && !data))
        return FALSE;
    std::vector<BYTE> rec(static_cast<std::size_t>(n) + 4);
    rec[0] = type;
    PutLe16(&rec[1], n + 1u);
    if (n)
        std::memcpy(&rec[3], data, n);
    m_pMemBuf = std::move(rec);
    m_bShort = false;
    UpDateCheckSum();
    return TRUE;
}

BOOL CMemRecord::SetLen(DWORD n) {
    // An unchanged length leaves the buffer and its checksum alone.
    if (n == GetLen())
        return TRUE;
    return Resize(n, n) ? TRUE : FALSE;
}

DWORD CMemRecord::GetLen() const {
    return static_cast<DWORD>(Payload().size());
}

BYTE* CMemRecord::GetBuf() {
    const auto p = Payload();
    return p.empty() ? nullptr : p.data();
}

BYTE CMemRecord::GetRecType() const {
    return m_pMemBuf.empty() ? 0 : m_pMemBuf[0];
}

void CMemRecord::SetRecType(BYTE type) {
    if (!m_pMemBuf.empty())
        m_pMemBuf[0] = type;
}

void CMemRecord::UpDateCheckSum() {
    if (m_pMemBuf.empty())
        return;
    BYTE sum = 0;
    // Each byte but the last is summed mod 256 and the last set to its negation: bytes 01 02 00
    // sum to 3, so the checksum is FD and the whole record sums to 0, which CheckSumCheck tests.
    for (std::size_t i = 0; i + 1 < m_pMemBuf.size(); ++i)
        sum = static_cast<BYTE>(sum + m_pMemBuf[i]);
    m_pMemBuf.back() = static_cast<BYTE>(-sum);
}

BOOL CMemRecord::CheckSumCheck() const {
    // A cut-short record, a zero length or a size mismatch fails before the sum, as do fixed
    // fields that do not fit the payload.
    if (m_bShort || StoredLen() == 0 || m_pMemBuf.size() != StoredLen() + 3u)
        return FALSE;
    if (!FieldsFit(GetRecType(), Payload()))
        return FALSE;
    BYTE sum = 0;
    for (BYTE b : m_pMemBuf)
        sum = static_cast<BYTE>(sum + b);
    return sum == 0 ? TRUE : FALSE;
}

BOOL CMemRecord::Copy(const CMemRecord& other) {
    // Copying a vector copies its bytes, so the two records share nothing; the result is TRUE in
    // every case.
    if (&other != this) {
        m_pMemBuf = other.m_pMemBuf;
        m_bShort = other.m_bShort;
    }
    return TRUE;
}

BOOL CMemRecord::Serialize(platform::CArchive& ar) {
    if (ar.IsStoring()) {
        if (m_pMemBuf.empty())
            return FALSE;
        // Storing recomputes the checksum first, so a record changed through Resize or GetBuf is
        // written consistent.
        UpDateCheckSum();
        return ar.Write(m_pMemBuf.data(), static_cast<UINT>(m_pMemBuf.size())) ? TRUE : FALSE;
    }

    // A file is its records back to back, nothing after them: it ends only where no
    // byte is left at the start of a record. Any byte there begins a record, and one
    // the file cuts short or whose length leaves no room for its checksum is damaged;
    // taken for the end, it would hide what follows it.
    BYTE header[3] = {};
    if (ar.Read(header, 1) == 0)
        return FALSE;
    const UINT lenBytes = ar.Read(header + 1, 2);
    const DWORD len = lenBytes == 2 ? Le16(header + 1) : 0;
    if (len == 0) {
        // A missing or zero length still yields a record, marked short, so the damage shows
        // through CheckSumCheck instead of passing for the end of the file.
        m_pMemBuf = {header[0], header[1], header[2], 0};
        m_bShort = true;
        return TRUE;
    }
    m_pMemBuf.assign(static_cast<std::size_t>(len) + 3, 0);
    std::memcpy(m_pMemBuf.data(), header, 3);
    const UINT got = ar.Read(&m_pMemBuf[3], len);
    // A body cut short keeps the bytes read with zeros after them and is marked short.
    m_bShort = got < len;
    return TRUE;
}

// ---- CBinRecord ----

BOOL CBinRecord::SetBinData(DWORD address, const BYTE* data, WORD n) {
    // The payload is a four-byte little-endian address followed by the data, so the data must
    // leave room for it under the length limit.
    if (static_cast<DWORD>(n) + 4 >= kMaxStoredLen || (n && !data))
        return FALSE;
    std::vector<BYTE> payload(static_cast<std::size_t>(n) + 4);
    PutLe32(payload.data(), address);
    if (n)
        std::memcpy(&payload[4], data, n);
    return CMemRecord::SetRecData(REC_BIN, static_cast<WORD>(payload.size()), payload.data());
}

DWORD CBinRecord::GetAddr() const {
    const auto p = Payload();
    return p.size() >= 4 ? Le32(p.data()) : 0;
}

BOOL CBinRecord::SetLen(DWORD n) {
    if (n == GetLen())
        return TRUE;
    if (n >= kMaxStoredLen - 4)
        return FALSE;
    // Resizing keeps the address: n data bytes need a payload of n + 4.
    return Resize(n + 4, n + 4) ? TRUE : FALSE;
}

DWORD CBinRecord::GetLen() const {
    const auto p = Payload();
    return p.size() >= 4 ? static_cast<DWORD>(p.size() - 4) : 0;
}

BYTE* CBinRecord::GetBuf() {
    const auto p = Payload();
    return p.size() >= 4 ? p.data() + 4 : nullptr;
}

// ---- CHeadRecord ----

CHeadRecord::CHeadRecord() {
    // The base constructor leaves a 4-byte buffer of zeros; only the type byte is set here, so the
    // record has no payload until MakeHeadRecord builds one.
    SetRecType(REC_HEAD);
}

void CHeadRecord::DecodeChipInfo(const BYTE* chipInfo, DWORD length) {
    for (auto& slot : stChipInfo)
        slot = {};
    m_wPID = m_wOID = m_wSizeOfOpt = 0;
    if (!chipInfo || length < CHIPINFO_ENTRY_LEN)
        return;
    // An entry is read only when it lies wholly inside `length`, and at most CHIPINFO_ENTRIES are
    // read; the low byte of its offset selects which of the PID, OID and option-size fields it
    // fills.
    for (DWORD i = 0; i < CHIPINFO_ENTRIES && CHIPINFO_ENTRY_LEN * (i + 1) <= length; ++i) {
        const BYTE* e = chipInfo + CHIPINFO_ENTRY_LEN * i;
        auto& slot = stChipInfo[i];
        slot.bEnable = 1;
        slot.dwOffset = Le32(e);
        // Each entry holds a 32-bit offset, then a 16-bit mask at byte 4 and a 16-bit value at
        // byte 6.
        slot.wMask = static_cast<WORD>(Le16(e + 4));
        slot.wValue = static_cast<WORD>(Le16(e + 6));
        switch (slot.dwOffset & 0xFF) {
        case CHIPINFO_PID:
            m_wPID = slot.wValue;
            break;
        case CHIPINFO_OID:
            m_wOID = slot.wValue;
            break;
        case CHIPINFO_OPTION:
            m_wSizeOfOpt = slot.wValue;
            break;
        default:
            break;
        }
    }
}

BOOL CHeadRecord::MakeHeadRecord(const BYTE* chipInfo, DWORD chipInfoLen, WORD pid, WORD oid, DWORD codeSize,
                                 DWORD optionSize, DWORD optionAddress) {
    if (!chipInfo)
        chipInfoLen = 0;
    // Room for the five entries at least; more when the given information is longer.
    const DWORD infoLen = std::max(chipInfoLen, kDefaultChipInfoLen);
    if (infoLen > kMaxStoredLen)
        return FALSE;
    // Only the bytes given are decoded, however short; decoded before resizing,
    // since they may lie in this record's own buffer.
    DecodeChipInfo(chipInfo, chipInfoLen);
    // Nothing is kept from the old payload; bytes past the header words and the five entries
    // written below stay zero.
    if (!Resize(infoLen + 4, 0))
        return FALSE;
    SetRecType(REC_HEAD);

    struct Default {
        BYTE kind;
        WORD value;
    };
    const Default defaults[CHIPINFO_ENTRIES] = {
        {CHIPINFO_PID, pid},
        {CHIPINFO_OID, oid},
        {CHIPINFO_CODE_LOW, static_cast<WORD>(codeSize & 0x3FFF)},
        {CHIPINFO_CODE_HIGH, static_cast<WORD>(codeSize >> 14)},
        {CHIPINFO_OPTION, static_cast<WORD>(optionSize)},
    };
    BYTE* payload = Payload().data();
    WORD builtPid = 0;
    for (DWORD j = 0; j < CHIPINFO_ENTRIES; ++j) {
        // Each default entry sits at optionAddress plus its kind with mask 0x3FFF; a decoded slot
        // of the same kind replaces it whole, the last matching slot winning.
        _stCHIPINFO entry{1, optionAddress + defaults[j].kind, kDefaultMask, defaults[j].value};
        for (const auto& slot : stChipInfo) {
            if (slot.bEnable && (slot.dwOffset & 0xFF) == defaults[j].kind)
                entry = slot;
        }
        BYTE* e = payload + 4 + CHIPINFO_ENTRY_LEN * j;
        PutLe32(e, entry.dwOffset);
        PutLe16(e + 4, entry.wMask);
        PutLe16(e + 6, entry.wValue);
        if (defaults[j].kind == CHIPINFO_PID)
            builtPid = entry.wValue;
    }
    // The payload opens with the PID actually written and the format number that GetChipInfo
    // requires.
    PutLe16(payload, builtPid);
    PutLe16(payload + 2, kHeadFormat);
    return TRUE;
}

BOOL CHeadRecord::GetChipInfo(std::vector<BYTE>& chipInfo) {
    const auto p = Payload();
    // Refuses a record of another type, a payload too short for its two header words, or another
    // format; the chip information is the payload after those four bytes, and decoding it
    // refreshes the PID, OID and option size.
    if (GetRecType() != REC_HEAD || p.size() < 4 || Le16(&p[2]) != kHeadFormat)
        return FALSE;
    chipInfo.assign(p.begin() + 4, p.end());
    DecodeChipInfo(chipInfo.data(), static_cast<DWORD>(chipInfo.size()));
    return TRUE;
}

BOOL CHeadRecord::GetChipInfo(std::vector<BYTE>& chipInfo, DWORD& length) {
    if (!GetChipInfo(chipInfo))
        return FALSE;
    length = static_cast<DWORD>(chipInfo.size());
    return TRUE;
}

void CHeadRecord::ModifyChipInChipInfo(BYTE* chipInfo, DWORD length, WORD pid, WORD oid) {
    if (!chipInfo)
        return;
    for (DWORD i = 0; i < CHIPINFO_ENTRIES && CHIPINFO_ENTRY_LEN * (i + 1) <= length; ++i) {
        BYTE* e = chipInfo + CHIPINFO_ENTRY_LEN * i;
        // An entry's first byte is the low byte of its little-endian offset, so this matches kinds
        // as DecodeChipInfo does; the value word at byte 6 is overwritten in place.
        if (e[0] == CHIPINFO_PID)
            PutLe16(e + 6, pid);
        else if (e[0] == CHIPINFO_OID)
            PutLe16(e + 6, oid);
    }
}

// ---- CComentRecord ----

BOOL CComentRecord::SetRecData(BYTE cls, WORD n, const BYTE* text) {
    if (static_cast<DWORD>(n) + 2 >= kMaxStoredLen || (n && !text))
        return FALSE;
    std::vector<BYTE> payload(static_cast<std::size_t>(n) + 2);
    // Payload byte 0 is always 0 and byte 1 holds the class; the text follows from byte 2.
    payload[0] = 0;
    payload[1] = cls;
    if (n)
        std::memcpy(&payload[2], text, n);
    return CMemRecord::SetRecData(REC_COMENT, static_cast<WORD>(payload.size()), payload.data());
}

BYTE CComentRecord::GetClass() const {
    const auto p = Payload();
    return p.size() >= 2 ? p[1] : 0;
}

DWORD CComentRecord::GetLen() const {
    const auto p = Payload();
    return p.size() >= 2 ? static_cast<DWORD>(p.size() - 2) : 0;
}

BYTE* CComentRecord::GetBuf() {
    const auto p = Payload();
    return p.size() >= 2 ? p.data() + 2 : nullptr;
}

// ---- COptheadRecord ----

BOOL COptheadRecord::SetRecData(WORD n, const BYTE* data) {
    // The count is stored in one byte, hence the limit of 255.
    if (n > 0xFF || (n && !data))
        return FALSE;
    std::vector<BYTE> payload(static_cast<std::size_t>(n) + 1);
    payload[0] = static_cast<BYTE>(n);
    if (n)
        std::memcpy(&payload[1], data, n);
    return CMemRecord::SetRecData(REC_OPTHEAD, static_cast<WORD>(payload.size()), payload.data());
}

DWORD COptheadRecord::GetLen() const {
    const auto p = Payload();
    return FieldsFit(REC_OPTHEAD, p) ? p[0] : 0;
}

BYTE* COptheadRecord::GetBuf() {
    const auto p = Payload();
    return FieldsFit(REC_OPTHEAD, p) ? p.data() + 1 : nullptr;
}

// ---- CBdyoptRecord ----

BOOL CBdyoptRecord::SetRecData(WORD n, const BYTE* data) {
    if (static_cast<DWORD>(n) + 6 >= kMaxStoredLen || (n && !data))
        return FALSE;
    std::vector<BYTE> payload(static_cast<std::size_t>(n) + 6, 0);
    // Bytes 0 to 3 stay zero; the count goes at byte 4 and the data at byte 6, the layout
    // FieldsFit checks.
    PutLe16(&payload[4], n);
    if (n)
        std::memcpy(&payload[6], data, n);
    return CMemRecord::SetRecData(REC_BDYOPT, static_cast<WORD>(payload.size()), payload.data());
}

DWORD CBdyoptRecord::GetLen() const {
    const auto p = Payload();
    // The stored count, not the payload size, gives the length, once FieldsFit shows the count
    // stays inside the payload.
    return FieldsFit(REC_BDYOPT, p) ? Le16(&p[4]) : 0;
}

BYTE* CBdyoptRecord::GetBuf() {
    const auto p = Payload();
    return FieldsFit(REC_BDYOPT, p) ? p.data() + 6 : nullptr;
}
