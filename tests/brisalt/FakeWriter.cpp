/*
 * Implements the scripted writer behind one shared function table. The table's lambdas capture
 * nothing, so each reaches the FakeWriter constructed most recently through a file-scope pointer,
 * looked up at call time. Every command goes through Call, which logs its name under the mutex and
 * returns the scripted result, 0 by default. A chip command that succeeds becomes the running
 * command, and Status later reports it as finished. Transfers record their bytes, and a download
 * becomes the source of later uploads of its kind.
 */
#include "FakeWriter.h"

#include "writer/brisalt/core/Seal.h"

#include <algorithm>
#include <cstring>

namespace {

// Set by the constructor and cleared by the destructor. W() dereferences it without a check, so a
// FakeWriter must be alive whenever a table entry is called.
FakeWriter* g_writer = nullptr;

FakeWriter& W() {
    return *g_writer;
}

// Records the command and returns its scripted result. Entries that return through Named follow
// results; the few that read their own fields don't.
int Named(const char* name) {
    return W().Call(name);
}

} // namespace

FakeWriter::FakeWriter() {
    // A writer that holds every kind holds a completed download, which left its seal.
    uploadSource[8] = brisalt::WithSeal({}, brisalt::SealToken{1, 2, 3, 4, 5, 6, 7});
    // Replaces any writer installed before; the destructor clears the pointer even when a later
    // writer was installed.
    g_writer = this;
}
FakeWriter::~FakeWriter() {
    g_writer = nullptr;
}

// Returns a copy under the lock, so a test can read while the transfer thread still records.
std::vector<std::string> FakeWriter::Calls() const {
    std::lock_guard lock(m_mutex);
    return m_calls;
}

// Counts exact matches only: Count("Write") does not include "WriteAll".
int FakeWriter::Count(const std::string& name) const {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(std::count(m_calls.begin(), m_calls.end(), name));
}

std::vector<FakeTransfer> FakeWriter::Transfers() const {
    std::lock_guard lock(m_mutex);
    return m_transfers;
}

// The command codes of the chip commands, by the names the table records.
constexpr std::pair<const char*, BYTE> kChipCommands[] = {
    {"Write", 0x04},
    {"WriteAll", 0x05},
    {"Verify", 0x06},
    {"VerifyAll", 0x07},
    {"Read", 0x08},
    {"ReadAll", 0x09},
    {"BlankCheck", 0x0A},
    {"BlankCheckAll", 0x0B},
    {"Erase", 0x0C},
    {"EraseAll", 0x0D},
    {"Auto", 0x0E},
    {"LockAll", 0x0F},
    {"RubAway", 0x10},
    {"WriteIC", 0x14},
    {"LDO_Calibration", 0x16},
    {"RC_Calibration", 0x17},
    {"Temp_Calibration", 0x18},
};

// A chip command counts as accepted only when its result is 0. With results["VerifyAll"] = 5, a
// VerifyAll leaves m_running as it was.
int FakeWriter::Call(const std::string& name) {
    std::lock_guard lock(m_mutex);
    m_calls.push_back(name);
    auto it = results.find(name);
    const int result = it == results.end() ? 0 : it->second;
    for (const auto& [command, code] : kChipCommands)
        if (name == command && result == 0)
            m_running = code;
    return result;
}

int FakeWriter::Status(BYTE* out) {
    Call("GetWriterStatus");
    std::array<BYTE, 8> block{};
    const int r = status(block);
    // The end is reported where the command got to.
    if (r == 0 && block == std::array<BYTE, 8>{} && m_running != 0 && reportsCompletion) {
        // Example: Write sets m_running to 0x04, and a busy block FF 04 30 … is kept. The next
        // all-zero block becomes 00 04 30 …. If the last busy block named another command, zeros
        // with only byte 1 = 0x04 are reported.
        block = m_lastBusy[1] == m_running ? m_lastBusy : std::array<BYTE, 8>{};
        block[0] = 0;
        block[1] = m_running;
    }
    // The busy block is kept so the completion can repeat where the command got to.
    if (r == 0 && block[0] == 0xFF)
        m_lastBusy = block;
    // Any block that isn't busy ends the running command, including the completion made above, so
    // the end is reported only once.
    if (r == 0 && block[0] != 0xFF)
        m_running = 0, m_lastBusy = {};
    // On a failed status, out is left as it was.
    if (r == 0)
        std::memcpy(out, block.data(), 8);
    return r;
}

int FakeWriter::Transfer(bool download, BYTE kind, DWORD length, BYTE* data, BYTE subType) {
    Call(download ? "DownloadToFlash" : "UploadToPC");
    // Runs before the lock is taken, so the hook may call Calls(), Count() or Transfers() without
    // blocking on the non-recursive mutex.
    if (whileTransferring)
        whileTransferring();
    std::lock_guard lock(m_mutex);
    FakeTransfer t{download, kind, {}, subType};
    if (download) {
        if (data)
            t.bytes.assign(data, data + length);
        // A writer keeps what a download brought: its next upload of the kind gives it back.
        if (transferResult.find(kind) == transferResult.end())
            uploadSource[kind] = t.bytes;
    } else if (data) {
        // operator[] gives an unknown kind an empty source. Example: a 24-byte upload from a
        // 20-byte source gets 4 trailing zeros.
        const auto& source = uploadSource[kind];
        for (DWORD i = 0; i < length; ++i)
            data[i] = i < source.size() ? source[i] : 0;
        // Records the bytes after filling, so the record equals what the caller received.
        t.bytes.assign(data, data + length);
    }
    m_transfers.push_back(std::move(t));
    // The scripted result comes only after recording and filling, so a failing transfer still
    // appears in Transfers().
    auto it = transferResult.find(kind);
    return it == transferResult.end() ? 0 : it->second;
}

