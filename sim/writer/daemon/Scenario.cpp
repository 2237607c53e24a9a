#include "sim/writer/daemon/Scenario.h"

#include "platform/profile.h"

#include <algorithm>
#include <cctype>

namespace sim {

namespace {

std::string Lower(std::string s) {
    for (auto& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

KeyValues SectionKeys(const std::string& section, const std::filesystem::path& file) {
    std::string joined;
    for (const auto& line : GetPrivateProfileSection(section, file))
        joined += line + " ";
    return ParseKeyValues(joined);
}

} // namespace

bool LoadScenario(const std::filesystem::path& file, WriterBus& bus, BusPacing& pacing,
                  std::vector<std::string>& errors) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        errors.push_back("cannot read scenario " + file.string());
        return false;
    }
    const auto sections = GetPrivateProfileSectionNames(file);
    for (const auto& section : sections) {
        const std::string name = Lower(section);
        auto keys = SectionKeys(section, file);
        if (name == "bus") {
            for (const auto& [k, v] : keys) {
                const auto n = ParseNumber(v);
                if (k == "pace" && n)
                    pacing.reportPerMs = *n != 0;
                else if (k == "delay" && n && *n >= 0 && *n <= 10000)
                    pacing.frameDelayMs = static_cast<int>(*n);
                else
                    errors.push_back("[" + section + "] bad key " + k + "=" + v);
            }
        } else if (name.rfind("writer", 0) == 0) {
            long copies = 1;
            auto it =
                std::find_if(keys.begin(), keys.end(), [](const auto& kv) { return kv.first == "count"; });
            if (it != keys.end()) {
                auto n = ParseNumber(it->second);
                if (!n || *n < 1 || *n > WriterBus::kMaxWriters) {
                    errors.push_back("[" + section + "] bad count " + it->second);
                    continue;
                }
                copies = *n;
                keys.erase(it);
            }
            WriterConfig config;
            const auto before = errors.size();
            ApplyWriterKeys(config, keys, errors);
            for (auto i = before; i < errors.size(); ++i)
                errors[i] = "[" + section + "] " + errors[i];
            for (long c = 0; c < copies; ++c) {
                WriterConfig copy = config;
                copy.id[3] = static_cast<BYTE>(copy.id[3] + c);
                if (!bus.AddWriter(copy))
                    errors.push_back("[" + section + "] the bus is full");
            }
        } else if (name.rfind("fault", 0) == 0) {
            std::string line = "fault";
            for (const auto& [k, v] : keys)
                line += " " + k + "=" + v;
            bool ok = false;
            const std::string reply = bus.Control(line, ok);
            if (!ok)
                errors.push_back("[" + section + "] " + reply);
        } else {
            errors.push_back("unknown section [" + section + "]");
        }
    }
    return errors.empty();
}

} // namespace sim
