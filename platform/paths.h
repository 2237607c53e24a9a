// Folders and files the system finds by rule rather than by name: the program
// folder, the user's local application data, the process's private temporary
// folder, and names that Windows would match without case.
#pragma once

#include "platform/export.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace platform {

// The program folder: where every program and library of the system lies, found
// from this library's own location (it always lies there too), so a test program
// elsewhere still finds the system's files.
PLATFORM_API std::filesystem::path ProgramFolder();

// The folder of the module (program or shared library) that contains `address`.
PLATFORM_API std::filesystem::path ModuleFolder(const void* address);

// The user's home folder ($HOME, else the password database, else "/").
PLATFORM_API std::filesystem::path HomeFolder();

// The user's local application data folder ($XDG_DATA_HOME, else ~/.local/share),
// created when missing. Callers append their own "Orvane/Quillon".
PLATFORM_API std::filesystem::path LocalAppDataFolder();

// The system's temporary folder, shared by every process ($TMPDIR when it names a
// folder, else /tmp): for files the user makes there and keeps after the program
// ends. Never for decoded driver text or the system's fixed-name files, which go
// to TempFolder().
PLATFORM_API std::filesystem::path SystemTempFolder();

// A file of `name` in SystemTempFolder() that this process made: `name` itself when
// no file holds it or the file there is still the one this process made or last
// wrote (NoteSharedTempFile), else the first of "stem-1.ext",
// "stem-2.ext", ... that no file holds. A new one is made empty at once (never
// through a link), so no other process or user takes the name meanwhile and no
// file of theirs is ever written over. When the shared folder takes no file, the
// same in TempFolder(). Empty when no file could be made at all.
PLATFORM_API std::filesystem::path ClaimSharedTempFile(const std::filesystem::path& name);
// After this process replaced a claimed file by a save of its own (a new file
// renamed over it), the file now at `path` is still its own.
PLATFORM_API void NoteSharedTempFile(const std::filesystem::path& path);

// Whether files can be made and replaced in `folder` by this process (a read-only
// installation or mount is not, whoever runs it).
PLATFORM_API bool FolderIsWritable(const std::filesystem::path& folder);

// The user's own folders for the system's files, $XDG_CONFIG_HOME (else
// ~/.config) and $XDG_DATA_HOME (else ~/.local/share), under the maker's and the
// product's names; created when missing.
enum class UserFolder { Config, Data };
PLATFORM_API std::filesystem::path UserFolderOf(UserFolder kind);

// Where a file that ships in `programFolder` and that the user changes (settings,
// a default document) is read and written: the program folder's own file while
// that folder can be written; otherwise `name` in the user's folder of `kind`.
// With `seed`, a missing user copy starts as a copy of the program folder's file,
// so every shipped value is still read, and the user's copy is read first from
// then on. When no user copy can be made either, the program folder's file.
PLATFORM_API std::filesystem::path UserWritableFile(const std::filesystem::path& programFolder,
                                                    std::string_view name, UserFolder kind, bool seed);

// This process's private temporary folder (mode 0700, under $TMPDIR or /tmp, named
// "quillon-<pid>-<start time>-XXXXXX"), created on first use and removed with its
// contents when the process exits; a forked child gets its own and never removes
// its parent's.
PLATFORM_API std::filesystem::path TempFolder();

// Removes the private temporary folders under $TMPDIR (or /tmp) that processes of
// this user left behind when they ended without their exit handlers (a fatal
// signal, a kill): each folder's name carries its maker's process id and start
// time, and a folder whose maker no longer runs goes. Another user's folder, a
// link, or a name of another form is never touched. Runs once when the library
// loads; returns the number of folders removed.
PLATFORM_API int RemoveStaleTempFolders();

// "<temporary folder>/<name>.ini" for a non-empty name (nothing is created); for an
// empty name a fresh empty file "<temporary folder>/<prefix>XXXXXX.ini" is created
// exclusively and returned, so no placeholder is left behind once the caller
// removes it. Empty when the name or prefix holds a '/' or the folder cannot be made.
PLATFORM_API std::filesystem::path GetTempIniPath(std::string_view name,
                                                  std::string_view prefix = "~TEMPINI");

// A new, exclusively created empty file in the temporary folder, named prefix + random.
PLATFORM_API std::filesystem::path CreateUniqueTempFile(std::string_view prefix);

// Deletes a file when it exists; true when it is gone afterwards.
PLATFORM_API bool RemoveTempFile(const std::filesystem::path& file);

// The entry of `folder` whose name equals `name` without case; an exact match wins,
// otherwise the first in ListDirectory order.
PLATFORM_API std::optional<std::filesystem::path> FindFileNoCase(const std::filesystem::path& folder,
                                                                 std::string_view name);

// Entries of `folder` matching a Windows wildcard pattern ('*', '?') without case,
// sorted as ListDirectory sorts. Only regular files unless `includeDirs`. Folder parts
// of the pattern ("WriterFW/Kestrane_*.HEX") are found without case too.
PLATFORM_API std::vector<std::filesystem::path>
GlobNoCase(const std::filesystem::path& folder, std::string_view pattern, bool includeDirs = false);

// Every entry of `folder`, sorted by name without case (ties by exact bytes), the
// way a Windows folder lists; empty when the folder does not exist.
PLATFORM_API std::vector<std::filesystem::path> ListDirectory(const std::filesystem::path& folder);

} // namespace platform
