#include "sim/writer/core/WriterBus.h"

#include "pindle/Pindle.h"

#include <cstdio>
#include <sstream>

namespace sim {

using pindle::frame::Op;
using pindle::frame::Reply;
using pindle::frame::Request;

int WriterBus::AddWriter(const WriterConfig& config) {
    for (std::size_t i = 0; i < m_writers.size(); ++i)
        if (!m_writers[i]) {
            m_writers[i] = std::make_unique<VirtualWriter>(config);
            return static_cast<int>(i) + 1;
        }
    if (m_writers.size() >= kMaxWriters)
        return 0;
    m_writers.push_back(std::make_unique<VirtualWriter>(config));
    return static_cast<int>(m_writers.size());
}

bool WriterBus::RemoveWriter(int number) {
    if (!Writer(number))
        return false;
    m_writers[static_cast<std::size_t>(number) - 1].reset();
    return true;
}

VirtualWriter* WriterBus::Writer(int number) {
    if (number < 1 || number > static_cast<int>(m_writers.size()))
        return nullptr;
    return m_writers[static_cast<std::size_t>(number) - 1].get();
}

VirtualWriter* WriterBus::Live(DWORD handle, int& writerNumber) {
    auto it = m_handles.find(handle);
    if (it == m_handles.end())
        return nullptr;
    writerNumber = it->second.writer;
    VirtualWriter* w = Writer(it->second.writer);
    if (!w || !w->Plugged() || w->Epoch() != it->second.epoch)
        return nullptr; // the device behind the handle is gone
    return w;
}

Reply WriterBus::Handle(const Request& request) {
    int writer = 0;
    if (request.op == Op::Control)
        return Dispatch(request, writer);
    ++m_seq;
    for (auto& w : m_writers)
        if (w)
            w->Tick();
    Reply reply = Dispatch(request, writer);
    Record(request, reply, writer);
    return reply;
}

Reply WriterBus::Dispatch(const Request& r, int& writer) {
    Reply reply;
    switch (r.op) {
    case Op::Enum: {
        for (std::size_t i = 0; i < m_writers.size(); ++i) {
            auto& w = m_writers[i];
            if (!w)
                continue;
            const WORD vid = w->Config().vid ? w->Config().vid : pindle::kVendorId;
            if (vid == r.a && w->Config().pid == r.b && w->CountEnumeration())
                pindle::frame::PutU32(reply.payload, static_cast<DWORD>(i + 1));
        }
        reply.ok = true;
        return reply;
    }
    case Op::Open: {
        VirtualWriter* w = Writer(static_cast<int>(r.a));
        writer = static_cast<int>(r.a);
        if (!w || !w->Plugged() || w->FireOpenFail())
            return reply;
        reply.ok = true;
        if (w->FireOpenNull())
            return reply; // found, but no handle
        const DWORD h = m_nextHandle++;
        m_handles[h] = {static_cast<int>(r.a), w->Epoch()};
        reply.value = h;
        return reply;
    }
    case Op::Close: {
        auto it = m_handles.find(r.handle);
        if (it == m_handles.end())
            return reply;
        writer = it->second.writer;
        if (VirtualWriter* w = Writer(writer); w && w->FireCloseFail())
            return reply;
        m_handles.erase(it);
        reply.ok = true;
        return reply;
    }
    case Op::ConnectStatus:
        reply.ok = m_handles.count(r.handle) != 0;
        reply.value = Live(r.handle, writer) ? 1 : 0;
        return reply;
    case Op::Control: {
        bool ok = false;
        const std::string text =
            Control(std::string_view(reinterpret_cast<const char*>(r.payload.data()), r.payload.size()), ok);
        reply.ok = ok;
        reply.payload.assign(text.begin(), text.end());
        // A reply must fit one frame: keep the newest lines of a long trace or dump.
        constexpr std::size_t kRoom = pindle::frame::kMaxPayload - 80;
        if (reply.payload.size() > kRoom) {
            std::size_t from = text.size() - kRoom;
            if (auto nl = text.find('\n', from); nl != std::string::npos)
                from = nl + 1;
            const std::string head = "... " + std::to_string(from) + " bytes left out (ask with last=N)\n";
            reply.payload.assign(head.begin(), head.end());
            reply.payload.insert(reply.payload.end(), text.begin() + static_cast<long>(from), text.end());
        }
        return reply;
    }
    default:
        break;
    }
    VirtualWriter* w = Live(r.handle, writer);
    if (!w)
        return reply;
    switch (r.op) {
    case Op::Cmd:
        reply.ok = w->Command(r.payload);
        break;
    case Op::Ack:
        reply.ok = r.a <= pindle::frame::kMaxPayload && w->Ack(r.a, reply.payload);
        break;
    case Op::Write:
        reply.ok = w->Write(r.payload);
        break;
    case Op::Read:
        reply.ok = r.a <= pindle::frame::kMaxPayload && w->Read(r.a, reply.payload);
        break;
    case Op::SetFeature:
        reply.ok = w->SetFeature(r.payload);
        break;
    case Op::GetFeature:
        reply.ok = w->GetFeature(r.payload, reply.payload);
        break;
    default:
        w->Violations().push_back("unknown frame op " + std::to_string(static_cast<int>(r.op)));
        break;
    }
    if (!reply.ok)
        reply.payload.clear();
    return reply;
}

void WriterBus::Record(const Request& request, const Reply& reply, int writer) {
    TraceEntry e;
    e.seq = m_seq;
    e.writer = writer;
    e.handle = request.handle;
    e.op = request.op;
    e.out = request.payload;
    e.in = reply.payload;
    e.ok = reply.ok;
    if (request.op == Op::Enum || request.op == Op::Open) {
        e.out.clear();
        pindle::frame::PutU32(e.out, request.a);
        pindle::frame::PutU32(e.out, request.b);
    }
    m_trace.Push(std::move(e));
}

std::vector<BYTE> WriterBus::HandleFrame(std::span<const BYTE> frame) {
    auto request = pindle::frame::DecodeRequest(frame);
    if (!request)
        return pindle::frame::Encode(Reply{});
    return pindle::frame::Encode(Handle(*request));
}

std::string WriterBus::TraceText(std::size_t last) const {
    static const std::map<Op, const char*> names = {{Op::Enum, "ENUM"},
                                                    {Op::Open, "OPEN"},
                                                    {Op::Close, "CLOSE"},
                                                    {Op::Cmd, "CMD"},
                                                    {Op::Ack, "ACK"},
                                                    {Op::Write, "WRITE"},
                                                    {Op::Read, "READ"},
                                                    {Op::SetFeature, "SETFEAT"},
                                                    {Op::GetFeature, "GETFEAT"},
                                                    {Op::ConnectStatus, "STATUS"}};
    std::ostringstream out;
    const auto& entries = m_trace.Entries();
    for (std::size_t i = m_trace.FirstOfLast(last); i < entries.size(); ++i) {
        const auto& e = entries[i];
        auto name = names.find(e.op);
        out << "#" << e.seq << " w" << e.writer << " h" << e.handle << " "
            << (name == names.end() ? "?" : name->second) << " " << (e.ok ? "ok" : "FAIL");
        if (!e.out.empty())
            out << " > [" << e.out.size() << "] " << common::ToHex(e.out, 64);
        if (!e.in.empty())
            out << " < [" << e.in.size() << "] " << common::ToHex(e.in, 64);
        out << "\n";
    }
    return out.str();
}

std::vector<std::string> WriterBus::Violations() {
    std::vector<std::string> all;
    for (std::size_t i = 0; i < m_writers.size(); ++i)
        if (m_writers[i])
            for (const auto& v : m_writers[i]->Violations())
                all.push_back("writer " + std::to_string(i + 1) + ": " + v);
    return all;
}

std::string WriterBus::Dump() {
    std::ostringstream out;
    for (std::size_t i = 0; i < m_writers.size(); ++i)
        if (m_writers[i])
            out << "[writer " << i + 1 << "]\n" << m_writers[i]->Dump();
    out << "handles=" << m_handles.size() << " frames=" << m_seq << "\n";
    return out.str();
}

} // namespace sim
