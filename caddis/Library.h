// Caddis in one process: its start-up and unload, and what each process keeps
// of its own (the application-data folder and settings file, the outside
// component Rondure, the registered message, this process's adapter handle).
//
// A program that loads Caddis through LoadLibrary runs the start-up in
// QuillonModuleAttach and may be refused. A program that dlopens or links it
// runs the start-up at its first export call; when that fails, every export
// answers as a refused library would. The unload steps run in
// QuillonModuleDetach, or when a plain dlopen is closed or the process ends.
#pragma once

#include "caddis/Settings.h"
#include "caddis/SharedSection.h"
#include "pindle/Pindle.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace caddis {

using DoEVPowerOnResetFn = int (*)(BYTE ioBoardType, BYTE ioBoardVersion);
using CreateEVPORTableFn = int (*)(const char* path);

struct ProcessState {
    std::unique_ptr<SharedSection> section;
    std::filesystem::path moduleFolder;
    std::filesystem::path appData;
    std::filesystem::path settingsFile;
    void* rondure = nullptr;
    DoEVPowerOnResetFn doEVPowerOnReset = nullptr;
    CreateEVPORTableFn createEVPORTable = nullptr;
    UINT closeLcdSimMessage = 0;
    // Touched only while Mutex_For_ShareMemory is held.
    QZ_HANDLE adapter = nullptr;
    // The polling ids, vendor id in the high half: set by one thread while the
    // connect sequence of another reads them, always as one pair.
    std::atomic<DWORD> pollingIds{0};
};

// This process's state once the start-up succeeded; null when it failed or the
// library was unloaded. Runs the start-up when nothing has run it yet.
ProcessState* Attached();

// CloseFennick's body; shared by the export and the unload.
int CloseAdapter(ProcessState& state, DWORD timeoutMs);

} // namespace caddis
