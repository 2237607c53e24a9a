// What every simulated bus does with a frame in the same way: hands a call on an
// open handle to the device, answers a control request within one frame, and
// keeps a trace line of each frame.
#pragma once

#include "pindle/SimFrame.h"
#include "sim/common/Scenario.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sim::common {

// A device's transport calls (Command, Ack, Write, Read, SetFeature, GetFeature) for
// the request; a failed call answers no bytes, and an op no device takes is the
// host's violation.
template <class Device>
void CallDevice(Device& device, const pindle::frame::Request& r, pindle::frame::Reply& reply) {
    using pindle::frame::Op;
    switch (r.op) {
    case Op::Cmd:
        reply.ok = device.Command(r.payload);
        break;
    case Op::Ack:
        reply.ok = r.a <= pindle::frame::kMaxPayload && device.Ack(r.a, reply.payload);
        break;
    case Op::Write:
        reply.ok = device.Write(r.payload);
        break;
    case Op::Read:
        reply.ok = r.a <= pindle::frame::kMaxPayload && device.Read(r.a, reply.payload);
        break;
    case Op::SetFeature:
        reply.ok = device.SetFeature(r.payload);
        break;
    case Op::GetFeature:
        reply.ok = device.GetFeature(r.payload, reply.payload);
        break;
    default:
        device.Violations().push_back("unknown frame op " + std::to_string(static_cast<int>(r.op)));
        break;
    }
    if (!reply.ok)
        reply.payload.clear();
}

// Decodes a frame, lets `handle` answer the request and encodes its reply. A frame
// that does not decode is answered with a failed empty reply; a device that stays
// silent (`handle` gives no reply) sends no bytes at all.
template <class HandleFn>
std::optional<std::vector<BYTE>> AnswerFrame(std::span<const BYTE> frame, HandleFn&& handle) {
    const auto request = pindle::frame::DecodeRequest(frame);
    if (!request)
        return pindle::frame::Encode(pindle::frame::Reply{});
    const std::optional<pindle::frame::Reply> reply = handle(*request);
    if (!reply)
        return std::nullopt;
    return pindle::frame::Encode(*reply);
}

// Answers a control request (its payload is the request line) through `control`.
// A reply must fit one frame: of a long text (a trace or a dump) the newest lines
// are kept, after a line saying how much was left out.
pindle::frame::Reply AnswerControl(const pindle::frame::Request& r, const ControlFn& control);

// One frame as a bus's trace keeps it.
struct FrameTraceEntry {
    std::uint64_t seq = 0; // frame number: the simulator's only notion of time
    DWORD handle = 0;
    pindle::frame::Op op{};
    std::vector<BYTE> out; // host to device
    std::vector<BYTE> in;  // device to host
    bool ok = false;

    // Takes what the host sent: the payload, or the two numbers of an enumeration
    // (vendor, product) or an open (device).
    void Take(std::uint64_t frame, const pindle::frame::Request& request);
};

// "#<seq> <device> h<handle> <OP> <outcome>", then "> [n] bytes" and "< [n] bytes"
// (each shortened to 64 bytes) where there are any, and a line end.
void WriteTraceLine(std::ostream& out, const FrameTraceEntry& e, std::string_view device,
                    std::string_view outcome);

} // namespace sim::common
