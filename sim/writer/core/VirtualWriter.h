// One simulated writer: its identity, its stores per data kind, the chip in its
// socket, its firmware flash, and the exchange engine that answers the command
// set. Deterministic: the device moves on only when the host polls it.
// The implementation is split by job: VirtualWriter.cpp (making, presence),
// WriterExchange.cpp (the command set's exchanges), WriterStores.cpp (stores per
// kind), WriterChip.cpp (chip commands), WriterFirmware.cpp (firmware flash),
// WriterFaults.cpp (armed faults) and WriterDump.cpp (state as text).
#pragma once

#include "common/ByteOrder.h"
#include "sim/writer/core/Config.h"
#include "sim/writer/core/DeviceDescription.h"
#include "writer/protocol/AreaLayout.h"
#include "writer/protocol/WriterProtocol.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace sim {

// The option and data images have no area number of their own on the bus; the
// simulator keeps them as areas 1 and 2 beside the program (0) and voice (3) areas.
inline constexpr BYTE kSimAreaOption = 1;
inline constexpr BYTE kSimAreaData = 2;

struct Chip {
    std::map<BYTE, std::vector<BYTE>> areas; // area number -> image, as the writer's description shows it
    // What the chip holds beyond that: a description that names an area smaller, or not at
    // all, hides the rest from the writer, and the chip keeps it until one names it again.
    std::map<BYTE, std::vector<BYTE>> hidden;
    // The byte an area holds once erased, by area number, as the last description the
    // writer took gives it; 0xFF for an area it names none for.
    std::map<BYTE, BYTE> blankValues;
    BYTE BlankOf(BYTE area) const {
        const auto it = blankValues.find(area);
        return it == blankValues.end() ? lathom::layout::kDefaultBlankValue : it->second;
    }
    bool locked = false;
    // The lock words the chip keeps (writer::kAreaLockMap): bits are only ever added,
    // and an erase of the chip clears them.
    std::array<BYTE, writer::kLockMapBytes> lockMap{};
    WORD LockWord(std::size_t word) const {
        return word < writer::kLockWords ? quillon::Le16(&lockMap[2 * word]) : 0;
    }
};

// The chips a writer programs in one socket: the master, the one chip of any IC, and
// the slave of a system-in-package IC, which the stage-B kinds describe and program.
enum class Die : std::size_t { Master = 0, Slave = 1 };
inline constexpr std::size_t kDies = 2;

// What a die takes from the writer's stores, by data kind.
struct DieKinds {
    BYTE description;
    BYTE autoCommand;              // the steps the die takes in an Auto, and in the others (the slave)
    BYTE readInto;                 // the ROM store a Read fills when no ROM kind came
    std::optional<BYTE> flashData; // the store of the voice area's data
};

struct WriterCounters {
    int commands = 0, acks = 0, writes = 0, reads = 0, features = 0;
    int opPolls = 0, sumPolls = 0, statusPolls = 0, resets = 0;
    // Frames of one host that reached the writer while another host's exchange was
    // open: two hosts sharing the writer, whatever either of them made of it.
    int shared = 0;
};

class VirtualWriter {
public:
    explicit VirtualWriter(WriterConfig config);

    // Transport calls; false is a failure on the bus.
    bool Command(std::span<const BYTE> block);
    bool Ack(std::size_t length, std::vector<BYTE>& out);
    bool Write(std::span<const BYTE> data);
    bool Read(std::size_t length, std::vector<BYTE>& out);
    bool SetFeature(std::span<const BYTE> report);
    bool GetFeature(std::span<const BYTE> request, std::vector<BYTE>& out);

    // Presence on the bus. A handle opened before the last unplug or reset is dead.
    bool Plugged() const { return m_plugged; }
    unsigned Epoch() const { return m_epoch; }
    void Unplug(int replugAfterFrames);
    void Replug();
    void Tick(); // one frame passed on the bus
    // The host (the bus's connection) whose frame reaches the writer next.
    void FrameFrom(std::uint64_t host);
    bool CountEnumeration(); // false while the writer is away after a reset
    bool FireOpenNull() { return FireBus(FaultKind::OpenNull, Call::Open); }
    bool FireCloseFail() { return FireBus(FaultKind::CloseFail, Call::Close) || FireUsb(Call::Close, -1); }
    bool FireOpenFail() { return FireUsb(Call::Open, -1); }

