/*
 * Turns key=value lists into a writer configuration and into faults, and turns a fault back into
 * text. ApplyWriterKeys and ParseFault walk the list in order, send each key to a range-checked
 * number setter or to a name table, and append one message per refused key instead of stopping, so
 * a caller sees every bad key at once. DescribeFault reads the same name tables, so its kind, call
 * and poll words are names that the parser accepts.
 */
#include "sim/writer/core/Config.h"

#include <sstream>

namespace sim {

namespace {

using common::SetNumber;

// "1.2.3.4": the four bytes of a writer ID.
bool SetId(std::array<BYTE, 4>& id, std::string_view value) {
    // Parts go into a scratch array that is copied to id only after all four pass, so a refused
    // value leaves the previous ID in place.
    std::array<BYTE, 4> out{};
    for (int i = 0; i < 4; ++i) {
        const auto dot = value.find('.');
        const auto part = value.substr(0, dot);
        auto n = common::Number(part);
        // Each part must be a number 0..255, and a dot must follow parts one to three but not part
        // four: "1.2.3" fails at its third part, which has no dot, and "1.2.3.4.5" fails at its
        // fourth, which has one.
        if (!n || *n < 0 || *n > 255 || (i < 3) == (dot == std::string_view::npos))
            return false;
        out[i] = static_cast<BYTE>(*n);
        value = dot == std::string_view::npos ? std::string_view{} : value.substr(dot + 1);
    }
    id = out;
    return true;
}

// Names for kind=, one for each FaultKind.
constexpr common::Named<FaultKind> kKinds[] = {
    {"usb-fail", FaultKind::UsbFail},
    {"busy", FaultKind::Busy},
    {"code", FaultKind::Code},
    {"wrong-sum", FaultKind::WrongSum},
    {"unplug", FaultKind::Unplug},
    {"stall", FaultKind::Stall},
    {"foreign", FaultKind::Foreign},
    {"fw-ack", FaultKind::FwAck},
    {"bad-signature", FaultKind::BadSignature},
    {"open-null", FaultKind::OpenNull},
    {"close-fail", FaultKind::CloseFail},
    {"erase-fail", FaultKind::EraseFail},
    {"readback", FaultKind::ReadBack},
    {"reset-absent", FaultKind::ResetAbsent},
};
constexpr common::Named<Call> kCalls[] = {
    {"any", Call::Any},   {"cmd", Call::Cmd},         {"ack", Call::Ack},   {"write", Call::Write},
    {"read", Call::Read}, {"feature", Call::Feature}, {"open", Call::Open}, {"close", Call::Close},
};
constexpr common::Named<Poll> kPolls[] = {
    {"op", Poll::Op},   {"sum", Poll::Sum}, {"status", Poll::Status},
    {"run", Poll::Run}, {"fw", Poll::Fw},   {"erase", Poll::Erase},
};

} // namespace

// Keys apply one at a time in list order, so accepted keys take effect even when another key is
// refused, and a key given twice is set twice. An unknown key counts as refused.
void ApplyWriterKeys(WriterConfig& c, const common::KeyList& keys, std::vector<std::string>& errors) {
    for (const auto& [key, value] : keys) {
        bool ok = true;
        if (key == "vid")
            ok = SetNumber(c.vid, value, 0, 0xFFFF);
        else if (key == "pid")
            ok = SetNumber(c.pid, value, 0, 0xFFFF);
        else if (key == "id")
            ok = SetId(c.id, value);
        else if (key == "fw")
            ok = SetNumber(c.fw, value, 0, 0xFFFF);
        else if (key == "type")
            ok = SetNumber(c.type, value, 0, 0xFF);
        else if (key == "purpose")
            ok = SetNumber(c.purpose, value, 0, 0xFFFF);
        else if (key == "flashid")
            ok = SetNumber(c.flashId, value, 0, 0xFF);
        else if (key == "minor")
            ok = SetNumber(c.minor, value, 0, 0xFF);
        else if (key == "fwid")
            ok = SetNumber(c.fwId, value, 0, 0xFFFF);
        else if (key == "devtype") {
            // Parsed into a local so that a refused number leaves the optional untouched; only an
            // accepted value sets devType.
            WORD devType = 0;
            ok = SetNumber(devType, value, 0, 0xFFFF);
            if (ok)
                c.devType = devType;
        } else if (key == "adapter")
            ok = SetNumber(c.adapterWord, value, 0, 0xFFFF);
        else if (key == "busy")
            ok = SetNumber(c.busy, value, 0, 1000000);
        else if (key == "sumbusy")
            ok = SetNumber(c.sumBusy, value, 0, 1000000);
        else if (key == "fwbusy")
            ok = SetNumber(c.fwBusy, value, 0, 1000000);
        else if (key == "erasebusy")
            ok = SetNumber(c.eraseBusy, value, 0, 1000000);
        else if (key == "initpolls")
            ok = SetNumber(c.initPolls, value, 0, 1000000);
        else if (key == "resetabsent")
            ok = SetNumber(c.resetAbsent, value, 0, 1000000);
        else if (key == "step")
            ok = SetNumber(c.step, value, 1, 0xFFFFFF);
        else if (key == "chip")
            ok = SetNumber(c.chipSize, value, 0, 0x1000000);
        else if (key == "voice")
            ok = SetNumber(c.voiceSize, value, 0, 0x1000000);
        else if (key == "bootloader")
            ok = SetNumber(c.bootloader, value, 0, 1);
        else if (key == "restart")
            ok = SetNumber(c.restart, value, 0, 1);
        else if (key == "resetpid")
            ok = SetNumber(c.resetPid, value, 0, 0xFFFF);
        else
            ok = false;
        if (!ok)
            errors.push_back("bad writer key: " + key + "=" + value);
    }
}

// Unlike ApplyWriterKeys, nothing reaches the caller unless the whole list is good: any refused
// key or a missing kind gives nullopt.
std::optional<Fault> ParseFault(const common::KeyList& keys, std::vector<std::string>& errors) {
    Fault f;
    bool haveKind = false;
    // Only messages added by this call decide the result; errors already in the list do not.
    const auto before = errors.size();
    for (const auto& [key, value] : keys) {
        bool ok = true;
        if (key == "writer")
            continue;
        if (key == "kind") {
            // haveKind is set only by a known name, so a lone unknown kind= reports both the bad
            // key and the missing kind.
            haveKind = ok = common::SetByName<FaultKind>(f.kind, value, kKinds);
        } else if (key == "call") {
            ok = common::SetByName<Call>(f.call, value, kCalls);
        } else if (key == "poll") {
            ok = common::SetByName<Poll>(f.poll, value, kPolls);
        } else if (key == "value" || key == "code") {
            ok = SetNumber(f.value, value, 0, 0xFF);
        } else if (common::FaultTrigger::IsKey(key)) {
            ok = f.SetKey(key, value);
        } else if (key == "block") {
            // The lower bound is 1, so the default 0 (any block) cannot be given explicitly.
            ok = SetNumber(f.block, value, 1, 1 << 24);
        } else if (key == "cmd") {
            ok = SetNumber(f.cmd, value, 0, 0xFF);
        } else if (key == "datakind") {
            ok = SetNumber(f.dataKind, value, 0, 0xFF);
        } else if (key == "addr") {
            ok = SetNumber(f.addr, value, 0, 0xFFFFFF);
        } else if (key == "area") {
            ok = SetNumber(f.area, value, 0, 0xFF);
        } else if (key == "replug") {
            ok = SetNumber(f.replug, value, 0, 1 << 30);
        } else if (key == "page") {
            ok = SetNumber(f.page, value, 0, 0xFF);
        } else if (key == "absent") {
            // The upper bound is the forever value itself, so absent=1073741824 means forever.
            ok = SetNumber(f.absent, value, 0, Fault::kAbsentForever);
        } else if (key == "delta") {
            ok = SetNumber(f.delta, value, 1, 0xFFFF);
        } else if (key == "status") {
            ok = SetNumber(f.status, value, 0, 0xFF);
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

// One line of key=value words: the match fields, the trigger's at and count, and its seen and
// fired counters; unset filters print as -1.
std::string DescribeFault(const Fault& f) {
    std::ostringstream out;
    out << "kind=" << common::NameOf<FaultKind>(f.kind, kKinds)
        << " call=" << common::NameOf<Call>(f.call, kCalls)
        << " poll=" << common::NameOf<Poll>(f.poll, kPolls) << " value=" << f.value << " at=" << f.at
        << " count=" << f.count << " block=" << f.block << " cmd=" << f.cmd << " datakind=" << f.dataKind
        << " addr=" << f.addr << " page=" << f.page << " absent=" << f.absent << " delta=" << f.delta
        << " status=" << f.status << " seen=" << f.seen << " fired=" << f.fired;
    return out.str();
}

} // namespace sim
