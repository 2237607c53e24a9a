// Control requests: how tests, scenarios and the control client shape the bus.
// Each verb is one row of kVerbs: its name, what it takes, and its handler; "help"
// lists the rows.
#include "sim/writer/core/WriterBus.h"

#include <algorithm>
#include <string>

namespace sim {

namespace {

// One control request on its way through its handler. Verbs that name a writer get it
// (writer=N, 1 when not given) resolved before the handler runs.
struct ControlRequest {
    WriterBus& bus;
    std::string verb;
    common::KeyList kv;
    // Set only for verbs whose namesWriter is true. For the others it stays null, so their
    // handlers must not use it.
    VirtualWriter* w = nullptr;
    // The writer number as given (writer=, 1 when absent), set together with w; Remove passes it
    // to the bus.
    int number = 0;
    // Stays false unless the handler returns through Done. A handler that returns an error string
    // directly leaves it false, and Control hands that to its caller as the outcome.
    bool ok = false;

    // Marks success and passes the reply through, so a handler's single return both sets ok and
    // gives the text.
    std::string Done(std::string reply = "ok") {
        ok = true;
        return reply;
    }
};

// Declared ahead because kVerbs names Help while Help itself walks kVerbs.
std::string Help(ControlRequest& r);

std::string State(ControlRequest& r) {
    return r.Done(r.bus.Dump());
}

// last= that is missing or not a number becomes 0, and that value goes to TraceText as it is.
std::string Trace(ControlRequest& r) {
    return r.Done(r.bus.TraceText(
        static_cast<std::size_t>(common::Number(common::Value(r.kv, "last", "0")).value_or(0))));
}

std::string TraceClear(ControlRequest& r) {
    r.bus.ClearTrace();
    return r.Done();
}

// Each violation ends in a newline. With none, the reply is empty but still counts as success.
std::string Violations(ControlRequest& r) {
    std::string out;
    for (const auto& v : r.bus.Violations())
        out += v + "\n";
    return r.Done(out);
}

// Walks numbers 1 to WriterCount and skips any number that Writer resolves to null.
std::string CountersReset(ControlRequest& r) {
    for (int n = 1; n <= r.bus.WriterCount(); ++n)
        if (VirtualWriter* w = r.bus.Writer(n))
            w->ResetCounters();
    return r.Done();
}

std::string Stop(ControlRequest& r) {
    r.bus.RequestStop();
    return r.Done("stopping");
}

// Starts from the bus defaults and overlays the request's keys. On any key error, the first error
// is the reply and no writer is added. An AddWriter result of 0 is taken to mean no room on the
// bus.
std::string Add(ControlRequest& r) {
    WriterConfig config = r.bus.Defaults();
    std::vector<std::string> errors;
    ApplyWriterKeys(config, r.kv, errors);
    if (!errors.empty())
        return errors.front();
    const int n = r.bus.AddWriter(config);
    if (n == 0)
        return "the bus is full";
    return r.Done("writer " + std::to_string(n));
}

std::string Remove(ControlRequest& r) {
    r.bus.RemoveWriter(r.number);
    return r.Done();
}

std::string Unplug(ControlRequest& r) {
    // replug= that is missing or not a number becomes -1. Tick counts down only while the count is
    // above 0, so -1 (or 0) leaves the writer away until a plug request.
    r.w->Unplug(static_cast<int>(common::Number(common::Value(r.kv, "replug", "-1")).value_or(-1)));
    return r.Done();
}

std::string Plug(ControlRequest& r) {
    r.w->Replug();
    return r.Done();
}

// writer= only selects the writer, so it is taken out before the rest goes to Reconfigure.
// Reconfigure changes nothing when a key is bad, and its first error becomes the reply.
std::string Set(ControlRequest& r) {
    std::vector<std::string> errors;
    common::KeyList keys;
    for (const auto& p : r.kv)
        if (p.first != "writer")
            keys.push_back(p);
    if (!r.w->Reconfigure(keys, errors))
        return errors.front();
    return r.Done();
}

std::string ArmFault(ControlRequest& r) {
    std::vector<std::string> errors;
    auto fault = ParseFault(r.kv, errors);
    if (!fault)
        return errors.front();
    r.w->Arm(*fault);
    return r.Done();
}

std::string ClearFaults(ControlRequest& r) {
    r.w->ClearFaults();
    return r.Done();
}

// auto maps to -1, the same value ForceRomFlag's field starts at. Any other value must parse into
// -1..0xFF, so value=300 gives "bad value".
std::string RomFlag(ControlRequest& r) {
    const std::string v = common::Value(r.kv, "value", "auto");
    const auto flag = v == "auto" ? std::optional<long>(-1) : common::Number(v);
    if (!flag || *flag < -1 || *flag > 0xFF)
        return "bad value";
    r.w->ForceRomFlag(static_cast<int>(*flag));
    return r.Done();
}

// kind= must parse into 0..0xFF; anything else, including a missing key that does not parse, gives
// no kind.
std::optional<BYTE> KindOf(const ControlRequest& r) {
    const auto kind = common::Number(common::Value(r.kv, "kind"));
    if (!kind || *kind < 0 || *kind > 0xFF)
        return std::nullopt;
    return static_cast<BYTE>(*kind);
}

// Checks kind, then hex, then sub, so the reply names the first of them that is bad. sub defaults
// to 0.
std::string Load(ControlRequest& r) {
    const auto kind = KindOf(r);
    if (!kind)
        return "bad kind";
    auto data = common::FromHex(common::Value(r.kv, "hex"));
    if (!data)
        return "bad hex";
    const auto part = common::Number(common::Value(r.kv, "sub", "0"));
    if (!part || *part < 0 || *part > 0xFF)
        return "bad sub";
    r.w->Load(*kind, std::move(*data), static_cast<BYTE>(*part));
    return r.Done();
}

// sub and hex are both required, and the reply is no more than 64 bytes; a shorter one is
// accepted.
std::string ControlReply(ControlRequest& r) {
    const auto sub = common::Number(common::Value(r.kv, "sub"));
    auto data = common::FromHex(common::Value(r.kv, "hex"));
    if (!sub || *sub < 0 || *sub > 0xFF || !data || data->size() > 64)
        return "bad sub or hex";
    r.w->SetGetReply(static_cast<BYTE>(*sub), *data);
    return r.Done();
}

// die=master|slave: which chip of the socket (the master when not given).
std::optional<Die> DieOf(const ControlRequest& r) {
    const std::string die = common::Value(r.kv, "die", "master");
    if (die == "master")
        return Die::Master;
    if (die == "slave")
        return Die::Slave;
    return std::nullopt;
}

// value= defaults to 1, and any nonzero or unparsable value locks. Locking leaves the lock words
// as they are, while unlocking zeroes all of them.
std::string Lock(ControlRequest& r) {
    const auto die = DieOf(r);
    if (!die)
        return "bad die: master or slave";
    Chip& chip = r.w->GetChip(*die);
    chip.locked = common::Number(common::Value(r.kv, "value", "1")).value_or(1) != 0;
    if (!chip.locked)
        chip.lockMap.fill(0); // unlocked as an erased chip is: no lock bit left

    return r.Done();
}

std::string Finish(ControlRequest& r) {
    r.w->FinishRun();
    return r.Done();
}

// A window of bytes, `offsetKey` and length= bounded by the bytes there are.
std::string ShowBytes(ControlRequest& r, const std::vector<BYTE>& bytes, const std::string& offsetKey) {
    const auto offset = common::Number(common::Value(r.kv, offsetKey, "0"));
    const auto length = common::Number(common::Value(r.kv, "length", std::to_string(bytes.size())));
    if (!offset || !length || *offset < 0 || *length < 0 || static_cast<std::size_t>(*offset) > bytes.size())
        return "bad range";
    const auto from = static_cast<std::size_t>(*offset);
    const auto count = std::min(static_cast<std::size_t>(*length), bytes.size() - from);
    return r.Done(common::ToHex(std::span<const BYTE>(bytes.data() + from, count)));
}

// A store larger than one reply is read in windows (offset=, length=).
std::string Store(ControlRequest& r) {
    const auto kind = KindOf(r);
    if (!kind)
        return "bad kind";
    auto& stores = r.w->Stores();
    auto it = stores.find(*kind);
    if (it == stores.end())
        return "not stored";
    return ShowBytes(r, it->second, "offset");
}

// With hex=, the bytes go into the area at offset= (what programming left in a chip,
// such as a locked chip's checksum record); the area grows as needed, blank beyond.
std::string ChipBytes(ControlRequest& r) {
    const auto die = DieOf(r);
    if (!die)
        return "bad die: master or slave";
    Chip& chip = r.w->GetChip(*die);
    auto& areas = chip.areas;
    const auto area = common::Number(common::Value(r.kv, "area", "0"));
    const std::string hex = common::Value(r.kv, "hex");
    // A request with hex= writes bytes into the area, and a request without it shows the area.
    if (!hex.empty()) {
        const auto data = common::FromHex(hex);
        const auto offset = common::Number(common::Value(r.kv, "offset", "0"));
        // area is limited to a byte, and offset to 0xFFFFFF, which bounds how far a write can grow
        // an area.
        if (!area || *area < 0 || *area > 0xFF || !data || !offset || *offset < 0 || *offset > 0xFFFFFF)
            return "bad area, offset or hex";
        // The lock map is a fixed array that cannot grow, so the whole write must fit inside it.
        if (*area == writer::kAreaLockMap) {
            auto& map = chip.lockMap;
            if (static_cast<std::size_t>(*offset) + data->size() > map.size())
                return "the lock map has 64 bytes";
            std::copy(data->begin(), data->end(), map.begin() + static_cast<long>(*offset));
            return r.Done();
        }
        // operator[] creates the area if the chip has none with that number.
        auto& img = areas[static_cast<BYTE>(*area)];
        const auto from = static_cast<std::size_t>(*offset);
        // The gap is filled with the area's blank byte. For example, a 16-byte area written at
        // offset=20 with 4 bytes grows to 24, and bytes 16..19 take BlankOf(area).
        if (img.size() < from + data->size())
            img.resize(from + data->size(), chip.BlankOf(static_cast<BYTE>(*area)));
        std::copy(data->begin(), data->end(), img.begin() + static_cast<long>(from));
        return r.Done();
    }
    // The lock map is the lock words the chip keeps, not an area of the chip.
    if (area && *area == writer::kAreaLockMap) {
        const auto& map = chip.lockMap;
        // The fixed lock array is copied into a vector, because ShowBytes takes a vector.
        return ShowBytes(r, std::vector<BYTE>(map.begin(), map.end()), "offset");
    }
    // An unparsable area=, or a number the chip has no area for, replies "no such area".
    auto it = area ? areas.find(static_cast<BYTE>(*area)) : areas.end();
    if (it == areas.end())
        return "no such area";
    return ShowBytes(r, it->second, "offset");
}

std::string FlashBytes(ControlRequest& r) {
    // Firmware flash is windowed with addr= in place of offset=.
    return ShowBytes(r, r.w->Flash(), "addr");
}

struct Verb {
    std::string_view name;
    std::string_view help;
    bool namesWriter; // takes writer=N (1 when not given), which must exist
    // Returns the reply text; success is signalled only through the request's ok.
    std::string (*handler)(ControlRequest&);
};

// Help prints the rows in this order, and Control picks the first row whose name matches exactly.
constexpr Verb kVerbs[] = {
    {"help", "the verbs and what they take", false, Help},
    {"state", "every writer's identity, stores, chip and counters", false, State},
    {"trace", "[last=N]  the frames seen, the last N only", false, Trace},
    {"trace-clear", "forget the frames seen", false, TraceClear},
    {"violations", "the protocol violations of every writer", false, Violations},
    {"counters-reset", "every writer's counters back to 0", false, CountersReset},
    {"stop", "end the simulator", false, Stop},
    {"add", "<writer keys>  a writer joins the bus", false, Add},
    {"remove", "writer=N  the writer leaves the bus for good", true, Remove},
    {"unplug", "writer=N [replug=F]  the writer leaves, back after F frames if given", true, Unplug},
    {"plug", "writer=N  the writer comes back", true, Plug},
    {"set", "writer=N <writer keys>  change identity or behaviour", true, Set},
    {"fault", "writer=N kind=... ...  arm a fault", true, ArmFault},
    {"clear", "writer=N  drop the armed faults", true, ClearFaults},
    {"finish", "writer=N  the chip command it runs ends, as time would end it with no host polling", true,
     Finish},
    {"romflag", "writer=N value=X|auto  force the ROM flag or derive it from the stores", true, RomFlag},
    {"load", "writer=N kind=K [sub=S] hex=...  put data into a store as a download would", true, Load},
    {"store", "writer=N kind=K [offset= length=]  show a store", true, Store},
    {"reply", "writer=N sub=S hex=...  the 64-byte reply of get sub-command S", true, ControlReply},
    {"chip",
     "writer=N area=A [die=master|slave] [offset= length=]  show chip bytes; [offset=] hex=...  put them",
     true, ChipBytes},
    {"flash", "writer=N addr=A length=L  show firmware flash", true, FlashBytes},
    {"lock", "writer=N value=0|1 [die=master|slave]  lock or unlock a chip (0 also clears its lock words)",
     true, Lock},
};

std::string Help(ControlRequest& r) {
    std::string out;
    for (const Verb& v : kVerbs)
        out += std::string(v.name) + "  " + std::string(v.help) + "\n";
    return r.Done(out);
}

} // namespace

std::string WriterBus::Control(std::string_view line, bool& ok) {
    // Cleared first, so every early error return below reports failure.
    ok = false;
    // The first key of the line is the verb; any value written with it is dropped along with that
    // pair.
    auto kv = common::SplitKeys(line);
    if (kv.empty())
        return "empty request";
    ControlRequest r{*this, kv.front().first};
    kv.erase(kv.begin());
    r.kv = std::move(kv);

    const auto verb =
        std::find_if(std::begin(kVerbs), std::end(kVerbs), [&](const Verb& v) { return v.name == r.verb; });
    if (verb == std::end(kVerbs))
        return "unknown request: " + r.verb;
    if (verb->namesWriter) {
        // writer= defaults to 1. A value that does not parse, or a number with no writer, ends the
        // request before its handler runs.
        const auto number = common::Number(common::Value(r.kv, "writer", "1"));
        r.w = number ? Writer(static_cast<int>(*number)) : nullptr;
        if (!r.w)
            return "no such writer";
        r.number = static_cast<int>(*number);
    }
    std::string reply = verb->handler(r);
    // The caller's ok is whatever the handler left in r.ok.
    ok = r.ok;
    return reply;
}

} // namespace sim
