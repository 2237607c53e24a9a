/*
 * Routes each decoded transport request to a simulated adapter and answers the text control
 * requests. Handle numbers and traces every non-control request around Dispatch. Dispatch serves
 * enumeration, open, close and status against the handle table itself. For other calls it resolves
 * a live handle, asks the adapter whether an armed fault fires for this call and command, and then
 * calls the adapter's command, feature, report, control or bulk entry point. Each handle stores
 * the adapter's epoch at open. Opens counts a handle only while the adapter is plugged and that
 * epoch is still current, so a mode switch or unplug makes older handles stop counting.
 */
#include "sim/fennick/core/FennickBus.h"

#include "sim/common/BusVerbs.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace sim {

using pindle::frame::Op;
using pindle::frame::Reply;
using pindle::frame::Request;

namespace {

// Maps a frame op to the call category a fault can name. Both feature directions share Feature,
// and ops with no category match only faults armed for any call.
AdapterCall CallOf(Op op) {
    switch (op) {
    case Op::Open:
        return AdapterCall::Open;
    case Op::Close:
        return AdapterCall::Close;
    case Op::Cmd:
        return AdapterCall::Cmd;
    case Op::Ack:
        return AdapterCall::Ack;
    case Op::Write:
        return AdapterCall::Write;
    case Op::Read:
        return AdapterCall::Read;
    case Op::SetFeature:
    case Op::GetFeature:
        return AdapterCall::Feature;
    case Op::ReportSlice:
        return AdapterCall::Report;
    case Op::UsbControl:
        return AdapterCall::Control;
    case Op::UsbBulk:
        return AdapterCall::Bulk;
    default:
        return AdapterCall::Any;
    }
}

} // namespace

// Returns the new adapter's 1-based number, its position in m_adapters, or 0 once kMaxAdapters are
// present.
int FennickBus::AddAdapter(const AdapterConfig& config) {
    if (static_cast<int>(m_adapters.size()) >= kMaxAdapters)
        return 0;
    m_adapters.push_back(std::make_unique<FennickAdapter>(config));
    return static_cast<int>(m_adapters.size());
}

// Numbers are 1-based; 0, negatives and numbers past the end give null.
FennickAdapter* FennickBus::Adapter(int number) {
    if (number < 1 || number > static_cast<int>(m_adapters.size()))
        return nullptr;
    return m_adapters[static_cast<std::size_t>(number) - 1].get();
}

// A handle counts only if it names this adapter, the adapter is plugged and the handle's epoch
// matches the adapter's current one.
int FennickBus::Opens(int number) const {
    if (number < 1 || number > static_cast<int>(m_adapters.size()))
        return 0;
    const auto& a = *m_adapters[static_cast<std::size_t>(number) - 1];
    const auto& entries = m_handles.Entries();
    return static_cast<int>(std::count_if(entries.begin(), entries.end(), [&](const auto& h) {
        return h.second.device == number && a.Plugged() && h.second.epoch == a.Epoch();
    }));
}

// Lets the handle table resolve the handle, with Adapter as the lookup from device number to
// adapter; `adapter` receives the number it found.
FennickAdapter* FennickBus::Live(DWORD handle, int& adapter) {
    return m_handles.Live(handle, adapter, [this](int n) { return Adapter(n); });
}

// Control requests skip the sequence counter and the trace, so reading the trace does not add
// entries to it.
std::optional<Reply> FennickBus::Handle(const Request& request, ConnectionId connection) {
    int adapter = 0;
    if (request.op == Op::Control)
        return Dispatch(request, connection, adapter);
    ++m_seq;
    auto reply = Dispatch(request, connection, adapter);
    AdapterTraceEntry e;
    e.Take(m_seq, request);
    e.adapter = adapter;
    // An unanswered request is kept as answered = false, which TraceText prints as SILENT.
    e.answered = reply.has_value();
    if (reply) {
        e.in = reply->payload;
        e.ok = reply->ok;
    }
    m_trace.Push(std::move(e));
    return reply;
}

