// The writer link: the table of open writers and every command of the writer's
// USB command set, run over a Transport. The library's exports forward to one
// instance; tests build their own over the simulator.
#pragma once

#include "writer/pranvel/core/Transport.h"
#include "writer/protocol/WriterProtocol.h"

#include "platform/wintypes.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace pranvel {

inline constexpr int kMaxWriters = 8;
inline constexpr int kOk = writer::kResultOk;
inline constexpr int kChecksumError = writer::kResultChecksum;
inline constexpr int kUsbError = writer::kResultUsb;

// Time limits and pauses of the exchanges, in milliseconds of the platform clock.
inline constexpr DWORD kAckPollTimeoutMs = 100000;
inline constexpr DWORD kFirmwareWaitMs = 2000;
inline constexpr DWORD kChecksumPauseMs = 30;

enum class PollMode : BYTE { Operation = 1, Checksum = 2 };

// Why the last USB failure (result 254) came: the writer did not answer within a time
// limit, or the transport failed the call at once (the writer refused it, or is gone).
enum class UsbFailure : int { None = 0, NoAnswer = 1, Failed = 2 };
// A transport call that fails only after this long has waited out its time limit.
inline constexpr long kSlowFailureMs = 500;

using Block8 = writer::Block;

class Link {
public:
    explicit Link(Transport& transport);

    // The WriterSetting.ini that AdjustWriter reads; by default the one beside the host program
    // (the executable of this process, not the folder of these libraries).
    void SetSettingFile(std::filesystem::path file) { m_settingFile = std::move(file); }
    std::filesystem::path SettingFile() const;
    // The file's place in `folder` (its name in any case, or the usual name when
    // there is none); the folder is read again only once it has changed.
    static std::filesystem::path SettingFileIn(const std::filesystem::path& folder);

    // ---- Connection and numbering
    int ConnectToWriter();
    int DisConnectWriter();
    int SelectWriter(int writer);
    int GetNumberOfWriter() const { return m_count; }
    int GetCurrentWriter() const { return m_count == 0 ? 0 : m_currentIndex + 1; }
    int AdjustWriter();
    // The ID WriterSetting.ini lists for number `writer` when no writer found carries it
    // (that number is refused); empty otherwise.
    const std::string& AbsentWriterId(int writer) const;
    Handle CurrentHandle() const { return m_current; }
    // The ID of writer number `writer` (0: the current one) as WriterSetting.ini lists
    // it, from the writer information the writer uploads; empty when it cannot be read.
    // Read once per open handle: a closed handle, or writer information downloaded to
    // it, drops what was read.
    std::string WriterId(int writer);
    Handle TableEntry(int index) const { return m_table.at(static_cast<std::size_t>(index)); }

    // ---- Bulk transfers
    int Download(BYTE kind, DWORD length, const BYTE* data, BYTE subType);
    int Upload(BYTE kind, DWORD length, BYTE* data, BYTE subType);
    int Progress() const { return m_progress.load(std::memory_order_relaxed); }
    UsbFailure LastUsbFailure() const { return static_cast<UsbFailure>(m_lastFailure.load()); }

    // ---- Chip commands: a command block sent once, then the operation poll
    int RangeCommand(BYTE code, BYTE area, DWORD offset, DWORD size);
    int EraseRange(BYTE area, DWORD offset, DWORD size);
    int SimpleCommand(BYTE code);
    int EasyPlayReset(BYTE a1, BYTE a2, BYTE a3);

    // ---- Writer state
    int GetWriterVersion(WORD* version, WORD* purpose, BYTE* type, BYTE* flashRomId, BYTE* minorVersion);
    int GetRomFlag(BYTE* flag);
    int GetWriterStatus(BYTE* status);
    int CheckDevice(WORD* deviceType);
    void ResetWriter();

    // ---- Addressed commands (writer number 1-based)
    int TestMachine(BYTE writer, BYTE startFlag);
    int SetCommand(BYTE writer, const Block8& block);
    int SetRAM(BYTE writer, WORD address, BYTE length, const BYTE* data);
    int WriteIC(BYTE type, DWORD offset, WORD size, BYTE flag, const BYTE* data);
    int GetCommand(const Block8& block, BYTE* out, std::size_t outSize);

    // ---- Writer firmware
    DWORD GetDeviceInfo(BYTE* info);
    DWORD EraseFWPage(DWORD page);
    DWORD WriteFW(DWORD address, DWORD length, const BYTE* buffer);
    DWORD ReadFW(DWORD address, DWORD length, BYTE* buffer);
    DWORD WriteSignature(DWORD signature0, DWORD signature1);

    // ---- Exchange primitives (public for the tests of their limits)
    int AckPoll(Handle handle, PollMode mode, DWORD expectedSum = 0);
    int FirmwareStatusWait(Handle handle);

private:
    // A writer that stopped answering makes the transport fail the calls after the one
    // that timed out at once: until a call succeeds again, those stay a time-out.
    void NoteFailure(UsbFailure why) {
        if (why != UsbFailure::Failed || LastUsbFailure() != UsbFailure::NoAnswer)
            m_lastFailure.store(static_cast<int>(why));
    }
    // A transport call, its failure noted with how it came.
    template <typename Call> bool Timed(Call&& call);
    bool SendCommand(Handle handle, const Block8& block, int tries);
    bool ReadAck(Handle handle, Block8& ack, int tries);
    // The handle of writer number `writer` (1-based), or null when out of range or closed.
    Handle AddressedHandle(BYTE writer) const;
    int SendAndPoll(Handle handle, const Block8& block, int tries);
    // Sends a firmware command once and checks its inverted-code acknowledgement.
    bool SendFirmwareCommand(Handle handle, const Block8& block);
    // Moves `size` bytes at offset `at` of the caller's buffer in one data block.
    using BlockMover = std::function<bool(Handle, std::size_t at, std::size_t size)>;
    int Bulk(bool download, BYTE kind, DWORD length, BYTE subType, const BlockMover& move,
             std::span<const BYTE> sumOver);

    // What a handle's writer information said; taken away with the handle.
    void ForgetId(Handle handle);
    std::string ReadId(Handle handle);

    Transport& m_transport;
    std::vector<std::pair<Handle, std::string>> m_ids;
    std::array<Handle, kMaxWriters> m_table{};
    std::array<std::string, kMaxWriters> m_absentIds{};
    int m_count = 0;
    int m_currentIndex = 0;
    Handle m_current = nullptr;
    std::atomic<int> m_progress{0};
    std::atomic<int> m_lastFailure{0};
    std::optional<std::filesystem::path> m_settingFile;
};

} // namespace pranvel
