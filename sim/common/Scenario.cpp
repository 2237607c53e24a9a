/*
 * Reads an INI scenario: each section's lines become one key list, [Bus] sets the pacing itself,
 * and any other section goes to the first rule whose prefix begins its lower-cased name. Reasons
 * are gathered under the section's name and reading goes on past them. RequestRule turns a section
 * into a control request for the bus.
 */
#include "sim/common/Scenario.h"

#include "platform/profile.h"

#include <cctype>

namespace sim::common {

namespace {

std::string Lower(std::string s) {
    for (auto& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

KeyList SectionKeys(const std::string& section, const std::filesystem::path& file) {
    std::string joined;
    // Joining the lines with spaces lets keys stand one per line or several on a line.
    for (const auto& line : GetPrivateProfileSection(section, file))
        joined += line + " ";
    return SplitKeys(joined);
}

void ApplyBus(const KeyList& keys, BusPacing& pacing, std::vector<std::string>& errors) {
    for (const auto& [k, v] : keys) {
        const auto n = Number(v);
        // Any nonzero number turns the pace on; delay must lie in 0..10000 ms.
        if (k == "pace" && n)
            pacing.reportPerMs = *n != 0;
        else if (k == "delay" && n && *n >= 0 && *n <= 10000)
            pacing.frameDelayMs = static_cast<int>(*n);
        else
            errors.push_back("bad key " + k + "=" + v);
    }
}

} // namespace

std::string RequestLine(std::string_view verb, const KeyList& keys) {
    std::string line(verb);
    for (const auto& [k, v] : keys)
        line += " " + k + (v.empty() ? "" : "=" + v);
    return line;
}

SectionRule RequestRule(std::string prefix, std::string verb, ControlFn control) {
    return {std::move(prefix),
            [verb = std::move(verb), control = std::move(control)](const std::string&, const KeyList& keys,
                                                                   std::vector<std::string>& errors) {
                bool ok = false;
                const std::string reply = control(RequestLine(verb, keys), ok);
                if (!ok)
                    errors.push_back(reply);
            }};
}

bool ReadScenario(const std::filesystem::path& file, const std::vector<SectionRule>& rules, BusPacing& pacing,
                  std::vector<std::string>& errors) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        errors.push_back("cannot read scenario " + file.string());
        return false;
    }
    // Success counts only reasons added by this call, so earlier entries in `errors` do not fail
    // it.
    const auto before = errors.size();
    for (const auto& section : GetPrivateProfileSectionNames(file)) {
        const std::string name = Lower(section);
        const auto keys = SectionKeys(section, file);
        std::vector<std::string> found;
        if (name == "bus") {
            ApplyBus(keys, pacing, found);
        } else {
            const SectionRule* rule = nullptr;
            // The first matching rule in vector order wins, so a shorter prefix listed earlier
            // takes sections meant for a longer one.
            for (const auto& r : rules)
                if (name.rfind(r.prefix, 0) == 0) {
                    rule = &r;
                    break;
                }
            if (!rule) {
                errors.push_back("unknown section [" + section + "]");
                continue;
            }
            rule->apply(section, keys, found);
        }
        for (const auto& e : found)
            errors.push_back("[" + section + "] " + e);
    }
    return errors.size() == before;
}

} // namespace sim::common