const PranvelApi& FakeWriter::Table() {
    // Built once; since every entry resolves the writer at call time, the same table serves each
    // test's FakeWriter.
    static const PranvelApi api{
        .DownloadToFlash = [](BYTE k, DWORD n, const BYTE* d,
                              BYTE s) { return W().Transfer(true, k, n, const_cast<BYTE*>(d), s); },
        .UploadToPC = [](BYTE k, DWORD n, BYTE* d, BYTE s) { return W().Transfer(false, k, n, d, s); },
        .GetTransProgress =
            [] {
                // Counts polls without logging a call name, and always answers 50.
                ++W().progressReads;
                return 50;
            },
        .Write = [](BYTE, DWORD, DWORD) { return Named("Write"); },
        .Verify = [](BYTE, DWORD, DWORD) { return Named("Verify"); },
        .Read = [](BYTE, DWORD, DWORD) { return Named("Read"); },
        .BlankCheck = [](BYTE, DWORD, DWORD) { return Named("BlankCheck"); },
        .Erase = [](BYTE, DWORD, DWORD) { return Named("Erase"); },
        .WriteAll = [] { return Named("WriteAll"); },
        .VerifyAll = [] { return Named("VerifyAll"); },
        .ReadAll = [] { return Named("ReadAll"); },
        .BlankCheckAll = [] { return Named("BlankCheckAll"); },
        .EraseAll = [] { return Named("EraseAll"); },
        .Auto = [] { return Named("Auto"); },
        .LockAll = [] { return Named("LockAll"); },
        .RubAway = [] { return Named("RubAway"); },
        .LDO_Calibration = [] { return Named("LDO_Calibration"); },
        .RC_Calibration = [] { return Named("RC_Calibration"); },
        .Temp_Calibration = [] { return Named("Temp_Calibration"); },
        .GetWriterVersion =
            [](WORD* v, WORD* p, BYTE* t, BYTE* f) {
                // Outputs are written only on success; f may be null, but the other pointers must
                // not be.
                const int r = Named("GetWriterVersion");
                if (r == 0) {
                    *v = W().version, *p = W().purpose, *t = W().fwType;
                    if (f)
                        *f = W().flashRomId;
                }
                return r;
            },
        .GetWriterVersionEX =
            [](WORD* v, WORD* p, BYTE* t, BYTE* f, BYTE* m) {
                const int r = Named("GetWriterVersionEX");
                if (r == 0) {
                    *v = W().version, *p = W().purpose, *t = W().fwType, *m = W().minVer;
                    if (f)
                        *f = W().flashRomId;
                }
                return r;
            },
        .GetRomFlag =
            [](BYTE* flag) {
                // The name is logged, but the result comes from romFlagResult, so
                // results["GetRomFlag"] has no effect.
                Named("GetRomFlag");
                if (W().romFlagResult == 0)
                    *flag = W().romFlag;
                return W().romFlagResult;
            },
        .GetWriterStatus = [](BYTE* s) { return W().Status(s); },
        .CheckDevice =
            [](WORD* type) {
                const int r = Named("CheckDevice");
                if (r == 0)
                    *type = W().deviceType;
                return r;
            },
        .EasyPlayReset = [](BYTE, BYTE, BYTE) { return Named("EasyPlayReset"); },
        .ResetWriter = [] { Named("ResetWriter"); },
        .TestMachine = [](BYTE, BYTE) { return Named("TestMachine"); },
        .WriteIC = [](BYTE, DWORD, WORD, BYTE, const BYTE*) { return Named("WriteIC"); },
        .SetPower = [](BYTE, BYTE, BYTE) { return Named("SetPower"); },
        .GetDeviceInfo =
            [](BYTE* info) {
                // The cast to DWORD turns a negative scripted result into a large unsigned one.
                const int r = Named("GetDeviceInfo");
                if (r == 0)
                    std::memset(info, 0xAB, 8);
                return static_cast<DWORD>(r);
            },
        .EraseFWPage = [](DWORD) { return static_cast<DWORD>(Named("EraseFWPage")); },
        .WriteFW = [](DWORD, DWORD, const BYTE*) { return static_cast<DWORD>(Named("WriteFW")); },
        .ReadFW = [](DWORD, DWORD, BYTE*) { return static_cast<DWORD>(Named("ReadFW")); },
        .WriteSignature = [](DWORD, DWORD) { return static_cast<DWORD>(Named("WriteSignature")); },
        .ConnectToWriter =
            [] {
                Named("ConnectToWriter");
                // Returns connectResult, 98 by default, instead of the results map.
                return W().connectResult;
            },
        .DisConnectWriter = [] { return Named("DisConnectWriter"); },
        .SelectWriter = [](int) { return Named("SelectWriter"); },
        .GetNumberOfWriter = [] { return Named("GetNumberOfWriter"); },
        // The host's own bookkeeping: nothing goes to the writer.
        .GetCurrentWriter = [] { return 1; },
        .AdjustWriter = [] { return Named("AdjustWriter"); },
    };
    return api;
}
