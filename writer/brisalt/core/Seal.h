// The seal of a completed download: a random token that the download's last act
// stores in the writer's file information. Only a download that ran to its end
// leaves one, and every download clears it first, so a writer that any host, on
// any machine, left half-written holds none; two downloads never share one.
#pragma once

#include "platform/wintypes.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace brisalt {

// The seal's bytes (writer::fileinfo); the kinds' names stay out of this header,
// which the operation layer's files share with the exported header's own.
using SealToken = std::vector<BYTE>;

// The text of an operation refused because the writer holds a complete download that is
// not the one this front end's user last chose.
inline constexpr const char* kOtherDownloadText =
    "The writer holds another download than this one ! Please download the file again.";

// A fresh token from the system's random source, never all zero; nothing when that
// source fails (`cause` then says why).
std::optional<SealToken> NewSealToken(std::string& cause);

// The file-information block as the writer is to store it: `block` (150 bytes, or a
// zero block when the download has none) with `token` in the seal's bytes, or with
// those bytes zero when there is none, and its sums made again.
std::vector<BYTE> WithSeal(std::span<const BYTE> block, const std::optional<SealToken>& token);

// The seal of a full block read from a writer whose sums all hold; nothing otherwise.
std::optional<SealToken> SealOf(std::span<const BYTE> block);

} // namespace brisalt
