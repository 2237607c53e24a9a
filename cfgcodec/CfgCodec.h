// The CFG form of the system's data files (driver files, SIP.drv, RFID and
// debug-adapter configuration, firmware images): "CFG", a check byte, then each
// plain byte scrambled with an index taken from the previous stored byte.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

// Results of DecodeCfg and EncodeCfg.
enum CfgResult : int {
    CFG_OK = 0,
    CFG_ERR_OPEN_SOURCE = 1,  // the source cannot be opened
    CFG_ERR_CREATE_DEST = 2,  // the destination cannot be created
    CFG_ERR_READ = 3,         // a read error on the source
    CFG_ERR_WRITE = 4,        // a write error on the destination
    CFG_ERR_CLOSE_SOURCE = 5, // closing the source failed
    CFG_ERR_CLOSE_DEST = 6,   // closing the destination failed (wins over 5)
    CFG_ERR_NOT_CFG = 7,      // no "CFG" header, no check byte, or the byte sum is wrong
};

// Writes the plain form of the CFG file `source` to `destination` (created or
// truncated). The destination is written as the source is read, so after a
// failure it holds whatever was decoded so far (after a bad byte sum: the whole
// body). Callers must delete it on every path, failures included (cfgcodec::DecodedIni
// does).
int DecodeCfg(const char* source, const char* destination);
int DecodeCfg(const std::filesystem::path& source, const std::filesystem::path& destination);

// Writes the CFG form of the file `source` to `destination`. The result is
// written beside the destination and renamed over it, so a failure leaves no
// partial file and an existing destination untouched. Same result codes.
int EncodeCfg(const char* source, const char* destination);
int EncodeCfg(const std::filesystem::path& source, const std::filesystem::path& destination);

// The CFG form of `plain`, in memory: the bytes EncodeCfg writes for a file holding it.
std::vector<std::uint8_t> EncodeCfgBytes(std::span<const std::uint8_t> plain);
