# Device database: a driver generator and the IC-list build benchmark.
quillon_add_program(devdb_gen SOURCES ${CMAKE_CURRENT_LIST_DIR}/devdb_gen.cpp LIBS cfgcodec)
set_target_properties(devdb_gen PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench-tools)
quillon_add_bench(devdb_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/devdb_bench.cpp LIBS tessaro_devdb cfgcodec)
