# Benchmarks of the file formats (Intel HEX export and import, CRC-16, and saving
# and summing a programming file on the window-less main object).
if(TARGET tessaro_records)
    if(TARGET tessaro_mainwindow)
        quillon_add_bench(formats_bench SOURCES formats_bench.cpp fileio_bench.cpp
                          LIBS tessaro_records tessaro_mainwindow)
    else()
        quillon_add_bench(formats_bench SOURCES formats_bench.cpp LIBS tessaro_records)
    endif()
endif()
