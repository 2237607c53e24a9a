/*
 * Sets up the road with two writers for one seed. WriterKeys gives each simulated writer the job's
 * keys and its own ID, and DrawListing decides whether writer numbers 1 and 2 name the simulator's
 * writers in order or swapped. MakeProgramFolder writes that listing into WriterSetting.ini beside
 * a copy of dolvar. NameWriters rewrites a plan so that commands carry /W numbers and writers are
 * unplugged or plugged in between them.
 */
#include "tests/campaign/Writers.h"

#include "tests/campaign/Console.h"

#include <fstream>

namespace campaign {

namespace {

namespace fs = std::filesystem;

// The IDs as the writer-information block carries them, and as WriterSetting.ini
// lists them: the four bytes' decimal values run together.
constexpr const char* kIds[] = {"", "17.0.0.1", "34.0.0.2"};
constexpr const char* kListed[] = {"", "17001", "34002"};

// Draws 0..99, so percent 15 holds for 15 of the 100 values; 0 never holds and 100 always does.
bool Chance(std::mt19937_64& random, int percent) {
    return std::uniform_int_distribution<int>(0, 99)(random) < percent;
}

} // namespace

std::string WriterKeys(const Job& job, int writer) {
    std::string keys = std::string("pid=0x8009 id=") + kIds[writer];
    for (const std::string& k : job.writerKeys)
        keys += " " + k;
    return keys;
}

Listing DrawListing(std::mt19937_64& random) {
    Listing listing;
    // Half the seeds swap the writers: number 1 names writer 2 and number 2 names writer 1. Index
    // 0 is never read.
    if (Chance(random, 50))
        listing.simWriter = {0, 2, 1};
    return listing;
}

fs::path MakeProgramFolder(const fs::path& folder, const Listing& listing) {
    const fs::path program = folder / "program";
    std::error_code ec;
    fs::create_directories(program, ec);
    fs::copy_file(DolvarProgram(), program / "dolvar", fs::copy_options::overwrite_existing, ec);
    if (ec)
        return {};
    std::ofstream ini(program / "WriterSetting.ini", std::ios::binary);
    ini << "[Setting]\r\ncount=2\r\n";
    for (int number = 1; number <= 2; ++number)
        ini << "Writer" << number << "=" << kListed[listing.simWriter[number]] << "\r\n";
    // A failed open also leaves the stream failed, so the flush check covers it too.
    return ini.flush() ? program : fs::path();
}

std::vector<Step> NameWriters(std::vector<Step> plan, std::mt19937_64& random) {
    std::vector<Step> named;
    // Both writers start on the bus; the toggle below keeps this in step, so Unplug only goes to a
    // plugged writer.
    bool plugged[3] = {false, true, true};
    for (Step& step : plan) {
        if (Chance(random, 15)) {
            const int writer = std::uniform_int_distribution<int>(1, 2)(random);
            named.push_back(
                {.op = plugged[writer] ? Op::Unplug : Op::Plug, .whole = false, .simWriter = writer});
            plugged[writer] = !plugged[writer];
        }
        if (step.op == Op::NewChip)
            step.simWriter = std::uniform_int_distribution<int>(1, 2)(random);
        else if (Chance(random, 80)) {
            step.writerNumber = std::uniform_int_distribution<int>(1, 2)(random);
            step.args.push_back("/W" + std::to_string(step.writerNumber));
        }
        // An upload's file is named by its step: the steps put in between move it.
        if (step.op == Op::Upload) {
            std::string& file = step.args[1];
            // For example, ".../up-3" becomes ".../up-5" when five steps come before it.
            file = file.substr(0, file.rfind("up-")) + "up-" + std::to_string(named.size());
        }
        named.push_back(std::move(step));
    }
    return named;
}

} // namespace campaign
