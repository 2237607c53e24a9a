// The device-database steps of the application's start: whether Tessaro can load
// at all (a driver file exists), and building the IC list with the messages the
// user sees when the driver is outdated or holds no IC.
#pragma once

#include "tessaro/core/BodyInfo.h"

#include <string>

// True when the program folder holds an MCU driver file; the driver path is then the host's.
bool FindDriverForLoad(CBodyInfo& db, IDevDbHost& host);

// The driver's date and time as the main window shows them: "DRV: %08d-%04d ".
std::string FormatDriverVersion(const _DRIVER_INFO& info);

// Builds the IC list for `mcuName` ("" for the main window). 0 after reporting an
// outdated driver or an empty list, 1 otherwise.
int InitDeviceDatabase(CBodyInfo& db, IDevDbHost& host, const std::string& mcuName);
