// One simulated Fennick adapter running its application: 8-byte commands and
// acknowledgements, the data phases of its 1024-byte data area, the presence
// answer and the info command by feature report, and the faults tests arm on it.
// Nothing here waits or reads the clock.
#pragma once

#include "caddis/FennickProtocol.h"
#include "sim/common/FaultTrigger.h"
#include "sim/common/Keys.h"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sim {

struct AdapterConfig {
    WORD vid = fennick::kVendorId;
    WORD pid = fennick::kProductId;
    WORD firstWord = 0x0102; // info reply, passed to callers unchanged
    WORD secondWord = 0x0300;
    BYTE lastByte = 0x00;
};

// The transport calls a fault can be tied to.
enum class AdapterCall { Any, Open, Close, Cmd, Ack, Write, Read, Feature };

enum class AdapterFaultKind {
    UsbFail, // the call fails
    NoReply, // the call is never answered (the host runs into its time limit)
};

struct AdapterFault {
    AdapterFaultKind kind = AdapterFaultKind::UsbFail;
    AdapterCall call = AdapterCall::Any;
    int cmd = -1; // only for this command code (call=cmd)
    common::FaultTrigger trigger;
};

std::optional<AdapterFault> ParseAdapterFault(const common::KeyList& keys, std::vector<std::string>& errors);
std::string DescribeAdapterFault(const AdapterFault& fault);
// Applies "vid", "pid" and the info words; unknown keys go to `errors`.
void ApplyAdapterKeys(AdapterConfig& config, const common::KeyList& keys, std::vector<std::string>& errors);

class FennickAdapter {
public:
    explicit FennickAdapter(AdapterConfig config = {}) : m_config(config) { m_area.fill(0xFF); }

    const AdapterConfig& Config() const { return m_config; }

    bool Command(std::span<const BYTE> block);
    bool Ack(DWORD length, std::vector<BYTE>& out);
    bool Write(std::span<const BYTE> data);
    bool Read(DWORD length, std::vector<BYTE>& out);
    bool SetFeature(std::span<const BYTE> report);
    bool GetFeature(std::span<const BYTE> request, std::vector<BYTE>& out);

    // What a fault makes of a call: nothing, a failure, or no answer at all.
    enum class Fire { None, Fail, Silent };
    Fire FireFault(AdapterCall call, int cmd = -1);
    void Arm(const AdapterFault& fault) { m_faults.push_back(fault); }
    void ClearFaults() { m_faults.clear(); }
    const std::vector<AdapterFault>& Faults() const { return m_faults; }

    // Unplugging ends every handle; plugging it back gives it a new epoch.
    bool Plugged() const { return m_plugged; }
    void Unplug() { m_plugged = false; }
    void Plug() {
        if (!m_plugged)
            ++m_epoch;
        m_plugged = true;
    }
    unsigned Epoch() const { return m_epoch; }

    std::array<BYTE, fennick::kDataAreaSize>& Area() { return m_area; }
    std::vector<std::string>& Violations() { return m_violations; }
    std::string Dump() const;

private:
    enum class Phase { None, ReadArea, WriteArea };

    AdapterConfig m_config;
    std::array<BYTE, fennick::kDataAreaSize> m_area{};
    Phase m_phase = Phase::None;
    DWORD m_offset = 0;
    DWORD m_left = 0;
    std::optional<std::array<BYTE, fennick::kReplySize>> m_ack;
    std::optional<std::array<BYTE, fennick::kReplySize>> m_featureReply;
    std::vector<AdapterFault> m_faults;
    std::vector<std::string> m_violations;
    bool m_plugged = true;
    unsigned m_epoch = 0;
};

} // namespace sim
