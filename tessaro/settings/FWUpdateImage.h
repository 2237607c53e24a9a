// The writer firmware image the update writes: an Intel HEX file whose data all
// lie inside the application area 0x1200-0xF9FF. The image is loaded and checked
// whole before anything on the writer is erased, so a bad file never costs the
// writer its working firmware.
#pragma once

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

// The application area (unwritten bytes 0xFF), or nothing when the file cannot be
// read, has a damaged line, lacks its end record, holds a record type other than
// data, end, extended segment or extended linear address, or places a byte
// outside the area.
std::optional<std::vector<BYTE>> LoadFirmwareImage(const std::string& path);

} // namespace fwupdate
