// The simulated adapter's boot loader, and the part of its application that takes
// the erase of the signature page: commands by feature report or control request,
// replies with the acknowledgements and the ready poll, data by reports or bulk
// pieces into a flash of the model's layout.
#include "sim/fennick/core/FennickAdapter.h"

#include <algorithm>
#include <cstdio>

namespace sim {

namespace boot = fennick::boot;

namespace {

// The answer to a command the boot loader refuses: no acknowledgement the host expects.
constexpr BYTE kRefused = 0xEE;

// Formats a value as bare uppercase hexadecimal with no prefix or padding, for log and violation
// text; 0x1A00 gives "1A00".
std::string Hex(DWORD v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%X", v);
    return buf;
}

} // namespace

// The data area starts erased (0xFF). The flash starts erased too and is sized so that both the
// transfer window and the whole signature page fit.
FennickAdapter::FennickAdapter(AdapterConfig config)
    : m_config(config), m_board(config.board, config.pid, config.hardwareId), m_boot(config.bootloader) {
    m_area.fill(0xFF);
    // The type-0 model's signature page reaches past its firmware window.
    const auto& model = Layout();
    // Takes the larger of windowEnd and the end of the signature page. With signaturePage 7 and
    // pageSize 0x400 the page ends at 0x2000, so a windowEnd of 0x1C00 still gives a 0x2000-byte
    // flash, and erasing page 7 stays in bounds.
    m_flash.assign(
        std::max<DWORD>(model.windowEnd, static_cast<DWORD>(model.signaturePage + 1) * model.pageSize), 0xFF);
}

// An unknown type falls back to the first model entry, so callers always get a layout.
const boot::ModelLayout& FennickAdapter::Layout() const {
    const auto* model = boot::Model(m_config.type);
    return model ? *model : boot::kModels[0];
}

// Bumping the epoch makes handles opened before the switch stop counting as live. Resetting the
// phase abandons any transfer in progress.
void FennickAdapter::Switch(bool toBootLoader) {
    m_boot = toBootLoader;
    ++m_epoch; // it leaves the bus: every handle on the old face is gone
    m_phase = Phase::None;
    m_bootLog.push_back(toBootLoader ? "became bootloader" : "became application");
}

void FennickAdapter::Reply(const boot::Block& block) {
    m_bootReply = block;
}

// A block of the wrong size is recorded as a violation and fails the control transfer itself.
// Every other path returns true, and a refusal reaches the host only as the next reply's first
// byte.
bool FennickAdapter::BootCommand(std::span<const BYTE> block, Fire fire) {
    if (block.size() != fennick::kCommandSize) {
        m_violations.push_back("boot command of " + std::to_string(block.size()) + " bytes");
        return false;
    }
    boot::Block b{};
    std::copy(block.begin(), block.end(), b.begin());
    m_lastCommand = b[0];
    // A new command while a transfer is unfinished is recorded but still accepted. The pending
    // transfer is dropped just below.
    if (m_phase == Phase::Download || m_phase == Phase::Upload)
        m_violations.push_back("command while " + std::to_string(m_left) + " data bytes were still due");
    m_phase = Phase::None;
    m_bootReply.reset();
    // Each command restarts the busy countdown, so the host sees busyPolls busy replies again
    // before ready.
    m_busyLeft = m_config.busyPolls;
    m_busyForever = fire == Fire::BusyForever;
    // Any switch still pending from an earlier command is cancelled. Only this command's own
    // outcome can arm a new one.
    m_switchWhenReady.reset();
    const auto& model = Layout();
    // Returns true so the control transfer succeeds while the queued reply carries kRefused
    // instead of an acknowledgement.
    auto refuse = [&](const std::string& why) {
        m_violations.push_back(why);
        boot::Block r{};
        r[0] = kRefused;
        Reply(r);
        return true;
    };
    switch (b[0]) {
    case boot::kInfo:
        // The signature word is inverted in boot loader mode, which lets the host tell the two
        // modes apart from the same info reply.
        Reply(boot::InfoReply({m_config.firstWord, m_config.secondWord,
                               m_boot ? static_cast<WORD>(~fennick::kSignatureWord) : fennick::kSignatureWord,
                               m_config.lastByte}));
        return true;
    case boot::kHardwareId: {
        boot::Block r{};
        r[0] = m_config.hardwareId;
        Reply(r);
        return true;
    }
    case boot::kErasePage: {
        const int page = b[1];
        if (!m_boot) {
            // The application takes the erase of its signature page and hands over
            // to the boot loader once it reports ready.
            if (page != model.signaturePage)
                return refuse("the application was asked to erase page " + std::to_string(page));
            m_bootLog.push_back("application erase " + std::to_string(page));
            // With ignoreSignatureErase set, the erase is still acknowledged but the application
            // keeps running after the ready poll.
            if (!m_config.ignoreSignatureErase)
                m_switchWhenReady = true;
            Reply(boot::MakeCommand(boot::kAckErase));
            return true;
        }
        // The boot loader accepts pages from firstPage through signaturePage inclusive.
        if (page < model.firstPage || page > model.signaturePage)
            return refuse("erase of page " + std::to_string(page) + " outside the firmware");
        // With pageSize 0x400, page 5 clears bytes 0x1400 up to 0x1800. The constructor's flash
        // sizing keeps the signature page inside the vector.
        const DWORD start = static_cast<DWORD>(page) * model.pageSize;
        std::fill(m_flash.begin() + start, m_flash.begin() + start + model.pageSize, BYTE{0xFF});
        m_bootLog.push_back("erase " + std::to_string(page));
        Reply(boot::MakeCommand(boot::kAckErase));
        return true;
    }
    case boot::kDownload:
    case boot::kUpload: {
        if (!m_boot)
            return refuse("a data command to the application");
        const auto t = boot::ReadTransfer(b, model.form);
        // The transfer must lie wholly inside [windowBase, windowEnd) and be non-empty. With
        // windowEnd 0x8000, address 0x7F00 and length 0x200 end at 0x8100, so the request is
        // refused.
        if (t.address < model.windowBase || t.length == 0 || t.address + t.length > model.windowEnd)
            return refuse("a transfer of " + Hex(t.length) + " bytes at " + Hex(t.address) +
                          " outside the firmware");
        const bool down = b[0] == boot::kDownload;
        m_phase = down ? Phase::Download : Phase::Upload;
        m_address = t.address;
        m_left = t.length;
        // m_pieces keeps the sizes of the current download's pieces only; an upload leaves it as
        // it was.
        if (down)
            m_pieces.clear();
        m_bootLog.push_back((down ? "download " : "upload ") + Hex(t.address) + " " + Hex(t.length) + " " +
                            (model.form == boot::AddressForm::Bits16 ? "16" : "24"));
        Reply(boot::MakeCommand(down ? boot::kAckDownload : boot::kAckUpload));
        return true;
    }
    case boot::kWriteSignature: {
        if (!m_boot)
            return refuse("a signature for the running application");
        // The signature word is the little-endian word in bytes 1 and 2.
        const WORD word = quillon::Le16(&b[1]);
        m_bootLog.push_back("signature " + Hex(word));
        if (word != fennick::kSignatureWord)
            return refuse("a wrong signature word");
        // False arms a switch to the application, which happens on the next ready reply.
        m_switchWhenReady = false;
        Reply(boot::MakeCommand(boot::kAckSignature));
        return true;
    }
    default:
        // The command is still accepted and no reply is queued, so the next reply read gives busy
        // or ready.
        m_violations.push_back("unknown boot command " + common::ToHex(block.first(1)));
        return true;
    }
}

// Answers in this order: a queued reply, once; then busy while a transfer is unfinished or
// busy-forever holds; then the busy countdown; then ready. With busyPolls 2, an acknowledgement is
// followed by two busy replies and then ready.
bool FennickAdapter::BootReply(std::vector<BYTE>& out, Fire fire) {
    boot::Block r{};
    if (m_bootReply) {
        r = *m_bootReply;
        m_bootReply.reset();
        // Flipping the low bit turns an acknowledgement into a neighbouring value the host should
        // reject.
        if (fire == Fire::WrongAck)
            r[0] ^= 0x01;
    } else if (m_phase == Phase::Download || m_phase == Phase::Upload || m_busyForever ||
               fire == Fire::BusyForever) {
        r[0] = boot::kBusy;
    } else if (m_busyLeft > 0) {
        --m_busyLeft;
        r[0] = boot::kBusy;
    } else {
        r[0] = boot::kReady;
    }
    out.assign(r.begin(), r.end());
    // The switch waits until the reply that says ready has been copied out, so the host receives
    // it before the adapter changes face.
    if (r[0] == boot::kReady && m_switchWhenReady) {
        const bool to = *m_switchWhenReady;
        m_switchWhenReady.reset();
        Switch(to);
    }
    return true;
}

// Returns -1 on failure, 0 for a stall with nothing moved, otherwise the count reported as taken.
int FennickAdapter::DataIn(std::span<const BYTE> data, Fire fire) {
    if (fire == Fire::Vanish) {
        Unplug();
        m_bootLog.push_back("vanished");
        return -1;
    }
    if (fire == Fire::Stall)
        return 0;
    if (m_phase != Phase::Download) {
        m_violations.push_back("unexpected data of " + std::to_string(data.size()) + " bytes");
        return -1;
    }
    // A short write reports half the bytes as taken but stores nothing and leaves the transfer
    // where it was.
    if (fire == Fire::Short)
        return static_cast<int>(data.size() / 2);
    // Stores at most what is still due, what was offered and one kDataPiece. The whole offered
    // size is reported below whatever was stored. With 10 bytes due and 64 offered, 10 are stored,
    // 64 is returned and the download ends.
    const DWORD take = std::min<DWORD>({m_left, static_cast<DWORD>(data.size()), boot::kDataPiece});
    std::copy(data.begin(), data.begin() + take, m_flash.begin() + m_address);
    m_address += take;
    m_left -= take;
    m_pieces.push_back(take);
    if (m_left == 0)
        m_phase = Phase::None;
    return static_cast<int>(data.size());
}

// Returns 1 on success rather than a byte count. The output is padded with zeros to the asked
// length: 20 bytes due on a 64-byte read gives 20 flash bytes and 44 zeros.
int FennickAdapter::DataOut(std::size_t length, std::vector<BYTE>& out, Fire fire) {
    out.clear();
    if (fire == Fire::Vanish) {
        Unplug();
        m_bootLog.push_back("vanished");
        return -1;
    }
    if (fire == Fire::Stall)
        return 0;
    if (m_phase != Phase::Upload) {
        m_violations.push_back("unexpected read of " + std::to_string(length) + " bytes");
        return -1;
    }
    const DWORD take = std::min<DWORD>({m_left, static_cast<DWORD>(length), boot::kDataPiece});
    out.assign(m_flash.begin() + m_address, m_flash.begin() + m_address + take);
    out.resize(length, 0);
    // Only a read that actually carried flash bytes gets its first byte inverted.
    if (fire == Fire::CorruptRead && take)
        out[0] ^= 0xFF;
    // A short read truncates the output after padding, yet the address and count still advance by
    // take.
    if (fire == Fire::Short)
        out.resize(length / 2);
    m_address += take;
    m_left -= take;
    if (m_left == 0)
        m_phase = Phase::None;
    return 1;
}

// A report must be exactly kReportSize bytes with report ID 0 first; the data behind it goes to
// DataIn. A full take of 64 data bytes is reported as the 65-byte report, while a stall or short
// take passes through unchanged.
int FennickAdapter::ReportIn(std::span<const BYTE> report, Fire fire) {
    if (report.size() != boot::kReportSize || report[0] != 0) {
        m_violations.push_back("data report of " + std::to_string(report.size()) + " bytes");
        return -1;
    }
    const int n = DataIn(report.subspan(1), fire);
    return n == static_cast<int>(report.size() - 1) ? static_cast<int>(report.size()) : n;
}

// Reads kReportSize - 1 data bytes through DataOut and prepends report ID 0 on success, so a full
// read returns kReportSize bytes.
int FennickAdapter::ReportOut(std::size_t length, std::vector<BYTE>& out, Fire fire) {
    if (length != boot::kReportSize) {
        m_violations.push_back("data report of " + std::to_string(length) + " bytes asked");
        return -1;
    }
    const int r = DataOut(length - 1, out, fire);
    if (r == 1)
        out.insert(out.begin(), BYTE{0});
    return r;
}

} // namespace sim
