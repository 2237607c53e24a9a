// Reads arbitrary bytes as an INI file through the profile functions every
// deliverable reads its settings and the decoded driver files with: the section
// names, each section's lines and keys, numbers; then a key is written into the
// file, and the file must read back with that key as written and everything else
// as it read before: the section names in their order and each value read.
#include "fuzz/FuzzTempFile.h"
#include "platform/profile.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kSection = "FuzzSection";
constexpr std::string_view kKey = "FuzzKey";
constexpr std::string_view kValue = "1234";

bool SameNoCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

void Require(bool holds) {
    if (!holds)
        std::abort();
}

struct Value {
    std::string section;
    std::string key;
    std::string value;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static FuzzTempFile file("ini-reader");
    const std::filesystem::path ini = file.Fill(data, size);
    // The same path holds another file each run, perhaps within the same second.
    platform::ForgetProfile(ini);
    std::vector<std::string> names;
    std::vector<Value> values;
    {
        // The reads of one input check the file against the disk once, as a caller
        // reading its settings does; and a few keys of a few sections show every way
        // a line is read, where every key of a long file would ask the same thing
        // again for each.
        const platform::ProfileReadBatch batch;
        names = GetPrivateProfileSectionNames(ini);
        for (std::size_t s = 0; s < names.size() && s < 16; ++s) {
            std::size_t keys = 0;
            for (const std::string& line : GetPrivateProfileSection(names[s], ini)) {
                if (++keys > 16)
                    break;
                std::string key = line.substr(0, line.find('='));
                std::string value = GetPrivateProfileString(names[s], key, "", ini);
                (void)GetPrivateProfileInt(names[s], key, -1, ini);
                values.push_back({names[s], std::move(key), std::move(value)});
            }
        }
    }
    // Written as a temporary file is: the flush to disk a setting's save adds reads
    // nothing of the input.
    if (platform::WriteTempProfileString(kSection, kKey, kValue, ini)) {
        {
            // Read back with no help: the writer itself lets the cache know the file
            // changed.
            const platform::ProfileReadBatch batch;
            Require(GetPrivateProfileString(kSection, kKey, "", ini) == kValue);
            std::vector<std::string> after = GetPrivateProfileSectionNames(ini);
            const bool added =
                std::ranges::none_of(names, [](const std::string& n) { return SameNoCase(n, kSection); });
            if (added) {
                Require(!after.empty() && after.back() == kSection);
                after.pop_back();
            }
            Require(after == names);
            for (const Value& v : values) {
                if (SameNoCase(v.section, kSection) && SameNoCase(v.key, kKey))
                    continue;
                Require(GetPrivateProfileString(v.section, v.key, "", ini) == v.value);
            }
        }
        // Outside a batch a read checks the cached file against the disk, and serves
        // an unchanged one from the cache.
        Require(GetPrivateProfileString(kSection, kKey, "", ini) == kValue);
    } // else a file the writer refuses to change is left as it was
    // The cache lets go of this input's text before the next: an input that ends
    // holding more memory than it began with makes libFuzzer run it twice more
    // and scan the whole heap for a leak.
    platform::ForgetProfile(ini);
    return 0;
}
