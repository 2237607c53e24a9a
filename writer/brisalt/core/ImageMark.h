// The mark of a writer whose image is being replaced and was not seen to end whole:
// one entry per writer, named by its ID, in one folder of the machine that every user
// and process shares, so that the next process sees it too, whoever runs it, and
// whichever number the writer has by then. A download sets it when it is asked for and
// its seal takes it away; a Read sets it while it puts a chip's content where the
// download was.
//
// A host stopped between two parts of a download leaves a writer whose stores look
// whole: the parts not yet sent are simply absent (a voice IC's flash data, which a
// file without voice never sends, or the programme's auto command), and neither the
// writer's ROM flag nor the next run could tell that from a download that ended. A
// Read the host gave up on may still end in the writer, or not. Until the image is
// seen to end whole again, nothing is programmed, compared or checked against it,
// and it is not uploaded. The writer's seal says the same on every machine; the mark
// says it before the writer is asked, and for a download that never reached a writer.
//
// A download is asked for before its process knows which writer it goes to: the
// front end connects, and the writer's ID is read, only after that. Until then its
// mark is a start, `starting-<token>`, which its process holds locked while it lives
// and takes away once the writer's own mark stands. Another process waits for a
// start to end, as long as its process's start-up; a start whose process died before
// it knew its writer stands for every writer until a download is sealed.
//
// Every mark and start carries the moment its download was asked for, and a seal ends
// only those asked no later than its own download: two users share the writer, and a
// download one of them asked for while the other's still ran is the last one begun,
// whichever of the two ends first. Its mark, or its dead start, stands until a download
// asked after it is sealed.
#pragma once

#include "platform/unique_fd.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace brisalt {

// The key of a writer that could not be identified: its mark stands for every writer.
inline constexpr const char* kAnyWriter = "*";

// When a download was asked for: the machine's boot and the time since it began, which
// every process of the machine reads alike and nobody sets back (a wall clock can be).
struct AskTime {
    std::string boot; // the boot's ID (the minute it began where the kernel does not tell it)
    std::uint64_t ns = 0;

    static AskTime Now();
    // Whether a download asked at `other` was asked after this one. A mark of an earlier
    // boot, or one whose time cannot be read (made before marks carried one), never was.
    bool Precedes(const AskTime& other) const { return boot == other.boot && ns < other.ns; }
};

class ImageMark {
public:
    // The folder of the machine's marks: QUILLON_WRITER_MARKS, else the default.
    static std::filesystem::path MachineFolder();

    explicit ImageMark(std::filesystem::path folder) : m_folder(std::move(folder)) {}

    // Both return the cause when the mark could not be set or taken away (an empty
    // text when they could): the caller keeps it in the command log. A mark is set for
    // the download asked at `asked`; End takes away the writer's marks of downloads
    // asked no later than `upTo`.
    std::string Begin(const std::string& writer, const AskTime& asked) const;
    std::string End(const std::string& writer, const AskTime& upTo) const;
    // This process's hold on `writer` while a download of it runs: one download a writer
    // at a time on the machine, since the writer cannot tell two hosts' parts apart. The
    // cause when it could not be taken; `busy` when another process holds it.
    std::string HoldWriter(const std::string& writer, bool& busy);
    void ReleaseWriter(const std::string& writer);
    void ReleaseWriters() { m_held.clear(); }
    // Whether `writer` is marked (any entry of its name counts).
    bool IsOpen(const std::string& writer) const;
    // Whether no writer is marked: then no writer needs to be identified to know it.
    bool None() const;

    // This process's start: set (the cause when it could not be), ended, held. A start
    // is asked when the first start this process holds was (the console's own, made
    // before this library loaded, is the download's first moment), or at `asked` when
    // the download was asked for before.
    std::string BeginStart(const AskTime* asked = nullptr);
    std::string EndStart();
    bool Starting() const { return m_start.Valid(); }
    const AskTime& StartAsked() const { return m_startAsked; }
    // Whether another process's start stands for every writer: one whose process died,
    // or one still held after `patience` (a live start is waited for until then, and
    // `waiting` is called once when the wait begins).
    bool StartInDoubt(std::chrono::milliseconds patience, const std::function<void()>& waiting) const;
    // Takes away the starts, asked no later than `upTo`, of processes that died: a
    // download sealed after them ends them.
    void EndDeadStarts(const AskTime& upTo) const;

private:
    struct Starts {
        bool alive = false; // a process still starts
        bool dead = false;  // one died starting (or its start cannot be told)
    };
    std::string MakeFolder() const;
    // The other processes' starts, as they are now; with `endDeadUpTo`, the dead ones
    // asked no later are taken away.
    Starts LookAtStarts(const AskTime* endDeadUpTo) const;
    // The earliest start of this process that another part of it holds, if any.
    AskTime EarliestOwnStart() const;

    std::filesystem::path m_folder;
    std::map<std::string, platform::UniqueFd> m_held; // by writer
    platform::UniqueFd m_start;
    std::string m_startName;
    AskTime m_startAsked;
};

} // namespace brisalt
