#include "sim/writer/core/Config.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <sstream>

namespace sim {

bool Fault::Trigger() {
    ++seen;
    if (seen < at || Spent())
        return false;
    ++fired;
    return true;
}

namespace {

std::string Lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

template <typename T> bool Set(T& field, std::string_view value, long lo, long hi) {
    auto n = ParseNumber(value);
    if (!n || *n < lo || *n > hi)
        return false;
    field = static_cast<T>(*n);
    return true;
}

// "1.2.3.4": the four bytes of a writer ID.
bool SetId(std::array<BYTE, 4>& id, std::string_view value) {
    std::array<BYTE, 4> out{};
    for (int i = 0; i < 4; ++i) {
        const auto dot = value.find('.');
        const auto part = value.substr(0, dot);
        auto n = ParseNumber(part);
        if (!n || *n < 0 || *n > 255 || (i < 3) == (dot == std::string_view::npos))
            return false;
        out[i] = static_cast<BYTE>(*n);
        value = dot == std::string_view::npos ? std::string_view{} : value.substr(dot + 1);
    }
    id = out;
    return true;
}

template <typename E>
bool SetEnum(E& field, std::string_view value, std::initializer_list<std::pair<const char*, E>> names) {
    for (const auto& [name, e] : names)
        if (value == name) {
            field = e;
            return true;
        }
    return false;
}

} // namespace

std::optional<long> ParseNumber(std::string_view text) {
    text = Trim(text);
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    long v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v, base);
    if (ec != std::errc() || p != text.data() + text.size() || text.empty())
        return std::nullopt;
    return v;
}

KeyValues ParseKeyValues(std::string_view text) {
    KeyValues out;
    std::istringstream in{std::string(text)};
    std::string word;
    while (in >> word) {
        const auto eq = word.find('=');
        if (eq == std::string::npos)
            out.emplace_back(Lower(word), "");
        else
            out.emplace_back(Lower(Trim(std::string_view(word).substr(0, eq))),
                             std::string(Trim(std::string_view(word).substr(eq + 1))));
    }
    return out;
}

void ApplyWriterKeys(WriterConfig& c, const KeyValues& keys, std::vector<std::string>& errors) {
    for (const auto& [key, value] : keys) {
        bool ok = true;
        if (key == "vid")
            ok = Set(c.vid, value, 0, 0xFFFF);
        else if (key == "pid")
            ok = Set(c.pid, value, 0, 0xFFFF);
        else if (key == "id")
            ok = SetId(c.id, value);
        else if (key == "fw")
            ok = Set(c.fw, value, 0, 0xFFFF);
        else if (key == "type")
            ok = Set(c.type, value, 0, 0xFF);
        else if (key == "purpose")
            ok = Set(c.purpose, value, 0, 0xFFFF);
        else if (key == "flashid")
            ok = Set(c.flashId, value, 0, 0xFF);
        else if (key == "minor")
            ok = Set(c.minor, value, 0, 0xFF);
        else if (key == "fwid")
            ok = Set(c.fwId, value, 0, 0xFFFF);
        else if (key == "devtype")
            ok = Set(c.devType, value, 0, 0xFFFF);
        else if (key == "adapter")
            ok = Set(c.adapterWord, value, 0, 0xFFFF);
        else if (key == "busy")
            ok = Set(c.busy, value, 0, 1000000);
        else if (key == "sumbusy")
            ok = Set(c.sumBusy, value, 0, 1000000);
        else if (key == "fwbusy")
            ok = Set(c.fwBusy, value, 0, 1000000);
        else if (key == "erasebusy")
            ok = Set(c.eraseBusy, value, 0, 1000000);
        else if (key == "initpolls")
            ok = Set(c.initPolls, value, 0, 1000000);
        else if (key == "resetabsent")
            ok = Set(c.resetAbsent, value, 0, 1000000);
        else if (key == "step")
            ok = Set(c.step, value, 1, 0xFFFFFF);
        else if (key == "chip")
            ok = Set(c.chipSize, value, 0, 0x1000000);
        else if (key == "voice")
            ok = Set(c.voiceSize, value, 0, 0x1000000);
        else if (key == "bootloader")
            ok = Set(c.bootloader, value, 0, 1);
        else if (key == "restart")
            ok = Set(c.restart, value, 0, 1);
        else
            ok = false;
        if (!ok)
            errors.push_back("bad writer key: " + key + "=" + value);
    }
}

