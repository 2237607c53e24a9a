/*
 * Writes the console log. DefaultLogPath names a file under the local application data folder and
 * makes its folder. AppendConsoleLog opens the file for appending and writes a separator of 57 '='
 * characters, a record-time line and each console line. It returns the first errno it meets.
 */
#include "sollum/core/ConsoleLog.h"

#include "platform/paths.h"
#include "platform/regular_file.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

namespace sollum {

std::filesystem::path DefaultLogPath(std::string_view swName) {
    std::error_code ec;
    const std::filesystem::path folder = platform::LocalAppDataFolder() / "Orvane" / "Quillon";
    std::filesystem::create_directories(folder, ec); // a missing folder shows as a failed save
    return folder / (std::string(swName) + "_Yelm_Log.TXT");
}

int AppendConsoleLog(const std::filesystem::path& file, std::span<const std::string> lines,
                     const std::tm& localTime) {
    const int fd = platform::OpenRegularFile(file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0) {
        return errno;
    }
    // The descriptor is wrapped in a stdio stream for formatted writes. If that fails, the
    // descriptor is closed here, since no FILE owns it yet.
    std::FILE* raw = ::fdopen(fd, "a");
    if (raw == nullptr) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(raw, &std::fclose);
    // The first failing call's errno says why (a full disk says so at the write or
    // at the close that flushes).
    int error = 0;
    const auto check = [&error](bool ok) {
        if (!ok && error == 0) {
            // errno is zeroed before the writes, so a failure that sets no errno is reported as
            // EIO rather than as 0, which would read as success.
            error = errno != 0 ? errno : EIO;
        }
        return ok && error == 0;
    };
    errno = 0;
    bool ok = check(std::fputs(std::string(57, '=').append("\n").c_str(), out.get()) >= 0);
    // The fields are unpadded, with 1900 added to tm_year and 1 to tm_mon, so single-digit values
    // print as one character.
    ok = ok && check(std::fprintf(out.get(), "Record Time : %d/%d/%d %d:%d:%d\n", localTime.tm_year + 1900,
                                  localTime.tm_mon + 1, localTime.tm_mday, localTime.tm_hour,
                                  localTime.tm_min, localTime.tm_sec) > 0);
    for (const std::string& line : lines) {
        ok = ok && check(std::fwrite(line.data(), 1, line.size(), out.get()) == line.size() &&
                         std::fputc('\n', out.get()) != EOF);
    }
    // Closing flushes, so a write error may show only here. release hands the stream to fclose, so
    // the unique_ptr does not close it a second time.
    check(std::fclose(out.release()) == 0);
    return error;
}

} // namespace sollum
