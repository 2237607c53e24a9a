// A minimal host for the simulator tests: it speaks the writer's exchanges frame
// by frame straight to a bus, the way the command library does over the transport.
#pragma once

#include "pindle/SimFrame.h"
#include "sim/writer/core/WriterBus.h"
#include "writer/protocol/WriterProtocol.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace simtest {

using pindle::frame::Op;
using pindle::frame::Request;

// Every frame goes through bus.Handle tagged with connection, so handles opened here belong to
// that connection. handle is set by Open and reused by each later exchange.
struct Host {
    sim::WriterBus& bus;
    DWORD handle = 0;
    std::uint64_t connection = 0; // the bus's connection the host's frames come by

    std::vector<DWORD> Enumerate(WORD pid = 0x8009) {
        auto r = bus.Handle({Op::Enum, 0, 0, 0x3A51, pid, {}}, connection);
        std::vector<DWORD> ids;
        // The payload is read as consecutive 4-byte IDs, and a trailing partial group is ignored:
        // a 9-byte payload yields two IDs.
        for (std::size_t i = 0; i + 4 <= r.payload.size(); i += 4)
            ids.push_back(pindle::frame::GetU32(r.payload.data() + i));
        return ids;
    }
    bool Open(DWORD device = 1) {
        // handle takes whatever value the reply carries, even on failure, so a failed Open
        // replaces an earlier handle.
        auto r = bus.Handle({Op::Open, 0, 0, device, 0, {}}, connection);
        handle = r.value;
        return r.ok && handle;
    }
    bool Cmd(const writer::Block& b) {
        return bus.Handle({Op::Cmd, 0, handle, 0, 0, {b.begin(), b.end()}}, connection).ok;
    }
    std::optional<writer::Block> Ack() {
        // Eight bytes are asked for; a reply of any other length counts as no acknowledgement.
        auto r = bus.Handle({Op::Ack, 0, handle, 8, 0, {}}, connection);
        if (!r.ok || r.payload.size() != 8)
            return std::nullopt;
        writer::Block b{};
        std::copy(r.payload.begin(), r.payload.end(), b.begin());
        return b;
    }
    bool Write(std::span<const BYTE> data) {
        return bus.Handle({Op::Write, 0, handle, 0, 0, {data.begin(), data.end()}}, connection).ok;
    }
    std::optional<std::vector<BYTE>> Read(std::size_t n) {
        auto r = bus.Handle({Op::Read, 0, handle, static_cast<DWORD>(n), 0, {}}, connection);
        if (!r.ok)
            return std::nullopt;
        return r.payload;
    }
    // One status request and its acknowledgement; nullopt on a failed frame.
    std::optional<writer::Block> Status(BYTE sub) {
        if (!Cmd(writer::StatusCommand(sub)))
            return std::nullopt;
        return Ack();
    }
    // The acknowledgement poll of the command library, bounded by a count of polls.
    int Poll(BYTE mode, WORD sum = 0, int limit = 1000) {
        for (int i = 0; i < limit; ++i) {
            auto a = Status(mode);
            if (!a)
                return writer::WRITER_NO_ANSWER;
            const BYTE b0 = (*a)[0];
            if (mode == 1 && (b0 == 0 || b0 == 0x40 || b0 == 0x41))
                return 0;
            if (mode == 2 && b0 == 0x41)
                return writer::Le16(&(*a)[1]) == sum ? 0 : writer::WRITER_ERROR_CHECKSUM;
            if (b0 == 0xFF || (mode == 1 && b0 == 0x01))
                continue;
            return b0;
        }
        return writer::WRITER_NO_ANSWER;
    }
    int Download(BYTE kind, std::span<const BYTE> data, BYTE sub = 0) {
        if (!Cmd(writer::TransferCommand(true, kind, static_cast<DWORD>(data.size()), sub)))
            return writer::WRITER_NO_ANSWER;
        if (int r = Poll(1))
            return r;
        // Data goes in 64-byte blocks with a shorter last one: 130 bytes are sent as 64, 64 and 2.
        for (std::size_t done = 0; done < data.size(); done += 64)
            if (!Write(data.subspan(done, std::min<std::size_t>(64, data.size() - done))))
                return writer::WRITER_NO_ANSWER;
        // The closing poll checks the writer's sum against Sum16 of everything sent.
        return Poll(2, writer::Sum16(data));
    }
    int Upload(BYTE kind, std::size_t n, std::vector<BYTE>& out, BYTE subType = 0) {
        // out is emptied first, so a failed upload leaves only the blocks read before the failure.
        out.clear();
        if (!Cmd(writer::TransferCommand(false, kind, static_cast<DWORD>(n), subType)))
            return writer::WRITER_NO_ANSWER;
        if (int r = Poll(1))
            return r;
        for (std::size_t done = 0; done < n; done += 64) {
            auto block = Read(std::min<std::size_t>(64, n - done));
            if (!block)
                return writer::WRITER_NO_ANSWER;
            out.insert(out.end(), block->begin(), block->end());
        }
        // The sum is taken over the bytes actually received, which the writer's closing answer
        // must match.
        return Poll(2, writer::Sum16(out));
    }
    // A chip command run to its end by status polls; the status blocks seen are kept.
    int Run(const writer::Block& command, std::vector<writer::Block>* seen = nullptr, int limit = 10000) {
        if (!Cmd(command))
            return writer::WRITER_NO_ANSWER;
        if (int r = Poll(1))
            return r;
        for (int i = 0; i < limit; ++i) {
            auto s = Status(writer::STATUS_SUB_WRITER);
            if (!s)
                return writer::WRITER_NO_ANSWER;
            if (seen)
                seen->push_back(*s);
            if ((*s)[0] != 0xFF)
                return (*s)[0];
        }
        return writer::WRITER_NO_ANSWER;
    }
};

// Only the success flag is kept; the reply text bus.Control returns is dropped.
inline bool Control(sim::WriterBus& bus, const std::string& line) {
    bool ok = false;
    bus.Control(line, ok);
    return ok;
}

} // namespace simtest
