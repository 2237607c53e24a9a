/*
 * Builds, saves and reads P-Timer option files as a run of checksummed records: a header with the
 * application name, a comment record of class kIcNameClass with a count-prefixed chip name, and an
 * option record with the option bytes. BuildOpnFile fills the three records and joins their raw
 * bytes. ReadOpnFile walks the records through an archive and needs a matching, accepted chip name
 * before it takes an option record.
 */
#include "tessaro/settings/OpnFile.h"

#include "platform/archive.h"
#include "platform/atomic_file.h"
#include "platform/regular_file.h"
#include "tessaro/core/MemRecord.h"
#include "tessaro/settings/PTimerOptionTable.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

namespace ptimer {
namespace {

// Header names are cut to this many characters (255) before the header record is filled.
constexpr std::size_t kMaxApName = 0xFF;

void Append(std::vector<BYTE>& out, const CMemRecord& record) {
    out.insert(out.end(), record.Raw().begin(), record.Raw().end());
}

// The pointer views the text's own characters, so it is valid only while that text lives.
const BYTE* Bytes(std::string_view text) {
    return reinterpret_cast<const BYTE*>(text.data());
}

} // namespace

std::vector<BYTE> BuildOpnFile(std::string_view apName, std::span<const BYTE> options) {
    apName = apName.substr(0, std::min(apName.size(), kMaxApName));
    // The name record's text is a count byte and the name.
    const std::string icName = static_cast<char>(sizeof(kPTimerIcName) - 1) + std::string(kPTimerIcName);
    COptheadRecord head;
    CComentRecord name;
    CBdyoptRecord body;
    // The length check comes first because the cast to WORD would wrap a longer span; any refusal
    // yields an empty vector, which SaveOpnFile treats as failure.
    if (options.size() > 0xFFFF || !head.SetRecData(static_cast<WORD>(apName.size()), Bytes(apName)) ||
        !name.SetRecData(kIcNameClass, static_cast<WORD>(icName.size()), Bytes(icName)) ||
        !body.SetRecData(static_cast<WORD>(options.size()), options.data()))
        return {};
    // The name record must come before the option record, since ReadOpnFile refuses an option
    // record seen before an accepted name.
    std::vector<BYTE> out;
    Append(out, head);
    Append(out, name);
    Append(out, body);
    return out;
}

bool SaveOpnFile(const std::filesystem::path& path, std::string_view apName, std::span<const BYTE> options) {
    const std::vector<BYTE> bytes = BuildOpnFile(apName, options);
    if (bytes.empty())
        return false;
    return platform::ReplaceFileAtomically(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

OpnContents ReadOpnFile(const std::filesystem::path& path, DWORD optionLen,
                        const std::function<bool(std::string_view icName)>& acceptIc) {
    platform::UniqueStream file(platform::OpenRegularStream(path.c_str(), "rb"));
    if (!file)
        return {.status = OpnStatus::Unreadable, .options = {}};
    platform::CArchive ar(file.get(), platform::CArchive::load);
    bool haveIc = false;
    CMemRecord record;
    while (record.Serialize(ar)) {
        // A checksum failure stops reading, and the result is Invalid.
        if (!record.CheckSumCheck())
            break;
        if (record.GetRecType() == REC_COMENT) {
            CComentRecord name;
            name.Copy(record);
            if (name.GetClass() != kIcNameClass)
                continue;
            const BYTE* raw = name.GetBuf();
            const DWORD n = name.GetLen();
            // The first byte counts the name's characters and must fit in the n - 1 bytes after
            // it: with n = 5 a count of 4 passes and 5 stops. n == 0 is tested first so raw[0] is
            // not read and n - 1 cannot wrap.
            if (n == 0 || raw[0] > n - 1)
                break;
            const std::string_view text(reinterpret_cast<const char*>(raw + 1), raw[0]);
            // A wrong chip name ends with Invalid, not IcRefused.
            if (text != kPTimerIcName)
                break;
            if (acceptIc && !acceptIc(text))
                return {.status = OpnStatus::IcRefused, .options = {}};
            haveIc = true;
        } else if (record.GetRecType() == REC_BDYOPT) {
            CBdyoptRecord body;
            body.Copy(record);
            // An option record before an accepted name, or of another length, stops reading with
            // Invalid.
            if (!haveIc || body.GetLen() != optionLen)
                break;
            const BYTE* data = body.GetBuf();
            // Records after the first accepted option record are not read.
            return {.status = OpnStatus::Ok, .options = std::vector<BYTE>(data, data + optionLen)};
        }
    }
    return {.status = OpnStatus::Invalid, .options = {}};
}

} // namespace ptimer
