// Reads arbitrary bytes as an auto-command block and as a user-specified-data block,
// as they arrive from the writer, an operation file or an outside host. The ranged
// records go to a stand-in converter of a small IC that reads each record the way
// the real one does (a leading run of one area) within the length it is given.
#include "common/ByteOrder.h"
#include "tessaro/core/BodyInfoTypes.h"
#include "tessaro/settings/SmartProgramming.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

ULONG ParseRecords(BYTE count, BYTE* romType, BYTE* buf, WORD bufLen) {
    if (buf == nullptr || count == 0 || 11u * count > bufLen)
        return 0;
    const BYTE type = buf[0];
    std::vector<BYTE> out(bufLen, 0);
    std::size_t m = 0;
    for (; m < count && buf[11 * m] == type; ++m) {
        const BYTE* r = buf + 11 * m;
        const std::uint32_t start = quillon::Le24(r + 7);
        const std::uint32_t length = quillon::Le24(r + 1);
        if (1 + 6 * (m + 1) > bufLen)
            return 0;
        quillon::PutLe24(&out[1 + 6 * m], start);
        quillon::PutLe24(&out[4 + 6 * m], (start + length - 1) & 0xFFFFFF);
    }
    out[0] = static_cast<BYTE>(m);
    if (romType != nullptr)
        *romType = static_cast<BYTE>(type % 5); // 0 names no area: the parser must refuse it
    std::memcpy(buf, out.data(), bufLen);
    return static_cast<ULONG>(11 * m);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    _stBODYINFO ic{};
    ic.nBodyType = 2;
    ic.nSizeOfCode = 0x1000;
    ic.nSizeOfOpt = 0x20;
    ic.nSizeOfData = 0x100;
    ic.nSizeOfVoice = 0x8000;
    ic.nLockProAddr = size > 0 ? data[0] : 1; // any word address, inside the map or not
    ic.nLockProMask = 1;
    ic.nLockDatAddr = 1;
    ic.nLockDatMask = 2;
    ic.byProgramIdx = size > 1 && (data[1] & 1) ? 19 : 3;
    _GLOBAL_INFO info{};
    SmartHost host;
    host.ParseROMRangedFormat = ParseRecords;
    // Copies of the exact length, so a read past the end is caught.
    const std::vector<BYTE> input(data, data + size);
    {
        CSmartProgramming smart(&info, &ic, host);
        smart.ParseAutoCommand(input);
    }
    {
        CSmartProgramming smart(&info, &ic, host);
        if (smart.ParseSpecialData(input) == 1) {
            smart.m_CurOperation.spSpecialData.byRecHead = 0xC5;
            smart.MakeSpecialData(0); // what was read builds again
        }
    }
    return 0;
}
