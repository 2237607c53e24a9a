# Small programs that drive the project's code as whole processes, for the
# side-by-side scripts in bench/ (build/bench-tools/).
set(_tools ${CMAKE_CURRENT_LIST_DIR}/tools)
quillon_add_program(hexconv SOURCES ${_tools}/hexconv.cpp LIBS tessaro_records)
quillon_add_program(iclist SOURCES ${_tools}/iclist.cpp LIBS tessaro_devdb)
quillon_add_program(transfer SOURCES ${_tools}/transfer.cpp LIBS brisalt_core writer_sim_inproc)
quillon_add_program(checksum SOURCES ${_tools}/checksum.cpp LIBS tessaro_mainwindow)
quillon_add_program(rusage SOURCES ${_tools}/rusage.cpp)
quillon_add_program(firstmark SOURCES ${_tools}/firstmark.cpp)
set(_tool_names hexconv iclist transfer checksum rusage firstmark)
# The window's start-up and its GUI thread's answers, seen from an X server, and the
# bare Qt main window they are measured against.
find_package(X11)
find_package(Qt6 COMPONENTS Widgets)
if(X11_FOUND AND Qt6Widgets_FOUND)
    # The X primitives the probe shares with the real-window tests.
    quillon_add_library(xclient STATIC
        SOURCES ${CMAKE_SOURCE_DIR}/tests/support/xclient.cpp ${CMAKE_SOURCE_DIR}/tests/support/xclient_grab.cpp
        LIBS X11::X11 Qt6::Gui)
    # X11's macros (Status, Bool) break Qt's headers in a batch that reaches both.
    set_target_properties(xclient PROPERTIES UNITY_BUILD OFF)
    quillon_add_program(xprobe SOURCES ${_tools}/xprobe.cpp LIBS platform xclient Threads::Threads)
    quillon_add_program(bareqt SOURCES ${_tools}/bareqt.cpp LIBS Qt6::Widgets)
    list(APPEND _tool_names xprobe bareqt)
endif()
foreach(tool ${_tool_names})
    set_target_properties(${tool} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench-tools
                                             BUILD_RPATH "${QUILLON_BIN_DIR}")
endforeach()
