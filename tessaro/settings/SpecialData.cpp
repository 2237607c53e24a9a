// The user-specified-data block (build and parse).
#include "tessaro/settings/SpecialData.h"

#include "common/ByteOrder.h"
#include "tessaro/settings/GlobalBlocks.h"
#include "tessaro/settings/SmartProgramming.h"
#include "writer/protocol/UserData.h"
#include "writer/protocol/WriterModels.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace smart {

using namespace writer::userdata;

// Lays the header out in 16 bytes: the head mark and record count, one little-endian address per
// slot, the block length, the reserved bytes from offset 10 and the stored header sum. The sum is
// copied as it is, not recomputed, so callers that change addresses or length must set it again.
std::array<BYTE, 16> HeaderBytes(const _SPECIAL_DATA& sp) {
    std::array<BYTE, 16> h{};
    h[kRecHead] = sp.byRecHead;
    h[kTypeCnt] = sp.byTypeCnt;
    for (std::size_t k = 0; k < kSlots; ++k)
        quillon::PutLe16(&h[kAddr + 2 * k], sp.wAddr[k]);
    quillon::PutLe16(&h[kSPLens], sp.wSPLens);
    std::copy(sp.byReserved.begin(), sp.byReserved.end(), h.begin() + 10);
    h[kHeaderSum] = sp.byCheckSum;
    return h;
}

// Packs a record into its 16 bytes. RecordFrom reads the same layout back, so the two must change
// together.
std::array<BYTE, 16> RecordBytes(const _SP_RECORD& r) {
    std::array<BYTE, 16> b{};
    b[kRecType] = r.byRecType;
    b[kRecDataType] = r.byDataType;
    std::copy(std::begin(r.byOffset), std::end(r.byOffset), b.begin() + kRecOffset);
    b[kRecDataSize] = r.byDataSize;
    b[kRecCheckHigh] = r.byCheckHighByte;
    b[kRecPack] = r.byPack;
    std::copy(std::begin(r.byReserved), std::end(r.byReserved), b.begin() + kRecParams);
    b[kRecSum] = r.byCheckSum;
    return b;
}

_SP_RECORD RecordFrom(std::span<const BYTE, 16> b) {
    _SP_RECORD r;
    r.byRecType = b[kRecType];
    r.byDataType = b[kRecDataType];
    std::copy_n(b.begin() + kRecOffset, 3, r.byOffset);
    r.byDataSize = b[kRecDataSize];
    r.byCheckHighByte = b[kRecCheckHigh];
    r.byPack = b[kRecPack];
    std::copy_n(b.begin() + kRecParams, 7, r.byReserved);
    r.byCheckSum = b[kRecSum];
    return r;
}

// Gives socket s its own copy of a record. A counter's start moves by s, or by s steps. A stepping
// counter's step is multiplied by kGangSockets so the sockets interleave: with start 100, step 2
// and socket 3, the record starts at 106 and steps by 2 × kGangSockets. A preload's count is
// divided among the sockets. Starts wrap as unsigned 32-bit numbers.
_SP_RECORD ParseExpr(std::size_t s, const _SP_RECORD& in) {
    auto b = RecordBytes(in);
    const DWORD start = quillon::Le32(&b[kRecStart]);
    const auto socket = static_cast<DWORD>(s);
    switch (b[kRecType]) {
    case REC_PRELOAD:
        quillon::PutLe16(&b[kRecCount], quillon::Le16(&b[kRecCount]) / kGangSockets);
        break;
    case REC_COUNT_UP:
        quillon::PutLe32(&b[kRecStart], start + socket);
        break;
    case REC_COUNT_DOWN:
        quillon::PutLe32(&b[kRecStart], start - socket);
        break;
    case REC_COUNT_UP_STEP:
        quillon::PutLe32(&b[kRecStart], start + socket * b[kRecStep]);
        // The product is cut to a byte, which is why MakeSpecialData refuses steps above
        // kMaxGangStep.
        b[kRecStep] = static_cast<BYTE>(b[kRecStep] * kGangSockets);
        break;
    case REC_COUNT_DOWN_STEP:
        quillon::PutLe32(&b[kRecStart], start - socket * b[kRecStep]);
        b[kRecStep] = static_cast<BYTE>(b[kRecStep] * kGangSockets);
        break;
    default:
        break;
    }
    // The changed start, count or step would break the record's sum, so it is recomputed over
    // every byte before it.
    b[kRecSum] = Sum8Complement(std::span<const BYTE>(b).first(kRecSum));
    return RecordFrom(b);
}

