// The simulated bus of Fennick adapters: enumeration, shared opens (several
// handles, over several connections, on one adapter), the frames of every
// transport call, a trace of them, and the control requests:
//   state | trace [last=N] | trace-clear | stop
//   data adapter=N [offset=O length=L]   the data area in hexadecimal
//   data adapter=N offset=O hex=...      changes the data area as the adapter's firmware would
//   add <adapter keys> | unplug|plug adapter=N
//       adapter keys: vid= pid= first= second= type=0|1|2 mode=application|bootloader
//       blvid= blpid= (the boot loader's ids) report=65 busy=N face=hid|winusb|both
//       ignore-signature-erase=0|1 hwid=
//       board=1 ext=V attach-min=V attach-max=V never=1 ready-after=N version=W core-ready-after=N (the board
//       behind it)
//   flash adapter=N addr=A length=L      the boot loader's flash in hexadecimal
//   fault adapter=N kind=usb-fail|no-reply|wrong-ack|busy-forever|corrupt-read|vanish|short|stall
//         [call=any|open|close|cmd|ack|write|read|feature|report|control|bulk]
//         [cmd=C] [at=N] [count=N]  |  clear adapter=N
// The state shows each adapter's mode (application or bootloader), type and ids.
// A handle belongs to the connection that opened it and ends with it, as a
// device file ends with the process that opened it. The transport drops its
// connection after a call that got no answer, so a no-reply fault also ends
// that client's handles: it must open the adapter again, as after a reset.
#pragma once

#include "pindle/SimFrame.h"
#include "sim/common/BusFrames.h"
#include "sim/common/HandleTable.h"
#include "sim/common/Server.h"
#include "sim/common/TraceRing.h"
#include "sim/fennick/core/FennickAdapter.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

struct AdapterTraceEntry : common::FrameTraceEntry {
    int adapter = 0; // 1-based, 0 when none was reached
    bool answered = true;
};

class FennickBus final : public FrameService {
public:
    static constexpr int kMaxAdapters = 8;

    int AddAdapter(const AdapterConfig& config);
    FennickAdapter* Adapter(int number);
    int AdapterCount() const { return static_cast<int>(m_adapters.size()); }
    // Live handles on the adapter.
    int Opens(int number) const;

    // One request; nothing when the adapter does not answer it.
    std::optional<pindle::frame::Reply> Handle(const pindle::frame::Request& request,
                                               ConnectionId connection = 0);

    std::optional<std::vector<BYTE>> HandleFrame(std::span<const BYTE> frame,
                                                 ConnectionId connection) override;
    void Disconnected(ConnectionId connection) override;
    bool StopRequested() const override { return m_stop; }

    std::string Control(std::string_view line, bool& ok);
    std::string TraceText(std::size_t last = 0) const;
    const common::TraceRing<AdapterTraceEntry>& Trace() const { return m_trace; }
    std::string Dump() const;

private:
    std::optional<pindle::frame::Reply> Dispatch(const pindle::frame::Request& r, ConnectionId connection,
                                                 int& adapter);
    FennickAdapter* Live(DWORD handle, int& adapter);
    std::string ControlData(const common::KeyList& keys, bool& ok);

    std::vector<std::unique_ptr<FennickAdapter>> m_adapters;
    common::HandleTable m_handles;
    common::TraceRing<AdapterTraceEntry> m_trace;
    std::uint64_t m_seq = 0;
    bool m_stop = false;
};

} // namespace sim
