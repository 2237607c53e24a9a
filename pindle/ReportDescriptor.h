// The report lengths a HID report descriptor declares, for the devices that are
// matched by them (the adapter's boot loader). hidapi has no call for the
// descriptor, so the hidraw node is asked directly (HIDIOCGRDESC).
#pragma once

#include "platform/wintypes.h"

#include <optional>
#include <span>
#include <string>

namespace pindle {

struct ReportLengths {
    WORD input = 0;  // bytes of the largest input report, report id included
    WORD output = 0; // likewise for output reports
};

// Walks the descriptor's short items; a report's length is the sum of size x count
// of its main items, in bytes, plus one for the report id (also when the device
// numbers no reports, as the host always sends the id byte 0).
ReportLengths ParseReportDescriptor(std::span<const BYTE> descriptor);

// The descriptor of a hidraw node; nothing when it cannot be read.
std::optional<ReportLengths> ReadReportLengths(const std::string& hidrawPath);

} // namespace pindle
