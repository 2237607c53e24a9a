/*
 * Routes each host request to the simulated writers and keeps a trace of it. Handle counts the
 * frame, ticks every writer, has Dispatch pick the writer and answer, and then Record traces the
 * result. Writers live in numbered slots: a removed writer leaves a null slot that the next
 * AddWriter fills. m_handles ties each open handle to a writer number, and Live resolves a handle
 * back to its writer. Violations and Dump walk the occupied slots in number order.
 */
#include "sim/writer/core/WriterBus.h"

#include "pindle/Pindle.h"

#include <sstream>

namespace sim {

using pindle::frame::Op;
using pindle::frame::Reply;
using pindle::frame::Request;

// The first null slot is reused before the vector grows, so writer numbers stay stable. For
// example, with writers 1, 2 and 3 where 2 was removed, the next add returns 2.
int WriterBus::AddWriter(const WriterConfig& config) {
    for (std::size_t i = 0; i < m_writers.size(); ++i)
        if (!m_writers[i]) {
            m_writers[i] = std::make_unique<VirtualWriter>(config);
            return static_cast<int>(i) + 1;
        }
    // Only growth is limited here, because filling a reused slot never raises the count.
    if (m_writers.size() >= kMaxWriters)
        return 0;
    m_writers.push_back(std::make_unique<VirtualWriter>(config));
    return static_cast<int>(m_writers.size());
}

bool WriterBus::RemoveWriter(int number) {
    if (!Writer(number))
        return false;
    // Resetting the slot instead of erasing it keeps the numbers of later writers unchanged.
    m_writers[static_cast<std::size_t>(number) - 1].reset();
    return true;
}

VirtualWriter* WriterBus::Writer(int number) {
    // Number 0, out-of-range numbers and removed slots all give nullptr.
    if (number < 1 || number > static_cast<int>(m_writers.size()))
        return nullptr;
    return m_writers[static_cast<std::size_t>(number) - 1].get();
}

VirtualWriter* WriterBus::Live(DWORD handle, int& writerNumber) {
    return m_handles.Live(handle, writerNumber, [this](int n) { return Writer(n); });
}

Reply WriterBus::Handle(const Request& request, ConnectionId connection) {
    int writer = 0;
    // A control request is not counted as a frame: it does not advance m_seq, tick the writers or
    // add a trace entry.
    if (request.op == Op::Control)
        return Dispatch(request, connection, writer);
    ++m_seq;
    // Every writer ticks once per traced frame, even one the request does not name.
    for (auto& w : m_writers)
        if (w)
            w->Tick();
    Reply reply = Dispatch(request, connection, writer);
    Record(request, reply, writer);
    return reply;
}

Reply WriterBus::Dispatch(const Request& r, ConnectionId connection, int& writer) {
    Reply reply;
    switch (r.op) {
    case Op::Enum: {
        for (std::size_t i = 0; i < m_writers.size(); ++i) {
            auto& w = m_writers[i];
            if (!w)
                continue;
            // A configured vid of 0 stands for kVendorId.
            const WORD vid = w->Config().vid ? w->Config().vid : pindle::kVendorId;
            // Because of short-circuit evaluation, CountEnumeration is called only on a writer
            // whose vid and pid match.
            if (vid == r.a && w->Config().pid == r.b && w->CountEnumeration())
                pindle::frame::PutU32(reply.payload, static_cast<DWORD>(i + 1));
        }
        reply.ok = true;
        return reply;
    }
    case Op::Open: {
        VirtualWriter* w = Writer(static_cast<int>(r.a));
        // The writer number is set before the checks, so a failed open is still traced against
        // that writer.
        writer = static_cast<int>(r.a);
        if (!w || !w->Plugged() || w->FireOpenFail())
            return reply;
        reply.ok = true;
        if (w->FireOpenNull())
            return reply; // found, but no handle
        // The table gets the writer number, its Epoch and the connection along with the new
        // handle.
        reply.value = m_handles.Open(static_cast<int>(r.a), w->Epoch(), connection);
        return reply;
    }
    case Op::Close: {
        const auto* h = m_handles.Find(r.handle);
        if (!h)
            return reply;
        writer = h->device;
        // When a close failure fires, the handle stays open and the reply is left as constructed.
        if (VirtualWriter* w = Writer(writer); w && w->FireCloseFail())
            return reply;
        m_handles.Close(r.handle);
        reply.ok = true;
        return reply;
    }
    case Op::ConnectStatus:
        // ok tells whether the handle exists at all, and value tells whether it still resolves to
        // a writer.
        reply.ok = m_handles.Find(r.handle) != nullptr;
        reply.value = Live(r.handle, writer) ? 1 : 0;
        return reply;
    case Op::Control:
        return common::AnswerControl(r,
                                     [this](std::string_view line, bool& ok) { return Control(line, ok); });
    default:
        break;
    }
    VirtualWriter* w = Live(r.handle, writer);
    if (!w)
        return reply;
    // FrameFrom is called before CallDevice.
    w->FrameFrom(connection);
    common::CallDevice(*w, r, reply);
    return reply;
}

void WriterBus::Record(const Request& request, const Reply& reply, int writer) {
    TraceEntry e;
    e.Take(m_seq, request);
    e.writer = writer;
    e.in = reply.payload;
    e.ok = reply.ok;
    m_trace.Push(std::move(e));
}

std::vector<BYTE> WriterBus::HandleFrame(std::span<const BYTE> frame, ConnectionId connection) {
    // A writer always answers, so there is always a reply to encode.
    return *common::AnswerFrame(frame, [this, connection](const pindle::frame::Request& r) {
        return std::optional(Handle(r, connection));
    });
}

std::string WriterBus::TraceText(std::size_t last) const {
    std::ostringstream out;
    const auto& entries = m_trace.Entries();
    for (std::size_t i = m_trace.FirstOfLast(last); i < entries.size(); ++i)
        common::WriteTraceLine(out, entries[i], "w" + std::to_string(entries[i].writer),
                               entries[i].ok ? "ok" : "FAIL");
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
    // frames counts only the non-control requests.
    out << "handles=" << m_handles.Size() << " frames=" << m_seq << "\n";
    return out.str();
}

} // namespace sim
