/*
 * Writes and reads the option files of an RFID IC. SaveROP builds four records: a header with the
 * application's name, a comment with the IC's name, a comment with the PID-count byte, and the
 * option record that StoreOptToRec lays out. It then writes them through ReplaceFileAtomically.
 * ReadROP reads records until the archive stops giving them. Every record's bytes must sum to 0,
 * and the IC named in the file must be in the map. The option payload goes to LoadOptFromRec,
 * which matches names without case against the IC's open options.
 */
#include "tessaro/settings/RfidOptionFile.h"

#include "common/ByteOrder.h"
#include "platform/archive.h"
#include "platform/atomic_file.h"
#include "platform/nocase.h"
#include "platform/regular_file.h"
#include "tessaro/core/MemRecord.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace rfid {

namespace {

using File = platform::UniqueStream;

// The payload of a whole record whose byte sum is 0. The option record of these
// files is a plain record of type 0x50 whose payload is not the body-option layout,
// so the byte sum is checked here rather than by the body-option field rules.
std::optional<std::span<const BYTE>> WholePayload(const CMemRecord& rec) {
    // Bytes 1 and 2 give a little-endian length that counts the payload and one last byte, which
    // the sum includes but the payload leaves out; e.g. an 8-byte record needs length 5 and gives
    // 4 payload bytes from offset 3.
    const auto raw = rec.Raw();
    if (raw.size() < 4)
        return std::nullopt;
    const DWORD len = quillon::Le16(&raw[1]);
    // A length of 0 is refused because the payload length len - 1 would wrap.
    if (len == 0 || raw.size() != len + 3u)
        return std::nullopt;
    BYTE sum = 0;
    for (const BYTE b : raw)
        sum = static_cast<BYTE>(sum + b);
    if (sum != 0)
        return std::nullopt;
    return raw.subspan(3, len - 1);
}

} // namespace

std::vector<BYTE> StoreOptToRec(const _RFID_IC_INFO& ic) {
    std::vector<BYTE> out;
    // Only options with bOpen are written. Each entry takes 2 + name length + 8 bytes; a
    // 2-character name gives 12.
    for (const auto& opt : ic.mOptMap) {
        if (!opt->bOpen)
            continue;
        const std::size_t at = out.size();
        out.resize(at + 2 + opt->strOptName.size() + 8);
        quillon::PutLe16(&out[at], static_cast<WORD>(opt->strOptName.size()));
        std::copy(opt->strOptName.begin(), opt->strOptName.end(),
                  out.begin() + static_cast<std::ptrdiff_t>(at + 2));
        BYTE* value = &out[at + 2 + opt->strOptName.size()];
        // The 64-bit value is stored as two 32-bit little-endian halves, low half first.
        quillon::PutLe32(value, static_cast<DWORD>(opt->dw64UserValue));
        quillon::PutLe32(value + 4, static_cast<DWORD>(opt->dw64UserValue >> 32));
    }
    return out;
}

int LoadOptFromRec(std::span<const BYTE> payload, const _RFID_IC_INFO& ic,
                   std::vector<std::pair<std::string, std::uint64_t>>& values) {
    // Becomes 1 once any entry names an open option. Entries that name no open option are skipped,
    // so 0 means the record held nothing for this IC.
    int matched = 0;
    while (!payload.empty()) {
        // Every length is checked against what remains: a damaged entry ends the file.
        if (payload.size() < 2)
            return -1;
        const std::size_t nameLen = quillon::Le16(payload.data());
        // The size is known to be at least 2 here, so the subtraction cannot wrap.
        if (payload.size() - 2 < nameLen + 8)
            return -1;
        const std::string name(reinterpret_cast<const char*>(payload.data() + 2), nameLen);
        const BYTE* v = payload.data() + 2 + nameLen;
        const std::uint64_t value = quillon::Le32(v) | (std::uint64_t{quillon::Le32(v + 4)} << 32);
        payload = payload.subspan(2 + nameLen + 8);
        for (const auto& opt : ic.mOptMap) {
            if (!opt->bOpen || !platform::EqualNoCase(opt->strOptName, name))
                continue;
            // A value wider than its field would spill into its neighbours when packed.
            if (opt->ValueBits() < 64 && (value >> opt->ValueBits()) != 0)
                return -1;
            // The configured spelling of the name is kept, not the file's.
            values.emplace_back(opt->strOptName, value);
            matched = 1;
            break;
        }
    }
    return matched;
}

