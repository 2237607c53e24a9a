// Later processes of a case run as an ordinary user (nobody) instead of root, which the
// tests run as: permission bits stop such a user where they never stop root, so a file
// its user may not read is met only this way. The folders those processes share with
// the case (the writer simulator's socket, the writers' marks, the case's files) are
// opened to that user, and it gets a home and XDG folders of its own: the machine's
// marks are shared, as another user of the same machine shares them.
#pragma once

#include "platform/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

namespace e2e {

class AsOrdinaryUser {
public:
    static constexpr uid_t kUser = 65534;

    // False when the case cannot change its user here (it does not run as root, or has
    // no setpriv): an ordinary user already meets permission bits, and the case runs
    // its processes as they are.
    static bool Possible() { return ::geteuid() == 0 && ::access("/usr/bin/setpriv", X_OK) == 0; }

    // Opens what the case shares to the user: the case's temporary folder (to be
    // entered, not listed), the socket `socket` and the writers' marks.
    explicit AsOrdinaryUser(const std::filesystem::path& socket) {
        namespace fs = std::filesystem;
        m_user = platform::TempFolder() / "ordinary-user";
        for (const char* folder : kFolders)
            fs::create_directories(m_user / folder);
        OwnAll(m_user);
        ::chmod(platform::TempFolder().c_str(), 0711);
        ::chmod(socket.c_str(), 0666);
        if (const char* marks = std::getenv("QUILLON_WRITER_MARKS"); marks != nullptr && *marks == '/') {
            fs::create_directories(marks);
            OpenAll(marks);
            // A mark the user cannot set leaves its refused download unmarked: the
            // folders on the way (a test program's private folder) let it through.
            for (fs::path up = fs::path(marks).parent_path(); up != up.root_path(); up = up.parent_path()) {
                struct stat st {};
                if (::stat(up.c_str(), &st) == 0 && (st.st_mode & S_IXOTH) == 0)
                    ::chmod(up.c_str(), (st.st_mode & 07777) | S_IXOTH);
            }
        }
    }

    // A program that runs `program` with its arguments as the user, with a home and XDG
    // folders of its own (the case's processes keep theirs), written into `at` (its file
    // name is what the caller needs it to be).
    std::filesystem::path Wrap(const std::filesystem::path& program, const std::filesystem::path& at) const {
        std::ofstream script(at);
        script << "#!/bin/sh\n";
        for (const auto& [variable, folder] : kVariables)
            script << "export " << variable << "='" << (m_user / folder).string() << "'\n";
        script << "exec /usr/bin/setpriv --reuid=" << kUser << " --regid=" << kUser << " --clear-groups -- '"
               << program.string() << "' \"$@\"\n";
        script.close();
        ::chmod(at.c_str(), 0755);
        return at;
    }

private:
    static constexpr const char* kFolders[] = {"home", "config", "data", "cache", "state", "run", "tmp"};
    static constexpr std::pair<const char*, const char*> kVariables[] = {{"HOME", "home"},
                                                                         {"XDG_CONFIG_HOME", "config"},
                                                                         {"XDG_DATA_HOME", "data"},
                                                                         {"XDG_CACHE_HOME", "cache"},
                                                                         {"XDG_STATE_HOME", "state"},
                                                                         {"XDG_RUNTIME_DIR", "run"},
                                                                         {"TMPDIR", "tmp"}};

    static void OwnAll(const std::filesystem::path& folder) {
        ::chown(folder.c_str(), kUser, kUser);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
            ::lchown(entry.path().c_str(), kUser, kUser);
    }
    static void OpenAll(const std::filesystem::path& folder) {
        ::chmod(folder.c_str(), 0777);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
            ::chmod(entry.path().c_str(), entry.is_directory() ? 0777 : 0666);
    }

    std::filesystem::path m_user;
};

} // namespace e2e
