// A scripted writer behind the command table, for writer states that must be
// staged exactly (a status sequence, an error in the middle of a poll, an
// adapter word). It records every command it receives.
#pragma once

#include "writer/brisalt/core/PranvelApi.h"

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

struct FakeTransfer {
    bool download;
    int kind;
    std::vector<BYTE> bytes;
    int subType;
};

class FakeWriter {
public:
    FakeWriter();  // installs itself as the writer behind Table()
    ~FakeWriter(); // and uninstalls

    static const PranvelApi& Table();

    // The status block of each request; the default reports an idle writer.
    std::function<int(std::array<BYTE, 8>& status)> status = [](std::array<BYTE, 8>& s) {
        s.fill(0);
        return 0;
    };
    std::map<std::string, int> results;            // result per command name (default 0)
    std::map<int, std::vector<BYTE>> uploadSource; // bytes an upload of a kind delivers
    std::map<int, int> transferResult;             // result per data kind
    // An accepted chip command is reported once by the first idle status after it, as
    // a writer reports the end of the command it ran; false: the writer goes idle
    // without naming it.
    bool reportsCompletion = true;
    BYTE romFlag = 0x1F; // every kind held, downloaded (no image a Read brought in)
    int romFlagResult = 0;
    int connectResult = 98;
    WORD version = 0x1234, purpose = 0x100, deviceType = 0x55;
    BYTE fwType = 7, flashRomId = 9, minVer = 3;
    // Runs on the transfer thread inside each transfer, before it completes.
    std::function<void()> whileTransferring;
    std::atomic<int> progressReads{0}; // GetTransProgress calls

    std::vector<std::string> Calls() const;
    int Count(const std::string& name) const;
    std::vector<FakeTransfer> Transfers() const;

    // Used by the table's functions.
    int Call(const std::string& name);
    int Status(BYTE* status);
    int Transfer(bool download, BYTE kind, DWORD length, BYTE* data, BYTE subType);

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
    std::vector<FakeTransfer> m_transfers;
    BYTE m_running = 0;               // the chip command accepted last, until its end is reported
    std::array<BYTE, 8> m_lastBusy{}; // where the writer was when it last said busy
};