// Takes every kGangSockets-th value, starting at value s. It stops when either the output is full
// or no whole value is left, and the rest of out keeps what the caller put there. With width 2 and
// s 1 it first copies bytes 2 and 3, then the value kGangSockets further on.
std::size_t GetGroupData(std::span<const BYTE> values, std::size_t s, std::size_t width,
                         std::span<BYTE> out) {
    std::size_t written = 0;
    if (width == 0)
        return 0;
    for (std::size_t v = s; written + width <= out.size() && (v + 1) * width <= values.size();
         v += kGangSockets) {
        std::copy_n(values.begin() + static_cast<std::ptrdiff_t>(v * width), width, out.begin() + written);
        written += width;
    }
    return written;
}

} // namespace smart

namespace {

using namespace writer::userdata;

// Counts expression records across all slots, not only the first byTypeCnt, which is the same set
// AppendExpressions writes.
std::size_t ExprCount(const _SPECIAL_DATA& sp) {
    return static_cast<std::size_t>(
        std::count_if(sp.spRecord.begin(), sp.spRecord.end(),
                      [](const _SP_RECORD& r) { return r.byRecType == REC_EXPRESSION; }));
}

// Each expression text goes in slot order and takes exactly kExprSize bytes.
void AppendExpressions(const _SPECIAL_DATA& sp, std::vector<BYTE>& out) {
    for (std::size_t k = 0; k < kSlots; ++k) {
        if (sp.spRecord[k].byRecType == REC_EXPRESSION)
            out.insert(out.end(), sp.pbyExp[k].begin(), sp.pbyExp[k].begin() + kExprSize);
    }
}

// The complement sum is appended low byte first.
void AppendSum(std::vector<BYTE>& out) {
    const WORD sum = Sum16Complement(out);
    out.push_back(static_cast<BYTE>(sum));
    out.push_back(static_cast<BYTE>(sum >> 8));
}

} // namespace

