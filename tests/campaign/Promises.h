// What a reported success promises, operation by operation, checked on the simulated
// writer: the data the user chose held complete, the chip holding them where a
// program or verify named, blank where a blank check or erase named, locked after a
// lock, the chip in the writer after a read, the steps stored after a set-auto and
// carried out after an auto, and an upload's file giving the writer's data back.
// The console campaign and the window's share it.
#pragma once

#include "tests/campaign/Oracle.h"
#include "tests/campaign/Plan.h"
#include "tests/campaign/Sim.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <variant>

namespace campaign {

class Promises {
public:
    // Downloads a saved file into a clean writer and reads that writer's stores of
    // the kinds asked; a broken promise when the file does not download.
    using DownloadAgain =
        std::function<std::variant<Stores, Broken>(const std::filesystem::path&, const Stores&)>;

    // `golden`: the writer's data after one clean download of the user's file.
    Promises(Sim& writer, const Job& job, Expectation golden, DownloadAgain downloadAgain = {});

    // Called before each step's command runs.
    void Before(const Step& step);
    // After a step whose command reported success; the step's index names its upload
    // ("up-<index>.*" in `uploads`).
    std::optional<Broken> After(const Step& step, int index, const std::filesystem::path& uploads);

private:
    std::optional<Bytes> Chip(BYTE area) { return m_writer.Chip(area); }
    std::optional<Broken> HoldsUserData();
    std::optional<Broken> ChipHolds(const Step& step, const std::string& promise);
    std::optional<Broken> ChipBlank(const std::vector<Region>& regions, const std::string& promise);
    std::optional<Broken> Download();
    std::optional<Broken> BlankCheck(const Step& step);
    std::optional<Broken> Erase(const Step& step);
    std::optional<Broken> Lock(const Step& step);
    std::optional<Broken> Read();
    std::optional<Broken> Upload(int index, const std::filesystem::path& uploads);
    std::optional<Broken> SetAuto(const Step& step);
    std::optional<Broken> Auto();

    Sim& m_writer;
    const Job& m_job;
    Expectation m_golden;
    Expectation m_expect; // the golden data, or what the last read took from a chip
    DownloadAgain m_downloadAgain;
    bool m_lockedBefore = false;
    // A download ran since the data expected were set: one that was stopped or failed
    // may still have ended in the writer.
    bool m_downloadSince = false;
};

} // namespace campaign
