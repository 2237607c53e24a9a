/*
 * Decides when a chip operation must be refused after a download that did not end sealed, and
 * judges the steps that had to be refused. SealWatch::Before reads the seal ahead of a download,
 * and SealWatch::After compares it afterwards to mark that writer sealed or unsealed. Later steps
 * ask MustRefuse. HoldRefusal then rewrites such a step's verdict, using a ChipImage that ReadChip
 * took before the step and ChipUnchanged compares against.
 */
#include "tests/campaign/Refusal.h"

#include "writer/protocol/DataKinds.h"

#include <algorithm>
#include <cstdio>

namespace campaign {

namespace {

namespace fi = writer::fileinfo;

constexpr const char* kRefusedAfterUnsealed =
    "after a download that did not end sealed, the chip operations are refused until one does";

} // namespace

// Gives nothing when the block is missing, too short to reach the end of the seal, or when every
// seal byte is zero.
std::optional<Bytes> SealOf(Sim& writer) {
    const auto block = writer.Store(writer::DATA_TYPE_FILE_INFORMATION);
    if (!block || block->size() < fi::kSealAt + fi::kSealSize)
        return std::nullopt;
    const Bytes seal(block->begin() + fi::kSealAt, block->begin() + fi::kSealAt + fi::kSealSize);
    if (std::all_of(seal.begin(), seal.end(), [](BYTE b) { return b == 0; }))
        return std::nullopt;
    return seal;
}

ChipImage ReadChip(Sim& writer) {
    // The run is finished first, so the image shows the chip after the command and not partway
    // through it.
    writer.FinishRun();
    ChipImage chip;
    std::vector<BYTE> areas = ChipAreas(writer.State());
    areas.push_back(kLockMapArea);
    for (BYTE area : areas)
        if (auto bytes = writer.Chip(area))
            chip.areas[area] = std::move(*bytes);
    chip.locked = ChipLocked(writer);
    return chip;
}

// Only the areas in `before` are compared, and the lock is checked before them. An area now
// missing counts as empty, so it shows up as a size difference.
std::optional<Broken> ChipUnchanged(const ChipImage& before, Sim& writer, const std::string& promise) {
    const ChipImage now = ReadChip(writer);
    if (now.locked != before.locked)
        return Broken{promise, now.locked ? "the chip was locked" : "the chip's lock was taken off"};
    for (const auto& [area, bytes] : before.areas) {
        const auto it = now.areas.find(area);
        const Bytes& after = it == now.areas.end() ? Bytes{} : it->second;
        if (after.size() != bytes.size())
            return Broken{promise, "area " + std::to_string(area) + " holds " + std::to_string(after.size()) +
                                       " bytes, not " + std::to_string(bytes.size())};
        // The sizes are already known to be equal here, so `after` covers the whole range.
        const auto diff = std::mismatch(bytes.begin(), bytes.end(), after.begin());
        if (diff.first != bytes.end()) {
            char text[96];
            std::snprintf(text, sizeof text, "area %d at 0x%zX: 0x%02X, was 0x%02X", area,
                          static_cast<std::size_t>(diff.first - bytes.begin()), *diff.second, *diff.first);
            return Broken{promise, text};
        }
    }
    return std::nullopt;
}

bool NeedsSealedDownload(Op op) {
    return op == Op::Program || op == Op::Verify || op == Op::BlankCheck || op == Op::Auto;
}

void SealWatch::Before(Sim& writer) {
    m_before = SealOf(writer);
}

void SealWatch::After(Sim* writer, bool ok, bool mayNotHaveBegun) {
    // A download killed after it stored its seal ended sealed, though it never said so.
    const std::optional<Bytes> seal = writer != nullptr ? SealOf(*writer) : std::nullopt;
    // A seal that is present and differs from the one read before counts as sealed even without
    // ok: for example, a kill after the seal was stored.
    const bool sealed = writer != nullptr && (ok || (seal && seal != m_before));
    if (mayNotHaveBegun && !sealed)
        return;
    if (writer == nullptr)
        m_unsealed = {true, true, true};
    else
        m_unsealed[static_cast<std::size_t>(std::clamp(writer->Writer(), 1, 2))] = !sealed;
}

bool SealWatch::MustRefuse(const Step& step, int writer) const {
    return NeedsSealedDownload(step.op) && m_unsealed[static_cast<std::size_t>(std::clamp(writer, 1, 2))];
}

void HoldRefusal(StepRecord& record, const std::optional<ChipImage>& before, Sim& writer) {
    record.mustRefuse = true;
    // Unverifiable and earlier false successes also become false successes, and any existing
    // detail is kept in parentheses. Crash and other verdicts fall through unchanged.
    if (record.verdict == Verdict::OkAndRight || record.verdict == Verdict::Unverifiable ||
        record.verdict == Verdict::FalseSuccess) {
        record.verdict = Verdict::FalseSuccess;
        record.promise = kRefusedAfterUnsealed;
        record.detail = "it reported success" + (record.detail.empty() ? "" : " (" + record.detail + ")");
        return;
    }
    if (record.verdict != Verdict::FailureWithText && record.verdict != Verdict::FailureWithoutText &&
        record.verdict != Verdict::Stopped)
        return;
    if (!before)
        return;
    if (auto broken = ChipUnchanged(*before, writer, "a refused operation leaves the chip as it was")) {
        record.verdict = Verdict::FalseSuccess;
        record.promise = broken->promise;
        record.detail = broken->detail;
    }
}

} // namespace campaign
