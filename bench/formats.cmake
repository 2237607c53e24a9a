# Benchmarks of the file formats (Intel HEX export and import, CRC-16).
if(TARGET tessaro_records)
    quillon_add_bench(formats_bench SOURCES formats_bench.cpp LIBS tessaro_records)
endif()
