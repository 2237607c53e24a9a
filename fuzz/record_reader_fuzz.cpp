// Reads arbitrary bytes as a programming file of records and uses every record
// the way the file reader does: typed views, chip information, area copies.
#include "tessaro/core/MemBuffer.h"
#include "tessaro/core/MemRecord.h"

#include <cstdint>
#include <cstdio>

namespace {

// Touches every byte a view hands out, so a view past the record is caught.
unsigned Touch(CMemRecord& r) {
    unsigned sum = 0;
    const BYTE* p = r.GetBuf();
    const DWORD n = r.GetLen();
    // A null buffer gives zero whatever length the record reports.
    if (p)
        for (DWORD i = 0; i < n; ++i)
            sum += p[i];
    return sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The archive reads from a real stream. If no temporary file can be made, the input is skipped
    // unread.
    std::FILE* f = std::tmpfile();
    if (!f)
        return 0;
    // An empty input writes nothing, so the archive meets end of file at once.
    if (size)
        std::fwrite(data, 1, size, f);
    std::rewind(f);

    CMemBuffer image;
    image.AllocCode(256, 0);
    image.AllocVoice(64, 0xFF);
    // Volatile writes cannot be dropped, so every sum, and the reads behind it, stays in the run.
    volatile unsigned sink = 0;
    {
        platform::CArchive ar(f, platform::CArchive::load);
        // The guard ends a stream that keeps serializing records after 10000 of them.
        for (int guard = 0; guard < 10000; ++guard) {
            CMemRecord rec;
            if (!rec.Serialize(ar))
                break;
            // The checksum is taken before the record is changed. Only records that pass it and
            // are of type REC_BIN are written into the image.
            const bool good = rec.CheckSumCheck();
            sink = sink + Touch(rec);
            CBinRecord bin;
            // Every typed record copies the same raw record, so each view is tried on records of
            // any type.
            bin.Copy(rec);
            sink = sink + Touch(bin) + bin.GetAddr();
            if (good && rec.GetRecType() == REC_BIN) {
                image.AddRecordCode(bin.GetAddr(), bin.GetBuf(), bin.GetLen());
                image.AddRecordVoice(bin.GetAddr(), bin.GetBuf(), bin.GetLen());
            }
            CComentRecord comment;
            comment.Copy(rec);
            sink = sink + Touch(comment) + comment.GetClass();
            COptheadRecord opt;
            opt.Copy(rec);
            sink = sink + Touch(opt);
            CBdyoptRecord body;
            body.Copy(rec);
            sink = sink + Touch(body);
            CHeadRecord head;
            head.Copy(rec);
            std::vector<BYTE> info;
            if (head.GetChipInfo(info)) {
                CHeadRecord rebuilt;
                // Chip information is rebuilt into a new header, and a chip entry is changed in
                // place, only when it could be taken from the record.
                rebuilt.MakeHeadRecord(info.data(), static_cast<DWORD>(info.size()), head.m_wPID, head.m_wOID,
                                       0x8000, 16, 0x8000);
                CHeadRecord::ModifyChipInChipInfo(info.data(), static_cast<DWORD>(info.size()), 1, 2);
                sink = sink + Touch(rebuilt);
            }
            // Halving the length and touching again checks that the buffer view follows a
            // shortened record.
            rec.SetLen(rec.GetLen() / 2);
            sink = sink + Touch(rec);
        }
    }
    std::fclose(f);
    return 0;
}