std::optional<Reply> FennickBus::Dispatch(const Request& r, ConnectionId connection, int& adapter) {
    Reply reply;
    switch (r.op) {
    case Op::Enum:
        for (std::size_t i = 0; i < m_adapters.size(); ++i) {
            const auto& a = *m_adapters[i];
            // The flags pick which face is asked about, USB or HID. An adapter without that face
            // is not listed even when its ids match.
            const bool face = r.flags == pindle::frame::kFaceUsb ? a.Config().usbFace : a.Config().hidFace;
            if (a.Plugged() && face && a.Vid() == r.a && a.Pid() == r.b)
                pindle::frame::PutU32(reply.payload, static_cast<DWORD>(i + 1));
        }
        reply.ok = true;
        return reply;
    case Op::Open: {
        adapter = static_cast<int>(r.a);
        FennickAdapter* a = Adapter(adapter);
        // An unknown or unplugged adapter gets the untouched reply, whose ok was never set here.
        if (!a || !a->Plugged())
            return reply;
        if (auto fire = a->FireFault(AdapterCall::Open); fire != FennickAdapter::Fire::None)
            return fire == FennickAdapter::Fire::Silent ? std::nullopt : std::optional<Reply>(reply);
        // The application's interface is opened shared: any number of handles at once.
        reply.ok = true;
        // The handle records the adapter's current epoch and the owning connection, so it ends
        // with that connection or with the next mode switch.
        reply.value = m_handles.Open(adapter, a->Epoch(), connection);
        return reply;
    }
    case Op::Close: {
        // Close works on any known handle, live or stale; the adapter for fault lookup comes from
        // the handle's stored device.
        const auto* h = m_handles.Find(r.handle);
        if (!h)
            return reply;
        adapter = h->device;
        if (FennickAdapter* a = Adapter(adapter)) {
            if (auto fire = a->FireFault(AdapterCall::Close); fire != FennickAdapter::Fire::None)
                return fire == FennickAdapter::Fire::Silent ? std::nullopt : std::optional<Reply>(reply);
        }
        m_handles.Close(r.handle);
        reply.ok = true;
        return reply;
    }
    case Op::ConnectStatus:
        // ok says whether the handle exists at all, and value says whether it still reaches a live
        // adapter.
        reply.ok = m_handles.Find(r.handle) != nullptr;
        reply.value = Live(r.handle, adapter) ? 1 : 0;
        return reply;
    case Op::Control:
        return common::AnswerControl(r,
                                     [this](std::string_view line, bool& ok) { return Control(line, ok); });
    default:
        break;
    }
    FennickAdapter* a = Live(r.handle, adapter);
    if (!a)
        return reply;
    // Faults tied to a command: the command's own code, or for a reply the last command.
    int cmd = -1;
    // Chooses the command code a fault can be tied to. SetFeature's payload starts with the report
    // ID, so its command is in byte 1. A GetFeature or a reply-reading control request uses the
    // adapter's last command, so a fault can target the reply to one command.
    if (r.op == Op::Cmd && !r.payload.empty())
        cmd = r.payload[0];
    else if (r.op == Op::SetFeature && r.payload.size() > 1)
        cmd = r.payload[1];
    else if (r.op == Op::UsbControl && r.b == fennick::boot::kRequestCommand && !r.payload.empty())
        cmd = r.payload[0];
    else if (r.op == Op::GetFeature || r.op == Op::UsbControl)
        cmd = a->LastCommand();
    const auto fire = a->FireFault(CallOf(r.op), cmd);
    // Only Fail and Silent stop the call here. Other kinds, such as wrong-ack or corrupt-read, are
    // passed on so the adapter or the cases below can act on them.
    if (fire == FennickAdapter::Fire::Fail || fire == FennickAdapter::Fire::Silent)
        return fire == FennickAdapter::Fire::Silent ? std::nullopt : std::optional<Reply>(reply);
    switch (r.op) {
    case Op::Cmd:
        reply.ok = a->Command(r.payload);
        break;
    case Op::Ack:
        reply.ok = a->Ack(r.a, reply.payload);
        break;
    case Op::Write:
        reply.ok = a->Write(r.payload);
        break;
    case Op::Read:
        // Reads larger than a frame payload can carry fail without reaching the adapter.
        reply.ok = r.a <= pindle::frame::kMaxPayload && a->Read(r.a, reply.payload);
        // A changed byte on the way back: what a verify must catch.
        if (reply.ok && fire == FennickAdapter::Fire::CorruptRead && !reply.payload.empty())
            reply.payload[0] ^= 0xFF;
        break;
    case Op::SetFeature:
        reply.ok = a->SetFeature(r.payload, fire);
        break;
    case Op::GetFeature:
        reply.ok = a->GetFeature(r.payload, reply.payload, fire);
        break;
    case Op::ReportLengths:
        reply.ok = true;
        // Packs the input report length into the low 16 bits and the output length into the high
        // 16 bits; both use the same configured length.
        reply.value = a->Config().reportLength | static_cast<DWORD>(a->Config().reportLength) << 16;
        break;
    case Op::ReportSlice: {
        // a == 1 sends a report to the adapter and value is the count taken. Otherwise a report is
        // read, and value is 1 only when one came back.
        if (r.a == 1) {
            const int n = a->ReportIn(r.payload, fire);
            reply.ok = n >= 0;
            reply.value = static_cast<DWORD>(std::max(n, 0));
        } else {
            const int n = a->ReportOut(r.b, reply.payload, fire);
            reply.ok = n >= 0;
            reply.value = n > 0 ? 1 : 0;
        }
        break;
    }
    case Op::UsbControl:
        // Only an outgoing command request or an incoming reply request of exactly kReplySize
        // reaches the boot loader. Any other pair is recorded as a violation and the reply stays
        // unset.
        if (r.a == fennick::boot::kRequestTypeOut && r.b == fennick::boot::kRequestCommand) {
            reply.ok = a->BootCommand(r.payload, fire);
            reply.value = static_cast<DWORD>(r.payload.size());
        } else if (r.a == fennick::boot::kRequestTypeIn && r.b == fennick::boot::kRequestReply &&
                   r.flags == fennick::kReplySize) {
            reply.ok = a->BootReply(reply.payload, fire);
            reply.value = static_cast<DWORD>(reply.payload.size());
        } else {
            a->Violations().push_back("control request " + std::to_string(r.a) + "/" + std::to_string(r.b));
        }
        break;
    case Op::UsbBulk:
        if (r.a == fennick::boot::kPipeOut) {
            const int n = a->DataIn(r.payload, fire);
            reply.ok = n >= 0;
            reply.value = static_cast<DWORD>(std::max(n, 0));
        } else if (r.a == fennick::boot::kPipeIn) {
            const int n = a->DataOut(r.b, reply.payload, fire);
            reply.ok = n > 0; // a bulk read that moves nothing within its time-out fails
            reply.value = static_cast<DWORD>(reply.payload.size());
        } else {
            a->Violations().push_back("bulk endpoint " + std::to_string(r.a));
        }
        break;
    default:
        a->Violations().push_back("unknown frame op " + std::to_string(static_cast<int>(r.op)));
        break;
    }
    // A failed reply carries no payload, whatever the adapter may have written into it.
    if (!reply.ok)
        reply.payload.clear();
    return reply;
}