    void Arm(const Fault& fault) { m_faults.push_back(fault); }
    void ClearFaults() { m_faults.clear(); }
    // The chip command the writer runs goes on to its end, as the writer's own clock
    // takes it when no host polls it (one that gave up on it); its planned result stands.
    void FinishRun();
    const std::vector<Fault>& Faults() const { return m_faults; }

    const WriterConfig& Config() const { return m_config; }
    // Changes identity or behaviour keys of a writer on the bus (as a replug with a
    // changed identity would); false with reasons, and nothing changed, on a bad key.
    bool Reconfigure(const common::KeyList& keys, std::vector<std::string>& errors);
    std::map<BYTE, std::vector<BYTE>>& Stores() { return m_stores; }
    // Puts data into the store of a kind as a download would: the writer information and
    // the adapter block change with it, and a ROM kind becomes what Write programs.
    // Display data (kind 33) go to the part of sub-data type `sub`.
    void Load(BYTE kind, std::vector<BYTE> data, BYTE sub = 0) { StoreDownload(kind, std::move(data), sub); }
    std::vector<BYTE>& Info() { return m_info; }
    std::vector<BYTE>& Adapter() { return m_adapter; }
    Chip& GetChip(Die die = Die::Master) { return m_dies[static_cast<std::size_t>(die)].chip; }
    std::vector<BYTE>& Flash() { return m_flash; }
    BYTE RomFlag() const;
    // What the chip in the socket answers to the device check.
    WORD ChipId() const;
    // The 64-byte reply of a get sub-command, in place of what the writer would say.
    void SetGetReply(BYTE sub, std::vector<BYTE> reply) { m_getReplies[sub] = std::move(reply); }
    void ForceRomFlag(int flag) { m_forcedRomFlag = flag; }
    bool Bootloader() const { return m_bootloader; }
    bool SignatureValid() const;
    const WriterCounters& Counters() const { return m_counters; }
    void ResetCounters() { m_counters = {}; }
    // The lengths of the data blocks of the last transfer, as they came over the bus.
    const std::vector<std::size_t>& LastBlocks() const { return m_lastBlocks; }
    BYTE LastSubType() const { return m_lastSubType; }
    // The display-data parts by sub-data type, each as its last download left it (the
    // security part carries the burn limit and the transformed file code and password).
    const std::map<BYTE, std::vector<BYTE>>& LcdParts() const { return m_lcdParts; }
    std::vector<std::string>& Violations() { return m_violations; }
    // The last downloaded device description the writer took, which sized the chip;
    // empty while the scenario's sizes hold.
    const std::optional<DeviceDescription>& Ddf(Die die = Die::Master) const {
        return m_dies[static_cast<std::size_t>(die)].ddf;
    }
    std::string Dump() const;

private:
    enum class Stage { Idle, OpPoll, Data, SumPoll, FwData, FwStatus };

    struct Exchange {
        Stage stage = Stage::Idle;
        writer::Block cmd{};
        int busyLeft = 0;
        bool download = false;
        bool afterData = false; // 0x14: the poll after its data block
        BYTE kind = 0;
        std::vector<BYTE> buffer;
        std::size_t length = 0; // bytes of the data phase
        std::size_t done = 0;
        int blocks = 0; // blocks moved so far
        WORD sum = 0;
        DWORD fwAddress = 0;
    };

    // What a chip command leaves on one die once it ends well.
    struct DieEffect {
        std::vector<std::pair<BYTE, std::vector<BYTE>>> effect; // areas to write
        bool lock = false;
        bool unlock = false;
        std::array<BYTE, writer::kLockMapBytes> lockAdd{}; // lock bits set
        int readBack = -1;                                 // area copied to the ROM store
        DWORD readOffset = 0, readSize = 0;
        std::vector<BYTE> readAlso; // a whole-chip read: the described option and data areas too
        bool userData = false;      // the chip got the next user-specified values
    };

    struct Run {
        BYTE code = 0;
        BYTE area = 0;
        DWORD address = 0; // as reported
        DWORD stop = 0;
        BYTE result = 0;
        std::array<DieEffect, kDies> dies;
    };

    // A die: the chip, the description the writer took for it, and which of the
    // writer's ROM stores is its programme.
    struct DieState {
        Chip chip;
        std::optional<DeviceDescription> ddf;
        int romKind = -1;
        bool romFromChip = false; // the image was read from the chip, not downloaded
    };

