# The device database: driver files, the IC list and its cache, device
# descriptions, packages, speeds, lock/ignore/trim records and slave chips.
# Included by tessaro/CMakeLists.txt; built as a static library so that the
# application and the tests link the same code.
quillon_add_library(tessaro_devdb STATIC
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/BodyIDMap.cpp
        ${CMAKE_CURRENT_LIST_DIR}/BodyInfo.cpp
        ${CMAKE_CURRENT_LIST_DIR}/BodyInfoLock.cpp
        ${CMAKE_CURRENT_LIST_DIR}/BodyInfoPins.cpp
        ${CMAKE_CURRENT_LIST_DIR}/BodyInfoRecord.cpp
        ${CMAKE_CURRENT_LIST_DIR}/DevDbHost.cpp
        ${CMAKE_CURRENT_LIST_DIR}/DevDbInit.cpp
        ${CMAKE_CURRENT_LIST_DIR}/DriverText.cpp
        ${CMAKE_CURRENT_LIST_DIR}/SlaveICInfo.cpp
    LIBS drivertext cfgcodec platform)
set_target_properties(tessaro_devdb PROPERTIES POSITION_INDEPENDENT_CODE ON)
