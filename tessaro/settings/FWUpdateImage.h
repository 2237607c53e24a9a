// The writer firmware image the update writes: an Intel HEX file read by the
// firmware image rule into the application area 0x1200-0xF9FF. The image is loaded
// and checked whole before anything on the writer is erased, so a bad file never
// costs the writer its working firmware.
#pragma once

#include "common/FirmwareHex.h"
#include "platform/wintypes.h"
#include "writer/protocol/WriterProtocol.h"

#include <optional>
#include <string>
#include <vector>

namespace fwupdate {

// The writer's application area as the protocol defines it.
inline constexpr DWORD kFwStart = writer::firmware::kImageStart;
inline constexpr DWORD kFwEnd = writer::firmware::kImageEnd;
inline constexpr DWORD kFwImageSize = writer::firmware::kImageSize;

// The application area (unwritten bytes 0xFF), or nothing when the firmware image
// rule refuses the file; `why` then says which line and why.
std::optional<std::vector<BYTE>> LoadFirmwareImage(const std::string& path,
                                                   quillon::fwhex::Outcome* why = nullptr);

} // namespace fwupdate