    // The die a plan or a store at hand belongs to; the chip commands plan each die in
    // turn with it.
    class OnDie {
    public:
        OnDie(const VirtualWriter& w, Die die) : m_w(w), m_saved(w.m_die) { m_w.m_die = die; }
        ~OnDie() { m_w.m_die = m_saved; }
        OnDie(const OnDie&) = delete;
        OnDie& operator=(const OnDie&) = delete;

    private:
        const VirtualWriter& m_w;
        Die m_saved;
    };
    DieState& Cur() { return m_dies[static_cast<std::size_t>(m_die)]; }
    const DieState& Cur() const { return m_dies[static_cast<std::size_t>(m_die)]; }
    DieState& Master() { return m_dies[static_cast<std::size_t>(Die::Master)]; }
    const DieState& Master() const { return m_dies[static_cast<std::size_t>(Die::Master)]; }
    DieEffect& On(Run& run) const { return run.dies[static_cast<std::size_t>(m_die)]; }
    static const DieKinds& KindsOf(Die die);
    static Die DieOf(BYTE kind);
    static std::span<const BYTE> KindsMadeFor(BYTE description);
    const DieKinds& Kinds() const { return KindsOf(m_die); }
    // Whether a chip command acts on the slave as well: the slave is described and its
    // operation set (its automatic command) names the command's step.
    bool SlaveTakes(BYTE code) const;
    BYTE SlaveStepOf(BYTE code) const;

    bool FireUsb(Call call, int blockIndex, std::span<const BYTE> incoming = {});
    bool FireBus(FaultKind kind, Call call);
    Fault* Fire(FaultKind kind, Poll poll);
    // The answer of an armed busy fault on this poll, in place of the writer's own.
    std::optional<BYTE> ArmedBusy(Poll poll);
    // The writer's own busy answers: true, one fewer left, while any are.
    static bool OwnBusy(int& left) {
        if (left <= 0)
            return false;
        --left;
        return true;
    }
    void Violation(const std::string& what);
    void Abort() {
        m_ex = {};
        m_run = {};
        m_running = false;
    }

    bool StatusCommand(const writer::Block& b);
    void OperationPoll();
    void ChecksumPoll();
    void StatusBlock();
    // The code the writer refuses a command with at its operation poll, or ACK_DONE.
    BYTE Refusal(const writer::Block& b) const;
    // Whether the writer holds what a chip command that programs, verifies or
    // checks against the downloaded image needs.
    bool HoldsDataFor(const writer::Block& b) const;
    bool UploadLocked() const;
    void DropStore(BYTE kind);
    void StartTransfer(const writer::Block& b);
    void StartChip(const writer::Block& b);
    void StartFirmware(const writer::Block& b);
    void FinishData();
    void Accepted();
    writer::Block RunStatus();
    void ApplyRun();
    void ReadIntoStore(BYTE area, DWORD offset, DWORD size);
    void RefreshRomChecksum();
    void Reset();
    void StartApplication();
    void ForgetStores();
    void SetSignatureFor(bool bootloader);
    bool FireEraseFail(DWORD page);
    void FireReadBack();

    std::vector<BYTE> UploadContent(BYTE kind, std::size_t length) const;
    std::vector<BYTE> NextUserData(std::size_t length) const;
    static std::size_t UserDataRecords(std::span<const BYTE> block);
    static DWORD UserDataValue(std::span<const BYTE> block, std::size_t k, DWORD chips);
    void StoreDownload(BYTE kind, std::vector<BYTE> data, BYTE sub);
    std::vector<BYTE> GetReply(const writer::Block& b) const;
    std::vector<BYTE>& Area(BYTE area);
    std::size_t AreaSize(BYTE area) const;
    const std::vector<BYTE>* Source(BYTE area) const;
    DWORD SourceBase(BYTE area) const; // where the area's image starts in its source
    std::optional<DdfImage> ImageOf(BYTE area) const;
    BYTE AreaOfRecord(BYTE record) const;
    DWORD RangeUnit(BYTE area) const;
    void TakeDeviceDescription(std::span<const BYTE> area);

