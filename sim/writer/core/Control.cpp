// Control requests: how tests, scenarios and the control client shape the bus.
//   add <writer keys>             a writer joins the bus (keys of WriterConfig)
//   remove|unplug|plug writer=N   [replug=F frames for unplug]
//   set writer=N <writer keys>    change identity or behaviour (busy=, step=, id=, ...)
//   fault writer=N kind=... ...   arm a fault;  clear writer=N  drops them
//   romflag writer=N value=X|auto force or derive the ROM flag
//   load writer=N kind=K hex=..   put data into a store as a download would;  store writer=N kind=K  shows it
//   reply writer=N sub=S hex=..   the 64-byte reply of get sub-command S
//   chip writer=N area=A [offset= length=]  shows chip bytes;  lock writer=N value=0|1
//   flash writer=N addr=A length=L  shows firmware flash
//   state | trace [last=N] | violations | counters-reset | trace-clear | stop
#include "sim/writer/core/WriterBus.h"

#include <algorithm>
#include <sstream>

namespace sim {

namespace {

std::string Get(const KeyValues& kv, const std::string& key, const std::string& def = "") {
    for (const auto& [k, v] : kv)
        if (k == key)
            return v;
    return def;
}

std::optional<std::vector<BYTE>> ParseHex(const std::string& text) {
    std::vector<BYTE> out;
    std::string digits;
    for (char c : text)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits += c;
        else if (c != ':' && c != '-' && c != ',')
            return std::nullopt;
    if (digits.size() % 2)
        return std::nullopt;
    for (std::size_t i = 0; i < digits.size(); i += 2)
        out.push_back(static_cast<BYTE>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return out;
}

} // namespace

std::string WriterBus::Control(std::string_view line, bool& ok) {
    ok = false;
    auto kv = ParseKeyValues(line);
    if (kv.empty())
        return "empty request";
    const std::string verb = kv.front().first;
    kv.erase(kv.begin());

    if (verb == "state") {
        ok = true;
        return Dump();
    }
    if (verb == "trace") {
        ok = true;
        return TraceText(static_cast<std::size_t>(ParseNumber(Get(kv, "last", "0")).value_or(0)));
    }
    if (verb == "trace-clear") {
        ClearTrace();
        ok = true;
        return "ok";
    }
    if (verb == "violations") {
        ok = true;
        std::string out;
        for (const auto& v : Violations())
            out += v + "\n";
        return out;
    }
    if (verb == "counters-reset") {
        for (auto& w : m_writers)
            if (w)
                w->ResetCounters();
        ok = true;
        return "ok";
    }
    if (verb == "stop") {
        m_stop = true;
        ok = true;
        return "stopping";
    }
    if (verb == "add") {
        WriterConfig config;
        std::vector<std::string> errors;
        ApplyWriterKeys(config, kv, errors);
        if (!errors.empty())
            return errors.front();
        const int n = AddWriter(config);
        ok = n != 0;
        return ok ? "writer " + std::to_string(n) : "the bus is full";
    }

    const auto number = ParseNumber(Get(kv, "writer", "1"));
    VirtualWriter* w = number ? Writer(static_cast<int>(*number)) : nullptr;
    if (!w)
        return "no such writer";
    const int n = static_cast<int>(*number);

    if (verb == "remove") {
        RemoveWriter(n);
        ok = true;
        return "ok";
    }
    if (verb == "unplug") {
        w->Unplug(static_cast<int>(ParseNumber(Get(kv, "replug", "-1")).value_or(-1)));
        ok = true;
        return "ok";
    }
    if (verb == "plug") {
        w->Replug();
        ok = true;
        return "ok";
    }
    if (verb == "set") {
        std::vector<std::string> errors;
        KeyValues keys;
        for (const auto& p : kv)
            if (p.first != "writer")
                keys.push_back(p);
        if (!w->Reconfigure(keys, errors))
            return errors.front();
        ok = true;
        return "ok";
    }
    if (verb == "fault") {
        std::vector<std::string> errors;
        auto fault = ParseFault(kv, errors);
        if (!fault)
            return errors.front();
        w->Arm(*fault);
        ok = true;
        return "ok";
    }
    if (verb == "clear") {
        w->ClearFaults();
        ok = true;
        return "ok";
    }
    if (verb == "romflag") {
        const std::string v = Get(kv, "value", "auto");
        const auto flag = v == "auto" ? std::optional<long>(-1) : ParseNumber(v);
        if (!flag || *flag < -1 || *flag > 0xFF)
            return "bad value";
        w->ForceRomFlag(static_cast<int>(*flag));
        ok = true;
        return "ok";
    }
    if (verb == "load" || verb == "store") {
        const auto kind = ParseNumber(Get(kv, "kind"));
        if (!kind || *kind < 0 || *kind > 0xFF)
            return "bad kind";
        auto& stores = w->Stores();
        if (verb == "load") {
            auto data = ParseHex(Get(kv, "hex"));
            if (!data)
                return "bad hex";
            w->Load(static_cast<BYTE>(*kind), std::move(*data));
            ok = true;
            return "ok";
        }
        auto it = stores.find(static_cast<BYTE>(*kind));
        if (it == stores.end())
            return "not stored";
        ok = true;
        return HexBytes(it->second);
    }
    if (verb == "reply") {
        const auto sub = ParseNumber(Get(kv, "sub"));
        auto data = ParseHex(Get(kv, "hex"));
        if (!sub || *sub < 0 || *sub > 0xFF || !data || data->size() > 64)
            return "bad sub or hex";
        w->SetGetReply(static_cast<BYTE>(*sub), *data);
        ok = true;
        return "ok";
    }
    if (verb == "lock") {
        w->GetChip().locked = ParseNumber(Get(kv, "value", "1")).value_or(1) != 0;
        ok = true;
        return "ok";
    }
    if (verb == "chip" || verb == "flash") {
        const std::vector<BYTE>* bytes = nullptr;
        if (verb == "chip") {
            const auto area = ParseNumber(Get(kv, "area", "0"));
            auto it = area ? w->GetChip().areas.find(static_cast<BYTE>(*area)) : w->GetChip().areas.end();
            if (it == w->GetChip().areas.end())
                return "no such area";
            bytes = &it->second;
        } else {
            bytes = &w->Flash();
        }
        const auto offset = ParseNumber(Get(kv, verb == "chip" ? "offset" : "addr", "0"));
        const auto length = ParseNumber(Get(kv, "length", std::to_string(bytes->size())));
        if (!offset || !length || *offset < 0 || *length < 0 ||
            static_cast<std::size_t>(*offset) > bytes->size())
            return "bad range";
        const auto from = static_cast<std::size_t>(*offset);
        const auto count = std::min(static_cast<std::size_t>(*length), bytes->size() - from);
        ok = true;
        return HexBytes(std::span<const BYTE>(bytes->data() + from, count));
    }
    return "unknown request: " + verb;
}

} // namespace sim
