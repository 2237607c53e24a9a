// A transport between the command set and Pindle that records every call with its
// bytes and can make calls of one kind fail, so tests see exactly what went on the
// wire and can exercise the per-call try limits.
#pragma once

#include "writer/pranvel/core/Transport.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace pranvel::test {

enum class CallKind { FindFirst, FindNext, Close, Cmd, Ack, Write, Read, SetFeature, GetFeature };

struct CallRecord {
    CallKind kind;
    Handle handle;
    std::vector<BYTE> bytes; // sent bytes, or the bytes received
    std::size_t length;      // the length asked for
    bool ok;
};

class RecordingTransport final : public Transport {
public:
    explicit RecordingTransport(Transport& inner) : m_inner(inner) {}

    // The next `count` calls of `kind` fail without reaching the writer (-1: every call).
    void FailNext(CallKind kind, int count) { m_fail[kind] = count; }
    void Clear() { m_calls.clear(); }
    // Called before every call, e.g. to watch the transfer progress between blocks.
    std::function<void(CallKind)> onCall;

    const std::vector<CallRecord>& Calls() const { return m_calls; }
    std::vector<CallRecord> Calls(CallKind kind) const {
        std::vector<CallRecord> out;
        for (const auto& c : m_calls)
            if (c.kind == kind)
                out.push_back(c);
        return out;
    }
    // Command blocks sent, in order, as sent (polls included).
    std::vector<std::vector<BYTE>> Commands() const {
        std::vector<std::vector<BYTE>> out;
        for (const auto& c : m_calls)
            if (c.kind == CallKind::Cmd)
                out.push_back(c.bytes);
        return out;
    }
    // Command blocks other than the acknowledgement polls.
    std::vector<std::vector<BYTE>> NonPollCommands() const {
        std::vector<std::vector<BYTE>> out;
        for (const auto& c : m_calls)
            if (c.kind == CallKind::Cmd && !(c.bytes[0] == 0 && (c.bytes[1] == 1 || c.bytes[1] == 2)))
                out.push_back(c.bytes);
        return out;
    }

    bool FindFirst(WORD vendorId, WORD productId, Handle& handle) override {
        if (Injected(CallKind::FindFirst))
            return Record(CallKind::FindFirst, nullptr, {}, 0, false);
        const bool ok = m_inner.FindFirst(vendorId, productId, handle);
        return Record(CallKind::FindFirst, handle, {}, productId, ok);
    }
    bool FindNext(Handle& handle) override {
        if (Injected(CallKind::FindNext))
            return Record(CallKind::FindNext, nullptr, {}, 0, false);
        const bool ok = m_inner.FindNext(handle);
        return Record(CallKind::FindNext, handle, {}, 0, ok);
    }
    bool Close(Handle handle) override {
        if (Injected(CallKind::Close))
            return Record(CallKind::Close, handle, {}, 0, false);
        return Record(CallKind::Close, handle, {}, 0, m_inner.Close(handle));
    }
    bool SetCmd(Handle handle, std::span<const BYTE, 8> block) override {
        std::vector<BYTE> bytes(block.begin(), block.end());
        if (Injected(CallKind::Cmd))
            return Record(CallKind::Cmd, handle, bytes, 8, false);
        return Record(CallKind::Cmd, handle, bytes, 8, m_inner.SetCmd(handle, block));
    }
    bool GetAck(Handle handle, std::span<BYTE, 8> block) override {
        if (Injected(CallKind::Ack))
            return Record(CallKind::Ack, handle, {}, 8, false);
        const bool ok = m_inner.GetAck(handle, block);
        return Record(CallKind::Ack, handle, {block.begin(), block.end()}, 8, ok);
    }
    bool WriteData(Handle handle, std::span<const BYTE> data) override {
        std::vector<BYTE> bytes(data.begin(), data.end());
        if (Injected(CallKind::Write))
            return Record(CallKind::Write, handle, bytes, data.size(), false);
        return Record(CallKind::Write, handle, bytes, data.size(), m_inner.WriteData(handle, data));
    }
    bool ReadData(Handle handle, std::span<BYTE> data) override {
        if (Injected(CallKind::Read))
            return Record(CallKind::Read, handle, {}, data.size(), false);
        const bool ok = m_inner.ReadData(handle, data);
        return Record(CallKind::Read, handle, {data.begin(), data.end()}, data.size(), ok);
    }
    bool SetFeature(Handle handle, std::span<const BYTE, 9> report) override {
        std::vector<BYTE> bytes(report.begin(), report.end());
        if (Injected(CallKind::SetFeature))
            return Record(CallKind::SetFeature, handle, bytes, 9, false);
        return Record(CallKind::SetFeature, handle, bytes, 9, m_inner.SetFeature(handle, report));
    }
    bool GetFeature(Handle handle, std::span<BYTE, 9> report) override {
        if (Injected(CallKind::GetFeature))
            return Record(CallKind::GetFeature, handle, {}, 9, false);
        const bool ok = m_inner.GetFeature(handle, report);
        return Record(CallKind::GetFeature, handle, {report.begin(), report.end()}, 9, ok);
    }

private:
    bool Injected(CallKind kind) {
        if (onCall)
            onCall(kind);
        auto it = m_fail.find(kind);
        if (it == m_fail.end() || it->second == 0)
            return false;
        if (it->second > 0)
            --it->second;
        return true;
    }
    bool Record(CallKind kind, Handle handle, std::vector<BYTE> bytes, std::size_t length, bool ok) {
        // Bulk transfers of many megabytes would make the record huge; keep the first bytes.
        if (m_calls.size() < kMaxRecords)
            m_calls.push_back({kind, handle, std::move(bytes), length, ok});
        return ok;
    }

    static constexpr std::size_t kMaxRecords = 200000;
    Transport& m_inner;
    std::map<CallKind, int> m_fail;
    std::vector<CallRecord> m_calls;
};

} // namespace pranvel::test