    // The plan of a chip command, in named steps (WriterChip.cpp).
    struct ChipTarget {
        BYTE area = writer::kAreaProgram;
        DWORD offset = 0;
        DWORD size = 0;
        bool whole = false;
        DWORD base = 0; // the area's reported addresses count from here
    };
    Run PlanChip(const writer::Block& b);
    // The plan of the die at hand for the command, and its effect once the run ends well.
    void PlanOn(Run& run, const writer::Block& b, const ChipTarget& t);
    void ApplyOn(DieEffect& effect);
    ChipTarget TargetOf(const writer::Block& b) const;
    BYTE SourceByte(BYTE area, DWORD i) const;
    static void Fail(Run& run, const ChipTarget& t, BYTE code, DWORD at);
    void FailIn(Run& run, const ChipTarget& t, BYTE code, BYTE area, DWORD at) const;
    bool AutoActsOnVoice() const;
    void ProgramEffect(Run& run, BYTE area, DWORD offset, DWORD size);
    void EraseEffect(Run& run, BYTE area, DWORD offset, DWORD size);
    long FirstDifference(BYTE area, DWORD offset, DWORD size);
    std::vector<BYTE> DescribedAreas(const ChipTarget& t) const;
    void PlanWrite(Run& run, const ChipTarget& t);
    void PlanVerify(Run& run, const ChipTarget& t);
    void PlanRead(Run& run, const ChipTarget& t);
    void PlanBlankCheck(Run& run, const ChipTarget& t);
    long FirstNotBlank(const std::vector<BYTE>& image, BYTE area, DWORD offset, DWORD size) const;
    void PlanEraseAll(Run& run);
    void PlanAuto(Run& run, const ChipTarget& t);
    void WriteUserData(Run& run, std::map<BYTE, std::vector<BYTE>>& images);
    std::optional<BYTE> UserDataArea(BYTE dataType) const;
    void PlanWriteIc(Run& run, const ChipTarget& t);
    void PlanArmedCode(Run& run, const ChipTarget& t);
    // Partial lock: whether a lock bit is one the description's lock map gives pages to,
    // and the first byte of a program-area span that lies in a page the chip keeps locked.
    bool IsPartialLockBit(unsigned word, unsigned bit) const;
    std::optional<DWORD> FirstLockedByte(BYTE area, DWORD offset, DWORD size) const;
    void AddLockBits(Run& run, std::span<const BYTE> bytes, std::size_t at);
    void ApplyLockBits(const DieEffect& effect);
    // The byte spans of an area that an auto-command segment names (the whole image when
    // it names none of that area, or `whole`).
    using Spans = std::vector<std::pair<DWORD, DWORD>>;
    Spans AutoSpans(std::span<const BYTE> block, std::size_t segmentAt, std::size_t countAt, BYTE area,
                    bool whole, DWORD areaSize) const;

    WriterConfig m_config;
    bool m_plugged = true;
    unsigned m_epoch = 0;
    int m_replugIn = -1;
    int m_absentEnums = 0;
    int m_initLeft = 0;
    bool m_bootloader = false;

    std::vector<BYTE> m_info;
    std::vector<BYTE> m_adapter;
    std::map<BYTE, std::vector<BYTE>> m_stores;
    std::map<BYTE, std::vector<BYTE>> m_lcdParts;
    std::set<BYTE> m_brokenOff; // kinds whose last download was accepted and never ended
    DWORD m_userDataChips = 0;  // chips programmed with the stored user-specified data
    int m_forcedRomFlag = -1;
    std::array<DieState, kDies> m_dies;
    mutable Die m_die = Die::Master;
    std::vector<BYTE> m_flash;
    int m_eraseLeft = 0;
    BYTE m_erasePage = 0;
    bool m_restartAfterErase = false;
    bool m_eraseStuck = false; // an armed erase failure: the status stays busy
    BYTE m_power = 0, m_io = 0, m_i2c = 0;
    std::array<BYTE, 512> m_ram{};
    std::map<BYTE, std::vector<BYTE>> m_getReplies;

    std::vector<BYTE> m_ack;  // the acknowledgement waiting to be read
    std::uint64_t m_host = 0; // whose frame reached the writer last
    Exchange m_ex;
    Run m_run;
    bool m_running = false;
    std::vector<std::size_t> m_lastBlocks;
    BYTE m_lastSubType = 0;

    std::vector<Fault> m_faults;
    std::vector<std::string> m_violations;
    WriterCounters m_counters;
};

} // namespace sim
