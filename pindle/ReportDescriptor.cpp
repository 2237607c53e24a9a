/*
 * Works out the largest input and output report lengths that a HID report descriptor declares.
 * ReadReportLengths asks a hidraw node for the descriptor's size, then for the descriptor itself,
 * and passes those bytes to ParseReportDescriptor. The parser adds up the bits of the Input and
 * Output items for each report id.
 */
#include "pindle/ReportDescriptor.h"
#include "pindle/Trace.h"

#include <algorithm>
#include <cerrno>
#include <map>

#include <fcntl.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace pindle {

ReportLengths ParseReportDescriptor(std::span<const BYTE> d) {
    // Report Size, Count and ID hold their last values for every later Input or Output item. Bits
    // declared before any Report ID are counted under id 0.
    DWORD size = 0, count = 0, id = 0;
    std::map<DWORD, DWORD> inBits, outBits;
    for (std::size_t i = 0; i < d.size();) {
        const BYTE prefix = d[i];
        // A long item is its prefix, a data-size byte, a tag byte and the data, so it spans 3
        // bytes plus the size given.
        if (prefix == 0xFE) { // long item: its data size follows
            if (i + 1 >= d.size())
                break;
            i += 3 + d[i + 1];
            continue;
        }
        // The low two bits code a data size of 0, 1, 2 or 4 bytes, with code 3 meaning 4. The data
        // is read as little-endian.
        const std::size_t n = (prefix & 3) == 3 ? 4 : (prefix & 3);
        if (i + 1 + n > d.size())
            break;
        DWORD value = 0;
        for (std::size_t k = 0; k < n; ++k)
            value |= static_cast<DWORD>(d[i + 1 + k]) << (8 * k);
        switch (prefix & 0xFC) {
        case 0x74:
            size = value;
            break; // Report Size
        case 0x94:
            count = value;
            break; // Report Count
        case 0x84:
            id = value;
            break; // Report ID
        case 0x80:
            inBits[id] += size * count;
            break; // Input
        case 0x90:
            outBits[id] += size * count;
            break; // Output
        default:
            break;
        }
        i += 1 + n;
    }
    auto longest = [](const std::map<DWORD, DWORD>& bits) {
        DWORD most = 0;
        for (const auto& [rid, b] : bits)
            most = std::max(most, b);
        // Example: Report Size 8 and Report Count 64 before an Input give 512 bits, so the input
        // length is (512 + 7) / 8 + 1 = 65. A direction with no items gives 0.
        return static_cast<WORD>(bits.empty() ? 0 : std::min<DWORD>((most + 7) / 8 + 1, 0xFFFF));
    };
    return {longest(inBits), longest(outBits)};
}

std::optional<ReportLengths> ReadReportLengths(const std::string& hidrawPath) {
    const int fd = ::open(hidrawPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        Trace("open(%s) for the report descriptor: %s", hidrawPath.c_str(), ErrnoText(errno).c_str());
        return std::nullopt;
    }
    int length = 0;
    hidraw_report_descriptor desc{};
    std::optional<ReportLengths> out;
    // The size is checked against the kernel's maximum before HIDIOCGRDESC copies that many bytes
    // into desc.value.
    if (::ioctl(fd, HIDIOCGRDESCSIZE, &length) == 0 && length > 0 && length <= HID_MAX_DESCRIPTOR_SIZE) {
        desc.size = static_cast<__u32>(length);
        if (::ioctl(fd, HIDIOCGRDESC, &desc) == 0)
            out = ParseReportDescriptor(std::span<const BYTE>(desc.value, desc.size));
    }
    if (!out)
        Trace("HIDIOCGRDESC(%s): %s", hidrawPath.c_str(), ErrnoText(errno).c_str());
    ::close(fd);
    return out;
}

} // namespace pindle
