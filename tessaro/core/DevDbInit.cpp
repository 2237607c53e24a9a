/*
 * Start-up steps around the device database: storing the newest MCU driver path in the host,
 * building the IC list and turning its two failure states into user messages, and formatting the
 * driver's date and time.
 */
#include "tessaro/core/DevDbInit.h"

#include "tessaro/resources/StringIds.h"

#include <cstdio>

bool FindDriverForLoad(CBodyInfo& db, IDevDbHost& host) {
    const std::string driver = db.GetNewestDriver(DRV_KIND_MCU, host.GetProgramFolder());
    if (driver.empty()) {
        return false;
    }
    host.DriverPathName() = driver;
    return true;
}

int InitDeviceDatabase(CBodyInfo& db, IDevDbHost& host, const std::string& mcuName) {
    // The build's own result is not the answer: the two conditions below are.
    db.InitalMCUNameMaptoID(mcuName);
    // The outdated check runs first, so an outdated driver reports ERR43 even when the list is
    // also empty.
    if (db.isOutDate()) {
        host.ShowMsgByID(IDS_DRIVER_OUTDATED, "ERR43:Driver is outdated!", "Error");
        return 0;
    }
    if (db.GetBodyIDMap()->IsEmpty()) {
        host.ShowMsgByID(IDS_LOAD_DRIVER_FAILED, "ERR_0030: Find or Load Driver Failed !", "Error");
        return 0;
    }
    return 1;
}

std::string FormatDriverVersion(const _DRIVER_INFO& info) {
    char text[40];
    // Zero-padded to 8 and 4 digits; date 1234 and time 5 give "DRV: 00001234-0005 ". Even two
    // ten-digit values need only 27 characters plus the terminator.
    std::snprintf(text, sizeof text, "DRV: %08u-%04u ", static_cast<unsigned>(info.dwDrvVerDate),
                  static_cast<unsigned>(info.dwDrvVerTime));
    return text;
}
