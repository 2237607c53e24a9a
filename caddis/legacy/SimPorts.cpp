// The simulator behind both transports: the FTDI face carries the same packet
// bytes as the cable, the driver face one frame per I/O control.
#include "caddis/legacy/Debug.h"
#include "caddis/legacy/EmulatorProtocol.h"
#include "caddis/legacy/SimLink.h"
#include "caddis/legacy/Transport.h"

#include <algorithm>

namespace caddis::legacy {

namespace {

using pindle::frame::Op;
using pindle::frame::Request;

// Builds a simulator request with the op widened to Op. Handle, a and b default to 0, so callers
// pass only the fields their op uses.
Request Make(WORD op, DWORD handle = 0, DWORD a = 0, DWORD b = 0) {
    Request r;
    r.op = static_cast<Op>(op);
    r.handle = handle;
    r.a = a;
    r.b = b;
    return r;
}

// A cable held open in the simulator under the handle that kFtdiOpen returned. Each call is one
// SimCall round trip, and destroying the object sends kFtdiClose for that handle.
class SimFtdiDevice final : public FtdiDevice {
public:
    explicit SimFtdiDevice(DWORD handle) : m_handle(handle) {}
    ~SimFtdiDevice() override { SimCall(Make(emulator::op::kFtdiClose, m_handle)); }

    bool Write(std::span<const BYTE> packet) override {
        Request r = Make(emulator::op::kFtdiWrite, m_handle);
        r.payload.assign(packet.begin(), packet.end());
        const auto reply = SimCall(r);
        return reply && reply->ok;
    }
    // Only the read time-out is kept. It travels as field b of each kFtdiRead; the write time-out
    // is dropped.
    void SetTimeouts(DWORD readMs, DWORD /*writeMs*/) override { m_readMs = readMs; }
    // Asks for out.size() bytes in field a. A missing or failed reply reads as 0 bytes, and a
    // longer payload is cut to fit out.
    std::size_t Read(std::span<BYTE> out) override {
        const auto reply =
            SimCall(Make(emulator::op::kFtdiRead, m_handle, static_cast<DWORD>(out.size()), m_readMs));
        if (!reply || !reply->ok)
            return 0;
        const std::size_t n = std::min(out.size(), reply->payload.size());
        std::copy_n(reply->payload.begin(), n, out.begin());
        return n;
    }

private:
    DWORD m_handle;
    DWORD m_readMs = 0;
};

class SimFtdiPort final : public FtdiPort {
public:
    // The description goes as a text payload. A reply value of 0 counts as no cable even when ok
    // is set, and why tells an unanswered call apart from a refusal.
    std::unique_ptr<FtdiDevice> Open(std::string_view description, std::string& why) override {
        Request r = Make(emulator::op::kFtdiOpen);
        r.payload = pindle::frame::TextPayload(description);
        const auto reply = SimCall(r);
        if (!reply || !reply->ok || reply->value == 0) {
            why = reply ? "the simulator has no such cable" : "the simulator cannot be reached";
            return nullptr;
        }
        return std::make_unique<SimFtdiDevice>(reply->value);
    }
};

class SimDriver final : public DriverPort {
public:
    bool Control(DWORD code, std::span<const BYTE> in, std::span<BYTE> out, DWORD& returned) override {
        returned = 0;
        // The control code goes in field a and the output capacity in b; no handle is sent.
        Request r = Make(emulator::op::kDriverControl, 0, code, static_cast<DWORD>(out.size()));
        r.payload.assign(in.begin(), in.end());
        const auto reply = SimCall(r);
        if (!reply || !reply->ok)
            return false;
        const std::size_t n = std::min(out.size(), reply->payload.size());
        std::copy_n(reply->payload.begin(), n, out.begin());
        // returned is the simulator's reported count clamped to out.size(), apart from how many
        // payload bytes were copied; a value of 12 with an 8-byte out gives 8.
        returned = std::min<DWORD>(reply->value, static_cast<DWORD>(out.size()));
        return true;
    }
};

} // namespace

std::unique_ptr<FtdiPort> MakeSimFtdiPort() {
    return std::make_unique<SimFtdiPort>();
}

std::unique_ptr<DriverPort> OpenSimDriver() {
    // With no simulator named or bound, no request is sent and null comes back without a log line;
    // only a refused kDriverOpen is logged.
    if (!SimulatorNamed())
        return nullptr;
    const auto reply = SimCall(Make(emulator::op::kDriverOpen));
    if (!reply || !reply->ok) {
        DebugText("the simulator has no driver face");
        return nullptr;
    }
    return std::make_unique<SimDriver>();
}

} // namespace caddis::legacy