// Builds the writer's block into the shared record, failing through Fail with m_strError set. The
// shared record's old block is cleared first, so any failure leaves it empty rather than stale.
bool CSmartProgramming::MakeSpecialData(int forWriter) {
    m_strError.clear();
    _SPECIAL_DATA& sp = m_CurOperation.spSpecialData;
    if (m_pInfo == nullptr)
        return Fail("no shared record");
    smart::ReplaceSpecialData(*m_pInfo, {});
    // With no records the block stays empty and the call succeeds.
    if (sp.byTypeCnt == 0)
        return true;
    // A filled data area must hold at least its wDataLens bytes, because exactly that many are
    // copied from it below.
    for (std::size_t k = 0; k < kSlots; ++k) {
        if (!sp.pbyDataBuf[k].empty() && sp.pbyDataBuf[k].size() < sp.wDataLens[k])
            return Fail("the data area of entry " + std::to_string(k + 1) + " is shorter than its length");
    }
    std::vector<BYTE> block;
    // The block is split per socket only when building for the writer and the writer model has
    // more than one user-data group.
    const bool gang = forWriter != 0 && writer::ModelOf(m_pInfo->dwWriterType).userDataGroups > 1;
    if (!gang) {
        // Size first: the writer takes at most 16,384 bytes.
        std::size_t size = kHeaderSize + kSumSize + kExprSize * ExprCount(sp);
        for (std::size_t k = 0; k < kSlots; ++k) {
            size += sp.spRecord[k].byRecType != REC_EMPTY ? kRecordSize : 0;
            size += sp.pbyDataBuf[k].empty() ? 0 : sp.wDataLens[k];
        }
        if (size > kMaxBlockSize)
            return Fail("the user-specified data need " + std::to_string(size) + " bytes, more than 16384");
        // The header goes out with the editor's stored addresses, length and sum.
        const auto head = smart::HeaderBytes(sp);
        block.assign(head.begin(), head.end());
        for (const auto& r : sp.spRecord) {
            if (r.byRecType != REC_EMPTY) {
                const auto b = smart::RecordBytes(r);
                block.insert(block.end(), b.begin(), b.end());
            }
        }
        // Data areas follow the records in slot order, each cut to its wDataLens.
        for (std::size_t k = 0; k < kSlots; ++k) {
            if (!sp.pbyDataBuf[k].empty())
                block.insert(block.end(), sp.pbyDataBuf[k].begin(),
                             sp.pbyDataBuf[k].begin() + sp.wDataLens[k]);
        }
        AppendExpressions(sp, block);
        AppendSum(block);
        sp.wCheckSum = quillon::Le16(&block[block.size() - kSumSize]);
        smart::ReplaceSpecialData(*m_pInfo, block);
        return true;
    }

    // Gang writer: one group per socket, each with a quarter of every data area.
    _SPECIAL_DATA group = sp; // the settings keep the editor's header
    std::array<std::size_t, kSlots> width{};
    std::array<std::size_t, kSlots> perSocket{};
    // Data starts after the header and byTypeCnt record slots, each kHeaderSize long.
    std::size_t next = (std::size_t{sp.byTypeCnt} + 1) * kHeaderSize;
    for (std::size_t k = 0; k < kSlots; ++k) {
        const _SP_RECORD& r = sp.spRecord[k];
        // Converts the data size from bits to bytes, so 16-bit values are 2 bytes wide.
        width[k] = r.byDataSize / 8;
        // A step above kMaxGangStep cannot survive being multiplied by kGangSockets into a byte in
        // ParseExpr.
        if ((r.byRecType == REC_COUNT_UP_STEP || r.byRecType == REC_COUNT_DOWN_STEP) &&
            r.byReserved[kRecStep - kRecParams] > kMaxGangStep)
            return Fail("entry " + std::to_string(k + 1) +
                        ": a step above 63 would repeat serial numbers "
                        "across the gang writer's sockets");
        if (width[k] == 0)
            continue;
        // Only whole rounds of sockets are kept: with 10 values and four sockets, each socket gets
        // 2 values and 2 are dropped with a warning.
        const std::size_t values = sp.wDataLens[k] / width[k];
        perSocket[k] = values / kGangSockets;
        if (values % kGangSockets != 0)
            m_warnings.push_back("entry " + std::to_string(k + 1) + ": " +
                                 std::to_string(values % kGangSockets) +
                                 " values were dropped: the count is not a multiple of 4");
        // An entry with no whole value per socket keeps the editor's address and adds no data.
        if (perSocket[k] == 0)
            continue;
        group.wAddr[k] = static_cast<WORD>(next);
        next += width[k] * perSocket[k];
    }
    const std::size_t groupLength = next + kSumSize + kExprSize * ExprCount(sp);
    // Each group is rounded up to a multiple of kGangAlign, and all kGangSockets groups together
    // must fit kMaxBlockSize.
    const std::size_t stride = (groupLength + kGangAlign - 1) / kGangAlign * kGangAlign;
    if (stride * kGangSockets > kMaxBlockSize)
        return Fail("the user-specified data need " + std::to_string(stride * kGangSockets) +
                    " bytes, more than 16384");
    group.wSPLens = static_cast<WORD>(groupLength);
    auto head = smart::HeaderBytes(group);
    // The header sum is recomputed because the rewritten addresses and length differ from the
    // editor's.
    head[kHeaderSum] = Sum8Complement(std::span<const BYTE>(head).first(kHeaderSum));
    for (std::size_t s = 0; s < kGangSockets; ++s) {
        block.insert(block.end(), head.begin(), head.end());
        for (const auto& r : sp.spRecord) {
            if (r.byRecType != REC_EMPTY) {
                const auto b = smart::RecordBytes(smart::ParseExpr(s, r));
                block.insert(block.end(), b.begin(), b.end());
            }
        }
        for (std::size_t k = 0; k < kSlots; ++k) {
            if (sp.pbyDataBuf[k].empty())
                continue;
            // area starts zero-filled, so a socket short of values writes zeros there.
            std::vector<BYTE> area(width[k] * perSocket[k]);
            smart::GetGroupData(std::span<const BYTE>(sp.pbyDataBuf[k]).first(sp.wDataLens[k]), s, width[k],
                                area);
            block.insert(block.end(), area.begin(), area.end());
        }
        AppendExpressions(sp, block);
        AppendSum(block);
        // wCheckSum ends as the last socket's closing sum.
        sp.wCheckSum = quillon::Le16(&block[block.size() - kSumSize]);
        // Zero padding brings each group to its stride, so socket s's group starts at s × stride.
        block.resize((s + 1) * stride, 0);
    }
    smart::ReplaceSpecialData(*m_pInfo, block);
    return true;
}

