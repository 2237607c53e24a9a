#include "sim/fennick/core/FennickBoard.h"

#include "caddis/FennickProtocol.h"
#include "caddis/ocd/OcdProtocol.h"
#include "common/ByteOrder.h"

#include <cmath>
#include <tuple>

namespace sim {

namespace proto = fennick::ocd;

bool ApplyBoardKey(BoardConfig& c, const std::string& key, const std::string& value, bool& ok) {
    auto number = [&](double& out) {
        try {
            out = std::stod(value);
            ok = true;
        } catch (...) {
            ok = false;
        }
    };
    if (key == "board") {
        c.enabled = value == "1";
        ok = value == "0" || value == "1";
    } else if (key == "ext") {
        number(c.externalVolts);
    } else if (key == "attach-min") {
        number(c.attachMin);
    } else if (key == "attach-max") {
        number(c.attachMax);
    } else if (key == "never") {
        c.targetNever = value == "1";
        ok = true;
    } else if (key == "ready-after") {
        const auto n = common::Number(value);
        ok = n && *n >= 0 && *n < 1000;
        c.notReadyPolls = ok ? static_cast<int>(*n) : 0;
    } else if (key == "version") {
        const auto n = common::Number(value);
        ok = n && *n >= 0 && *n <= 0xFFFF;
        c.version = ok ? static_cast<WORD>(*n) : 0;
    } else {
        return false;
    }
    return true;
}

bool FennickBoard::TargetAnswers() const {
    const double v = Volts();
    return !m_config.targetNever && v >= m_config.attachMin && v <= m_config.attachMax;
}

std::optional<FennickBoard::Reply> FennickBoard::NextPoll() {
    if (m_pollsLeft < 0)
        return std::nullopt;
    Reply r{};
    if (m_pollsLeft == 0)
        r[0] = proto::kReadyAnswer;
    else
        --m_pollsLeft;
    return r;
}

std::optional<bool> FennickBoard::Command(std::span<const BYTE> b, std::optional<Reply>& reply) {
    if (b.empty())
        return std::nullopt;
    auto arg = [&](std::size_t i) -> BYTE { return i < b.size() ? b[i] : 0; };
    if (b[0] != proto::kReady)
        m_pollsLeft = -1;
    Reply r{};
    switch (b[0]) {
    case fennick::kPresence:
        r[0] = fennick::kPresence;
        if (m_attached && TargetAnswers())
            std::copy(fennick::kPresenceAnswer.begin(), fennick::kPresenceAnswer.end(), r.begin() + 4);
        reply = r;
        return true;
    case proto::kVoltage: {
        WORD raw = 0;
        BYTE flag = 0;
        if (m_raw) {
            std::tie(raw, flag) = *m_raw;
        } else if (!m_readings.empty()) {
            raw = static_cast<WORD>(std::lround(m_readings.front() * proto::RawPerVolt(m_pid)));
            m_readings.pop_front();
        } else {
            raw = static_cast<WORD>(std::lround(Volts() * proto::RawPerVolt(m_pid)));
            flag = m_config.externalVolts > 0 ? 1 : 0;
        }
        quillon::PutLe16(r.data(), raw);
        r[2] = flag;
        reply = r;
        return true;
    }
    case proto::kVersion:
        quillon::PutLe16(r.data(), m_config.version);
        reply = r;
        return b.size() == 1;
    case proto::kHardwareId:
        r[0] = m_hardwareId;
        reply = r;
        return true;
    case proto::kAttach:
        m_attached = arg(1) == 1 && TargetAnswers();
        return b.size() == 2;
    case proto::kReset:
        return arg(1) == proto::kResetTarget;
    case proto::kSupply:
        if (b.size() == 2 && arg(1) == proto::kSupplyOff) {
            m_supply = 0;
            m_attached = false;
        } else if (b.size() == 8 && arg(1) == proto::kSupplySet) {
            const WORD dac = static_cast<WORD>(arg(4) | arg(5) << 8);
            m_supply = dac / (proto::kDacPerVolt * proto::DacScale(m_pid));
        } else if (b.size() == 8 && arg(1) == proto::kSupplyZero) {
            m_supply = 0;
            m_attached = false;
        }
        return true;
    case proto::kSettings:
        // The attach settings start the debug link with a target that answers.
        m_attached = TargetAnswers();
        return b.size() == 7;
    case proto::kResync:
        return true;
    case proto::kReady:
        m_pollsLeft = m_config.notReadyPolls;
        return true;
    case proto::kModeSelect:
        m_mode = arg(1);
        return true;
    case proto::kWriteOption:
        m_options.emplace_back(quillon::Le32(b.data() + 2), static_cast<WORD>(arg(6) | arg(7) << 8));
        return b.size() == 8;
    default:
        return std::nullopt;
    }
}

} // namespace sim
