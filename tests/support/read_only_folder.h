// A folder that this process and the processes it starts cannot write, as an
// installed program folder is to its users. Permission bits stop an ordinary
// user but not root, so under root the folder is bound read-only onto itself in a
// mount namespace of this process's own (which its children inherit).
#pragma once

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

namespace quillon_test {

// Empty on success, else why the folder could not be made read-only. Call it
// while the process has a single thread (unshare refuses otherwise).
inline std::string MakeFolderReadOnly(const std::filesystem::path& folder) {
    if (::geteuid() != 0) {
        std::error_code ec;
        std::filesystem::permissions(
            folder,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                std::filesystem::perms::group_read | std::filesystem::perms::group_exec |
                std::filesystem::perms::others_read | std::filesystem::perms::others_exec,
            ec);
        return ec ? ec.message() : std::string();
    }
    static const std::string kNamespace = [] {
        if (::unshare(CLONE_NEWNS) != 0)
            return std::string("unshare: ") + std::strerror(errno);
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return std::string("private mounts: ") + std::strerror(errno);
        return std::string();
    }();
    if (!kNamespace.empty())
        return kNamespace;
    if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0)
        return std::string("bind: ") + std::strerror(errno);
    if (::mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
        return std::string("read-only: ") + std::strerror(errno);
    return {};
}

// Makes `folder` writable again (before it is removed).
inline void MakeFolderWritable(const std::filesystem::path& folder) {
    if (::geteuid() == 0) {
        ::umount2(folder.c_str(), MNT_DETACH);
        return;
    }
    std::error_code ec;
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
}

} // namespace quillon_test