std::optional<std::vector<BYTE>> FennickBus::HandleFrame(std::span<const BYTE> frame,
                                                         ConnectionId connection) {
    // The common helper decodes the frame and encodes the answer; an empty result means the
    // connection gets no answer.
    return common::AnswerFrame(frame, [&](const pindle::frame::Request& r) { return Handle(r, connection); });
}

// Every handle opened over the connection is closed with it, as the header's device-file rule
// describes.
void FennickBus::Disconnected(ConnectionId connection) {
    m_handles.CloseConnection(connection);
}

// Writes hex bytes at the offset when hex is given. Otherwise dumps from the offset, by default to
// the end, 32 bytes per line. Offset 0x10 with length 40 gives a 32-byte line and an 8-byte line.
std::string FennickBus::ControlData(const common::KeyList& keys, bool& ok) {
    FennickAdapter* a =
        Adapter(static_cast<int>(common::Number(common::Value(keys, "adapter", "1")).value_or(0)));
    if (!a)
        return "no such adapter";
    const auto offset = common::Number(common::Value(keys, "offset", "0"));
    const std::string hex = common::Value(keys, "hex");
    // The offset must lie inside kDataAreaSize even for a write; the write's end is checked
    // against the area below.
    if (!offset || *offset < 0 || *offset >= static_cast<long>(fennick::kDataAreaSize))
        return "bad offset";
    auto& area = a->Area();
    if (!hex.empty()) {
        const auto bytes = common::FromHex(hex);
        if (!bytes || *offset + static_cast<long>(bytes->size()) > static_cast<long>(area.size()))
            return "bad hex, or it does not fit the data area";
        std::copy(bytes->begin(), bytes->end(), area.begin() + *offset);
        ok = true;
        return "ok";
    }
    const auto length = common::Number(common::Value(keys, "length", std::to_string(area.size() - *offset)));
    if (!length || *length < 0 || *offset + *length > static_cast<long>(area.size()))
        return "bad length";
    ok = true;
    std::string out;
    for (long i = 0; i < *length; i += 32) {
        const auto n = std::min<long>(32, *length - i);
        out += common::ToHex(std::span<const BYTE>(area.data() + *offset + i, static_cast<std::size_t>(n))) +
               "\n";
    }
    return out;
}

