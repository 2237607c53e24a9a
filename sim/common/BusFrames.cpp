/*
 * Turns bus requests into replies and trace lines. AnswerControl passes a request's payload as
 * text to a control callback and trims the reply to fit one frame. FrameTraceEntry::Take records a
 * request, and WriteTraceLine prints an entry with its op's name and the sizes and hex of both
 * directions.
 */
#include "sim/common/BusFrames.h"

#include "sim/common/Keys.h"

namespace sim::common {

using pindle::frame::Op;
using pindle::frame::Reply;
using pindle::frame::Request;

namespace {

struct OpName {
    Op op;
    const char* name;
};
constexpr OpName kOpNames[] = {
    {Op::Enum, "ENUM"},
    {Op::Open, "OPEN"},
    {Op::Close, "CLOSE"},
    {Op::Cmd, "CMD"},
    {Op::Ack, "ACK"},
    {Op::Write, "WRITE"},
    {Op::Read, "READ"},
    {Op::SetFeature, "SETFEAT"},
    {Op::GetFeature, "GETFEAT"},
    {Op::ConnectStatus, "STATUS"},
    {Op::ReportLengths, "REPLEN"},
    {Op::ReportSlice, "REPORT"},
    {Op::UsbControl, "CONTROL"},
    {Op::UsbBulk, "BULK"},
};

// An op missing from the table prints as "?".
const char* NameOf(Op op) {
    for (const auto& n : kOpNames)
        if (n.op == op)
            return n.name;
    return "?";
}

} // namespace

Reply AnswerControl(const Request& r, const ControlFn& control) {
    Reply reply;
    const std::string text = control(
        std::string_view(reinterpret_cast<const char*>(r.payload.data()), r.payload.size()), reply.ok);
    reply.payload.assign(text.begin(), text.end());
    // Leaves 80 bytes of the frame for the head line that replaces an overlong text's start.
    constexpr std::size_t kRoom = pindle::frame::kMaxPayload - 80;
    if (reply.payload.size() > kRoom) {
        // Keeps the last kRoom bytes, moved on to the next line's start when one follows. For
        // example, text of kRoom+100 bytes with a newline at 130 keeps everything from byte 131.
        std::size_t from = text.size() - kRoom;
        if (auto nl = text.find('\n', from); nl != std::string::npos)
            from = nl + 1;
        const std::string head = "... " + std::to_string(from) + " bytes left out (ask with last=N)\n";
        reply.payload.assign(head.begin(), head.end());
        reply.payload.insert(reply.payload.end(), text.begin() + static_cast<long>(from), text.end());
    }
    return reply;
}

void FrameTraceEntry::Take(std::uint64_t frame, const Request& request) {
    seq = frame;
    handle = request.handle;
    op = request.op;
    out = request.payload;
    // For Enum and Open, the recorded outgoing bytes are the request's a and b fields as two U32
    // values, not its payload.
    if (request.op == Op::Enum || request.op == Op::Open) {
        out.clear();
        pindle::frame::PutU32(out, request.a);
        pindle::frame::PutU32(out, request.b);
    }
}

void WriteTraceLine(std::ostream& out, const FrameTraceEntry& e, std::string_view device,
                    std::string_view outcome) {
    out << "#" << e.seq << " " << device << " h" << e.handle << " " << NameOf(e.op) << " " << outcome;
    if (!e.out.empty())
        out << " > [" << e.out.size() << "] " << ToHex(e.out, 64);
    if (!e.in.empty())
        out << " < [" << e.in.size() << "] " << ToHex(e.in, 64);
    out << "\n";
}

} // namespace sim::common