int SaveROP(const std::filesystem::path& path, std::string_view apName, const _RFID_IC_INFO& ic,
            int pidCount) {
    COptheadRecord head;
    CComentRecord icName;
    CComentRecord count;
    CMemRecord options;
    // Stored as a length byte followed by the name; longer names are cut to 255 characters.
    const std::size_t nameLen = std::min<std::size_t>(ic.strBodyName.size(), 255);
    std::vector<BYTE> name(nameLen + 1);
    name[0] = static_cast<BYTE>(nameLen);
    std::memcpy(name.data() + 1, ic.strBodyName.data(), nameLen);
    // Only the low byte is stored, so -1 is written as 0xFF and reads back as 255.
    const BYTE countByte = static_cast<BYTE>(pidCount & 0xFF);
    const std::vector<BYTE> entries = StoreOptToRec(ic);
    const std::string ap(apName.substr(0, 255));
    // If any record cannot be built, or the entries are too long for a 16-bit length, the function
    // returns 0 before the file is touched.
    if (!head.SetRecData(static_cast<WORD>(ap.size()), reinterpret_cast<const BYTE*>(ap.data())) ||
        !icName.SetRecData(kClassIcName, static_cast<WORD>(name.size()), name.data()) ||
        !count.SetRecData(kClassPidCount, 1, &countByte) || entries.size() >= 0xFFFF ||
        !options.SetRecData(REC_BDYOPT, static_cast<WORD>(entries.size()), entries.data()))
        return 0;
    const int rc = platform::ReplaceFileAtomically(path.c_str(), 1, [&](const char* tmp) {
        File f(std::fopen(tmp, "wb"));
        if (!f)
            return 1;
        platform::CArchive ar(f.get(), platform::CArchive::store);
        CMemRecord* records[] = {&head, &icName, &count, &options};
        for (CMemRecord* rec : records)
            if (!rec->Serialize(ar))
                return 1;
        if (!ar.Flush())
            return 1;
        // release hands the stream to fclose, so a failing close is reported rather than lost in
        // the destructor.
        return std::fclose(f.release()) == 0 ? 0 : 1;
    });
    return rc == 0;
}

int ReadROP(const std::filesystem::path& path, const RfidMap& map, const std::string& currentIc,
            RopContent& out) {
    out = {};
    // A file without an IC-name comment is read as the IC shown now.
    out.icName = currentIc;
    File f(platform::OpenRegularStream(path.c_str(), "rb"));
    if (!f)
        return 0;
    platform::CArchive ar(f.get(), platform::CArchive::load);
    int good = 0;
    for (;;) {
        CMemRecord rec;
        // A record that cannot be read ends the loop; ar.Good() then decides whether this was the
        // end or a read error.
        if (!rec.Serialize(ar))
            break;
        const auto payload = WholePayload(rec);
        if (!payload)
            return 0;
        if (rec.GetRecType() == REC_COMENT && payload->size() >= 2) {
            const BYTE cls = (*payload)[1];
            const auto text = payload->subspan(2);
            // The length byte must fit in the text that follows it.
            if (cls == kClassIcName && !text.empty() && text[0] <= text.size() - 1) {
                // A file of an IC that is not configured is not read into the IC shown.
                const std::string name(reinterpret_cast<const char*>(text.data() + 1), text[0]);
                if (!map.count(name))
                    return 0;
                out.icName = name;
            } else if (cls == kClassPidCount && !text.empty()) {
                out.pidCount = text[0];
            }
        } else if (rec.GetRecType() == REC_BDYOPT) {
            // An option record for an IC missing from the map is skipped rather than failing the
            // file.
            const auto it = map.find(out.icName);
            if (it == map.end())
                continue;
            // A later option record replaces an earlier one, and good keeps the last record's
            // result.
            out.values.clear();
            const int r = LoadOptFromRec(*payload, *it->second, out.values);
            if (r < 0)
                return 0;
            good = r;
        }
    }
    return ar.Good() ? good : 0;
}

} // namespace rfid
