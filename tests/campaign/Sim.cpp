/*
 * Runs one writer-sim process and reads it through text control requests. Start and Kill own the
 * process, while Attach only opens a channel to one started elsewhere. Every read or write goes
 * through Control, which answers nothing once the channel is gone. State narrows the bus's state
 * to this writer's section, and StateNumber pulls sizes and lengths out of it. Chip, Store and
 * PutChip split a transfer into windows of at most kWindow bytes, which ParseBytes reads back.
 * InsertBlankChip, ChipAreas and ChipLocked build operator-level actions and checks on the same
 * state text.
 */
#include "tests/campaign/Sim.h"

#include "tests/campaign/Plan.h"

#include "tests/e2e/WriterChain.h"

#include <signal.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdio>
#include <sstream>

namespace campaign {

namespace {

// Bytes a control reply carries comfortably: it shows each as two digits and a blank.
constexpr std::size_t kWindow = 16384;

// Finds the first `head` that starts a line or follows a blank, so "area=1 " is found in "chip
// die=slave area=1 " but not in "xarea=1 ". It returns the text from there to the line's end, or
// to the text's end when no line end follows, and empty when `head` is absent.
std::string Line(const std::string& text, const std::string& head) {
    std::size_t at = text.find(head);
    while (at != std::string::npos && at != 0 && text[at - 1] != '\n' && text[at - 1] != ' ')
        at = text.find(head, at + 1);
    if (at == std::string::npos)
        return {};
    return text.substr(at, text.find('\n', at) - at);
}

// The reply's bytes, two hex digits each, blanks or line ends between: read by hand,
// as a whole chip area is a million of them and a stream read takes longer than the
// command the check is about. Nothing when a word is not one byte's two digits.
std::optional<Bytes> ParseBytes(const std::string& text) {
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    Bytes bytes;
    // Each byte takes at least three characters ("0A "), so this bounds the count from above. For
    // example, "0A ff" gives 0x0A and 0xFF, while "ABC" or "0G" gives nothing.
    bytes.reserve(text.size() / 3 + 1);
    for (std::size_t at = 0; at < text.size();) {
        if (std::isspace(static_cast<unsigned char>(text[at]))) {
            ++at;
            continue;
        }
        const int high = digit(text[at]);
        const int low = at + 1 < text.size() ? digit(text[at + 1]) : -1;
        // The word must end right after its second digit, at a blank or the text's end, so three
        // digits in a row reject the whole reply instead of being read as a byte and a stray
        // digit.
        const bool ends = at + 2 >= text.size() || std::isspace(static_cast<unsigned char>(text[at + 2]));
        if (high < 0 || low < 0 || !ends)
            return std::nullopt;
        bytes.push_back(static_cast<BYTE>(high << 4 | low));
        at += 2;
    }
    return bytes;
}

} // namespace

std::optional<long> StateNumber(const std::string& state, const std::string& head, const std::string& key) {
    const std::string line = Line(state, head);
    // The key is looked for with a leading blank, so a key that ends another key does not match:
    // "size" is not found inside "xsize=".
    const std::size_t at = line.find(" " + key + "=");
    if (line.empty() || at == std::string::npos)
        return std::nullopt;
    try {
        // Skips the blank, the key and '='. Base 0 reads "0x400" as 1024 and "1024" the same, and
        // stol stops at the next blank, so "size=0x400 used=3" still gives 1024.
        return std::stol(line.substr(at + key.size() + 2), nullptr, 0);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

Sim::Sim(std::string socket, std::vector<std::string> writerKeys, int writer,
         std::vector<std::string> moreWriters)
    : m_socket(std::move(socket)), m_writerKeys(std::move(writerKeys)), m_writer(writer),
      m_moreWriters(std::move(moreWriters)) {}

Sim::~Sim() {
    // Thawed first, so a simulator left frozen by Freeze is running again when it is stopped.
    Thaw();
    e2e::StopWriterSim(m_pid);
}

bool Sim::Start(std::string& banner) {
    // A simulator this object still runs is killed and reaped first, so each Start begins from a
    // new process.
    Kill();
    std::vector<std::string> args;
    // With only extra writers given, the first writer still gets a --writer of its own with a
    // fixed key string, ahead of the extra ones. With neither, no arguments are passed at all.
    if (!m_writerKeys.empty() || !m_moreWriters.empty()) {
        std::string keys;
        for (const std::string& k : m_writerKeys)
            keys += (keys.empty() ? "" : " ") + k;
        args = {"--writer", keys.empty() ? std::string("pid=0x8009") : keys};
    }
    for (const std::string& more : m_moreWriters)
        args.insert(args.end(), {"--writer", more});
    banner.clear();
    m_pid = e2e::StartWriterSim(m_socket, args, banner);
    // The channel is opened whether or not the start succeeded; the return value tells which.
    m_channel = std::make_unique<pindle::SocketChannel>(m_socket, 5000);
    return m_pid > 0;
}

void Sim::Attach() {
    m_channel = std::make_unique<pindle::SocketChannel>(m_socket, 5000);
}

void Sim::Kill() {
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    // The process was killed and reaped above, so it leaves no zombie. The channel goes with it,
    // so Control answers nothing until Start or Attach.
    m_pid = -1;
    m_channel.reset();
}

void Sim::Freeze() {
    if (m_pid > 0)
        ::kill(m_pid, SIGSTOP);
}

void Sim::Thaw() {
    if (m_pid > 0)
        ::kill(m_pid, SIGCONT);
}

std::string Sim::State() {
    const std::string all = Ask("state");
    const std::string head = "[writer " + std::to_string(m_writer) + "]\n";
    const std::size_t at = all.find(head);
    if (at == std::string::npos)
        return all;
    // The section ends at the next writer's header or at the bus-wide "handles=" line, whichever
    // comes first, and keeps its own last line end. With neither, it runs to the end of the
    // answer; with no header, the whole answer is returned.
    const std::size_t end = std::min(all.find("\n[writer ", at + 1), all.find("\nhandles=", at + 1));
    return all.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
}

std::optional<sim::common::ControlAnswer> Sim::Control(const std::string& line) {
    if (!m_channel)
        return std::nullopt;
    return sim::common::SendControl(*m_channel, line);
}

std::string Sim::Ask(const std::string& line) {
    const auto answer = Control(line);
    // A refused request and a silent simulator both give empty text, so callers of Ask cannot tell
    // them apart.
    return answer && answer->accepted ? answer->text : std::string();
}

// The trace's last line begins with the frame's number ("#1399 w1 ..."), which is the
// count of frames served: asked thousands of times a run while a process fault waits
// for its frame, it must cost the simulator nothing, and the state sums every store
// and chip area.
long Sim::Frames() {
    const auto answer = Control("trace last=1");
    if (!answer || !answer->accepted)
        return -1;
    const std::string& text = answer->text;
    // Blank text means no frame has been served yet. Otherwise stol reads the digits after '#' and
    // stops at the blank, so "#1399 w1 ..." gives 1399.
    if (text.find_first_not_of(" \n") == std::string::npos)
        return 0; // no frame yet
    if (text.empty() || text[0] != '#')
        return -1;
    try {
        return std::stol(text.substr(1));
    } catch (const std::exception&) {
        return -1;
    }
}

std::optional<Bytes> Sim::Windows(const std::string& request, std::size_t size) {
    Bytes whole;
    whole.reserve(size);
    // Size 40000 asks for three windows: offsets 0, 16384 and 32768, with lengths 16384, 16384 and
    // 7232. Size 0 asks nothing and gives an empty result. Any refused, unparsable or short window
    // fails the whole read.
    for (std::size_t offset = 0; offset < size; offset += kWindow) {
        const std::size_t length = std::min(kWindow, size - offset);
        const auto answer =
            Control(request + " offset=" + std::to_string(offset) + " length=" + std::to_string(length));
        if (!answer || !answer->accepted)
            return std::nullopt;
        const auto part = ParseBytes(answer->text);
        if (!part || part->size() != length)
            return std::nullopt;
        whole.insert(whole.end(), part->begin(), part->end());
    }
    return whole;
}

namespace {

// A chip area's state line begins so.
std::string AreaHead(int area) {
    // Area 0x41 gives "chip die=slave area=1 " and area 3 gives "chip area=3 ". The trailing blank
    // keeps area=1 from matching area=10.
    return OnSlave(area) ? "chip die=slave area=" + std::to_string(area - kSlaveArea) + " "
                         : "chip area=" + std::to_string(area) + " ";
}

} // namespace

std::string Sim::ChipRequest(int area) const {
    return "chip writer=" + std::to_string(m_writer) +
           (OnSlave(area) ? " die=slave area=" + std::to_string(area - kSlaveArea)
                          : " area=" + std::to_string(area));
}

std::optional<Bytes> Sim::Chip(int area) {
    // The size comes from the writer's own state line for the area, so an area absent from the
    // state gives nothing without any chip request.
    const auto size = StateNumber(State(), AreaHead(area), "size");
    if (!size)
        return std::nullopt;
    return Windows(ChipRequest(area), static_cast<std::size_t>(*size));
}

std::optional<Bytes> Sim::Store(int kind) {
    const auto length = StateNumber(State(), "store kind=" + std::to_string(kind) + " ", "length");
    if (!length)
        return std::nullopt;
    return Windows("store writer=" + std::to_string(m_writer) + " kind=" + std::to_string(kind),
                   static_cast<std::size_t>(*length));
}

bool Sim::PutChip(int area, std::size_t offset, const Bytes& bytes) {
    // Sends uppercase hex, two characters a byte, at most kWindow bytes a request, each window at
    // `offset` plus its distance into `bytes`. An empty `bytes` sends nothing and succeeds. A
    // refused window stops the write, with the earlier windows already written.
    for (std::size_t at = 0; at < bytes.size(); at += kWindow) {
        const std::size_t length = std::min(kWindow, bytes.size() - at);
        std::string hex;
        hex.reserve(2 * length);
        char pair[3];
        for (std::size_t i = 0; i < length; ++i) {
            std::snprintf(pair, sizeof pair, "%02X", bytes[at + i]);
            hex += pair;
        }
        const auto answer =
            Control(ChipRequest(area) + " offset=" + std::to_string(offset + at) + " hex=" + hex);
        if (!answer || !answer->accepted)
            return false;
    }
    return true;
}

void InsertBlankChip(Sim& sim, const Job& job) {
    // The pending command is finished first, so it cannot change the blank chip afterwards.
    sim.FinishRun();
    const std::string state = sim.State();
    // Every area from 0 to 0xFF that the state lists is filled, the lock map and the slave's areas
    // included, each with the value BlankValue gives for the job and that area.
    for (int area = 0; area < 0x100; ++area)
        if (const auto size = StateNumber(state, AreaHead(area), "size"))
            sim.PutChip(area, 0,
                        Bytes(static_cast<std::size_t>(*size), BlankValue(job, static_cast<BYTE>(area))));
    sim.Ask("lock writer=" + std::to_string(sim.Writer()) + " value=0");
    // The slave die's lock is cleared only when the state lists a slave chip.
    if (state.find("\nchip die=slave ") != std::string::npos)
        sim.Ask("lock writer=" + std::to_string(sim.Writer()) + " value=0 die=slave");
}

std::vector<BYTE> ChipAreas(const std::string& state) {
    std::vector<BYTE> areas;
    for (int area = 0; area < 0x100; ++area)
        if (area != kLockMapArea && StateNumber(state, AreaHead(area), "size"))
            areas.push_back(static_cast<BYTE>(area));
    return areas;
}

bool ChipLocked(Sim& sim) {
    const std::string state = sim.State();
    // Matched as substrings of the writer's state, so a locked=1 on either the master's or the
    // slave's chip line counts.
    return state.find("chip locked=1") != std::string::npos ||
           state.find("chip die=slave locked=1") != std::string::npos;
}

} // namespace campaign
