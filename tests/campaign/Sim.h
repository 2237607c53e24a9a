// A writer-sim of one seed's own, on a private socket: started, killed, frozen and
// restarted by the campaign, and read through its control requests. Chip areas and
// stores larger than one control reply are read in windows.
#pragma once

#include "platform/wintypes.h"
#include "sim/common/ControlClient.h"

#include <sys/types.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace campaign {

struct Job;

using Bytes = std::vector<BYTE>;

class Sim {
public:
    // `writerKeys`: the default writer's scenario keys (none: the default writer);
    // `moreWriters`: the scenario keys of writers 2, 3, ... on the same bus. The
    // chip, store and state requests go to writer `writer`.
    Sim(std::string socket, std::vector<std::string> writerKeys, int writer = 1,
        std::vector<std::string> moreWriters = {});
    ~Sim();
    Sim(const Sim&) = delete;
    Sim& operator=(const Sim&) = delete;

    // Starts it (again, after a kill): a fresh writer with a blank chip and no stores.
    // False with what it said in `banner`.
    bool Start(std::string& banner);
    // Talks to a simulator someone else started on the socket; it is not stopped here.
    void Attach();
    void Kill();
    void Freeze();
    void Thaw();
    // The chip command the writer still runs for a process that gave up on it ends, as
    // time ends it in a writer that nobody polls: its effect is that command's.
    void FinishRun() { Ask("finish writer=" + std::to_string(m_writer)); }
    bool Running() const { return m_pid > 0; }
    const std::string& Socket() const { return m_socket; }
    int Writer() const { return m_writer; }
    pid_t Pid() const { return m_pid; }

    // One control request; nothing when the simulator does not answer.
    std::optional<sim::common::ControlAnswer> Control(const std::string& line);
    // The answer's text when the request was accepted, else empty.
    std::string Ask(const std::string& line);

    // The state of this object's writer: its own section of the bus's state.
    std::string State();
    // Frames served since the start (as the state's "frames=" counts them); -1 when it
    // does not answer.
    long Frames();
    // A chip area or a store, whole; nothing when there is no such area or store.
    std::optional<Bytes> Chip(int area);
    std::optional<Bytes> Store(int kind);
    // Writes bytes into a chip area from `offset` (what the operator's new chip holds).
    bool PutChip(int area, std::size_t offset, const Bytes& bytes);

private:
    std::string ChipRequest(int area) const;
    std::optional<Bytes> Windows(const std::string& request, std::size_t size);

    std::string m_socket;
    std::vector<std::string> m_writerKeys;
    int m_writer;
    std::vector<std::string> m_moreWriters;
    pid_t m_pid = -1;
    std::unique_ptr<pindle::SocketChannel> m_channel;
};

// The operator takes the chip out of the socket and puts a blank one in: every area
// erased, the lock off. As an operator waits for the writer's busy light, a command
// the host gave up on first ends in the writer.
void InsertBlankChip(Sim& sim, const Job& job);

// The simulator's area of a chip's partial-lock map.
inline constexpr int kLockMapArea = 0x80;
// A system-in-package IC's slave chip: its areas are counted from here (its code
// kSlaveArea, its options kSlaveArea + 1); the areas below are the master's.
inline constexpr int kSlaveArea = 0x40;
inline constexpr bool OnSlave(int area) {
    return area >= kSlaveArea && area < kLockMapArea;
}
// The chip's areas as the simulator's state lists them, the lock map left out.
std::vector<BYTE> ChipAreas(const std::string& state);
// Either chip of the IC locked.
bool ChipLocked(Sim& sim);

// "key=" of a state line that begins with `head` ("chip area=1 "); nothing when absent.
std::optional<long> StateNumber(const std::string& state, const std::string& head, const std::string& key);

} // namespace campaign
