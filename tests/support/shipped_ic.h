// An IC's description as the shipped driver data give it, read from a program
// folder the way the main window reads it at start-up.
#pragma once

#include "tessaro/core/BodyInfo.h"
#include "tessaro/core/DevDbHost.h"
#include "tessaro/core/DevDbInit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace quillon_test {

using IcRecord = std::unique_ptr<_stBODYINFO, void (*)(_stBODYINFO*)>;

// `appData` is a private folder for what the database keeps beside the program.
inline IcRecord ShippedIc(const std::string& name, const std::filesystem::path& programFolder,
                          const std::filesystem::path& appData) {
    CDevDbHost host;
    host.m_programFolder = programFolder;
    host.m_localAppData = appData;
    CBodyInfo db(host);
    EXPECT_EQ(InitDeviceDatabase(db, host, ""), 1) << programFolder;
    IcRecord ic(db.GetOneBodyInfoEx(name), CBodyInfo::ReleaseBodyInfo);
    EXPECT_TRUE(ic) << name;
    return ic;
}

} // namespace quillon_test