std::optional<Fault> ParseFault(const KeyValues& keys, std::vector<std::string>& errors) {
    Fault f;
    bool haveKind = false;
    const auto before = errors.size();
    for (const auto& [key, value] : keys) {
        bool ok = true;
        if (key == "writer")
            continue;
        if (key == "kind") {
            haveKind = ok = SetEnum(f.kind, value,
                                    {{"usb-fail", FaultKind::UsbFail},
                                     {"busy", FaultKind::Busy},
                                     {"code", FaultKind::Code},
                                     {"wrong-sum", FaultKind::WrongSum},
                                     {"unplug", FaultKind::Unplug},
                                     {"stall", FaultKind::Stall},
                                     {"foreign", FaultKind::Foreign},
                                     {"fw-ack", FaultKind::FwAck},
                                     {"bad-signature", FaultKind::BadSignature},
                                     {"open-null", FaultKind::OpenNull},
                                     {"close-fail", FaultKind::CloseFail}});
        } else if (key == "call") {
            ok = SetEnum(f.call, value,
                         {{"any", Call::Any},
                          {"cmd", Call::Cmd},
                          {"ack", Call::Ack},
                          {"write", Call::Write},
                          {"read", Call::Read},
                          {"feature", Call::Feature},
                          {"open", Call::Open},
                          {"close", Call::Close}});
        } else if (key == "poll") {
            ok = SetEnum(f.poll, value,
                         {{"op", Poll::Op},
                          {"sum", Poll::Sum},
                          {"status", Poll::Status},
                          {"run", Poll::Run},
                          {"fw", Poll::Fw},
                          {"erase", Poll::Erase}});
        } else if (key == "value" || key == "code") {
            ok = Set(f.value, value, 0, 0xFF);
        } else if (key == "at") {
            ok = Set(f.at, value, 1, 1 << 30);
        } else if (key == "count") {
            ok = value == "forever" ? (f.count = 0, true) : Set(f.count, value, 0, 1 << 30);
        } else if (key == "block") {
            ok = Set(f.block, value, 1, 1 << 24);
        } else if (key == "cmd") {
            ok = Set(f.cmd, value, 0, 0xFF);
        } else if (key == "datakind") {
            ok = Set(f.dataKind, value, 0, 0xFF);
        } else if (key == "addr") {
            ok = Set(f.addr, value, 0, 0xFFFFFF);
        } else if (key == "area") {
            ok = Set(f.area, value, 0, 0xFF);
        } else if (key == "replug") {
            ok = Set(f.replug, value, 0, 1 << 30);
        } else {
            ok = false;
        }
        if (!ok)
            errors.push_back("bad fault key: " + key + "=" + value);
    }
    if (!haveKind)
        errors.push_back("a fault needs kind=");
    if (errors.size() != before)
        return std::nullopt;
    return f;
}

std::string HexBytes(std::span<const BYTE> bytes, std::size_t limit) {
    std::string out;
    char buf[4];
    const std::size_t n = limit && bytes.size() > limit ? limit : bytes.size();
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof(buf), i ? " %02X" : "%02X", bytes[i]);
        out += buf;
    }
    if (n < bytes.size())
        out += " ...";
    return out;
}

std::string DescribeFault(const Fault& f) {
    static const char* kinds[] = {"usb-fail", "busy",   "code",          "wrong-sum", "unplug",    "stall",
                                  "foreign",  "fw-ack", "bad-signature", "open-null", "close-fail"};
    static const char* calls[] = {"any", "cmd", "ack", "write", "read", "feature", "open", "close"};
    static const char* polls[] = {"op", "sum", "status", "run", "fw", "erase"};
    std::ostringstream out;
    out << "kind=" << kinds[static_cast<int>(f.kind)] << " call=" << calls[static_cast<int>(f.call)]
        << " poll=" << polls[static_cast<int>(f.poll)] << " value=" << f.value << " at=" << f.at
        << " count=" << f.count << " block=" << f.block << " cmd=" << f.cmd << " datakind=" << f.dataKind
        << " seen=" << f.seen << " fired=" << f.fired;
    return out.str();
}

} // namespace sim
