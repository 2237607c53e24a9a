# Small programs that drive the project's code as whole processes, for the
# side-by-side scripts in bench/ (build/bench-tools/).
set(_tools ${CMAKE_CURRENT_LIST_DIR}/tools)
quillon_add_program(hexconv SOURCES ${_tools}/hexconv.cpp LIBS tessaro_records)
quillon_add_program(iclist SOURCES ${_tools}/iclist.cpp LIBS tessaro_devdb)
quillon_add_program(transfer SOURCES ${_tools}/transfer.cpp LIBS brisalt_core writer_sim_inproc)
foreach(tool hexconv iclist transfer)
    set_target_properties(${tool} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench-tools
                                             BUILD_RPATH "${QUILLON_BIN_DIR}")
endforeach()