// Reads a block back into the current operation. It returns 1 on success or when there is nothing
// to read, and 0 with m_strError set on failure. Nothing is stored until the final move, so a
// refused block leaves the operation as it was.
int CSmartProgramming::ParseSpecialData(std::span<const BYTE> block) {
    m_strError.clear();
    if (block.empty())
        return 1; // no block: nothing to read
    if (block.size() < kHeaderSize || block[kRecHead] != kRecHeadMark) {
        Fail("the user-specified-data block has no header");
        return 0;
    }
    const std::size_t count = block[kTypeCnt];
    // A header with no records leaves the current settings untouched.
    if (count == 0)
        return 1;
    if (count > kSlots || block.size() < kHeaderSize + kRecordSize * count) {
        Fail("the user-specified-data block holds more records than fit");
        return 0;
    }
    _SPECIAL_DATA sp;
    sp.byRecHead = block[kRecHead];
    sp.byTypeCnt = block[kTypeCnt];
    for (std::size_t k = 0; k < kSlots; ++k)
        sp.wAddr[k] = quillon::Le16(&block[kAddr + 2 * k]);
    sp.wSPLens = quillon::Le16(&block[kSPLens]);
    std::copy_n(block.begin() + 10, sp.byReserved.size(), sp.byReserved.begin());
    sp.byCheckSum = block[kHeaderSum];
    std::size_t areas = 0;
    for (std::size_t k = 0; k < count; ++k) {
        sp.spRecord[k] = smart::RecordFrom(block.subspan(kHeaderSize + kRecordSize * k).first<16>());
        // A zero address means the entry has no data area, and its length is left as _SPECIAL_DATA
        // starts it.
        if (sp.wAddr[k] == 0)
            continue;
        const _SP_RECORD& r = sp.spRecord[k];
        // The length is the record's count times its width, so 100 values of 16 bits give 200
        // bytes.
        const std::size_t length =
            std::size_t{quillon::Le16(&r.byReserved[kRecCount - kRecParams])} * (r.byDataSize / 8);
        if (length > 0xFFFF || sp.wAddr[k] + length > block.size()) {
            Fail("a data area lies outside the user-specified-data block");
            return 0;
        }
        sp.wDataLens[k] = static_cast<WORD>(length);
        if (length != 0)
            sp.pbyDataBuf[k].assign(block.begin() + sp.wAddr[k],
                                    block.begin() + static_cast<std::ptrdiff_t>(sp.wAddr[k] + length));
        areas += length;
    }
    // Expression texts are taken to follow the records and all data areas back to back, in record
    // order.
    std::size_t at = kHeaderSize + kRecordSize * count + areas;
    for (std::size_t k = 0; k < count; ++k) {
        if (sp.spRecord[k].byRecType != REC_EXPRESSION)
            continue;
        if (at + kExprSize > block.size()) {
            Fail("an expression text lies outside the user-specified-data block");
            return 0;
        }
        std::copy_n(block.begin() + static_cast<std::ptrdiff_t>(at), kExprSize, sp.pbyExp[k].begin());
        at += kExprSize;
    }
    // The editor's other settings (preload names) stay; the block's part is replaced.
    sp.szPreload = m_CurOperation.spSpecialData.szPreload;
    sp.bTransOffset = m_CurOperation.spSpecialData.bTransOffset;
    m_CurOperation.spSpecialData = std::move(sp);
    return 1;
}