// ok stays false unless a verb succeeds. The first key is the verb, and the adapter number
// defaults to 1 for the verbs that need one.
std::string FennickBus::Control(std::string_view line, bool& ok) {
    ok = false;
    auto keys = common::SplitKeys(line);
    if (keys.empty())
        return "empty request";
    const std::string verb = keys.front().first;
    keys.erase(keys.begin());
    const int number = static_cast<int>(common::Number(common::Value(keys, "adapter", "1")).value_or(0));

    if (verb == "state") {
        ok = true;
        return Dump();
    }
    // The shared helper answers the trace verbs, including stop, which sets m_stop.
    if (auto reply = common::AnswerTraceVerbs(
            verb, keys, m_trace, [this](std::size_t last) { return TraceText(last); }, m_stop, ok))
        return *reply;
    if (verb == "data")
        return ControlData(keys, ok);
    // add is handled before the adapter lookup, since it creates the adapter instead of naming
    // one.
    if (verb == "add") {
        AdapterConfig config;
        std::vector<std::string> errors;
        ApplyAdapterKeys(config, keys, errors);
        if (!errors.empty())
            return errors.front();
        const int n = AddAdapter(config);
        if (!n)
            return "the bus is full";
        ok = true;
        return "adapter " + std::to_string(n);
    }
    FennickAdapter* a = Adapter(number);
    if (!a)
        return "no such adapter";
    if (verb == "unplug" || verb == "plug") {
        verb == "unplug" ? a->Unplug() : a->Plug();
        ok = true;
        return "ok";
    }
    if (verb == "fault") {
        std::vector<std::string> errors;
        auto fault = ParseAdapterFault(keys, errors);
        if (!fault)
            return errors.empty() ? "bad fault" : errors.front();
        a->Arm(*fault);
        ok = true;
        return "armed " + DescribeAdapterFault(*fault);
    }
    // Dumps 256 bytes from address 0 by default, one line per 32 bytes, each led by its six-digit
    // hex address. addr 0x1000 with length 40 gives lines at 001000 and 001020.
    if (verb == "flash") {
        const auto addr = common::Number(common::Value(keys, "addr", "0"));
        const auto length = common::Number(common::Value(keys, "length", "256"));
        auto& flash = a->Flash();
        if (!addr || !length || *addr < 0 || *length < 0 || *addr + *length > static_cast<long>(flash.size()))
            return "bad addr or length";
        ok = true;
        std::string out;
        for (long i = 0; i < *length; i += 32) {
            char at[24];
            std::snprintf(at, sizeof at, "%06lX ", *addr + i);
            const auto n = std::min<long>(32, *length - i);
            out +=
                at +
                common::ToHex(std::span<const BYTE>(flash.data() + *addr + i, static_cast<std::size_t>(n))) +
                "\n";
        }
        return out;
    }
    if (verb == "clear") {
        a->ClearFaults();
        ok = true;
        return "ok";
    }
    return "unknown request " + verb;
}

// Prints the last `last` entries as chosen by FirstOfLast, each tagged with its adapter as a<n>
// and with SILENT, ok or FAIL.
std::string FennickBus::TraceText(std::size_t last) const {
    std::ostringstream out;
    const auto& entries = m_trace.Entries();
    for (std::size_t i = m_trace.FirstOfLast(last); i < entries.size(); ++i) {
        const auto& e = entries[i];
        common::WriteTraceLine(out, e, "a" + std::to_string(e.adapter),
                               !e.answered ? "SILENT"
                               : e.ok      ? "ok"
                                           : "FAIL");
    }
    return out.str();
}

// One line per adapter with its live handle count, then the handle total and the number of
// non-control frames handled.
std::string FennickBus::Dump() const {
    std::ostringstream out;
    for (std::size_t i = 0; i < m_adapters.size(); ++i)
        out << "[adapter " << i + 1 << "] opens=" << Opens(static_cast<int>(i) + 1) << " "
            << m_adapters[i]->Dump();
    out << "handles=" << m_handles.Size() << " frames=" << m_seq << "\n";
    return out.str();
}

} // namespace sim
