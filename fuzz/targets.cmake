# The fuzz targets of the readers of files and of what a user types: for each, the
# libraries it links. The replay test of each target (its corpus under ctest, in
# every build) and its libFuzzer program (`make fuzz`, fuzz/CMakeLists.txt) link
# these same libraries, whose own build files list their sources: a source a
# library gains reaches both, and neither keeps a list of files that could fall
# behind.
set(QUILLON_FUZZ_TARGETS
    record_reader hex_reader cfg_decode apf_decode smart_parse preload_spc
    console_params console_lines cmdmode_text sollum_batch ini_reader driver_reader
    driver_install)

set(QUILLON_FUZZ_LIBS_record_reader tessaro_records)
set(QUILLON_FUZZ_LIBS_hex_reader tessaro_records)
set(QUILLON_FUZZ_LIBS_cfg_decode cfgcodec)
set(QUILLON_FUZZ_LIBS_apf_decode orrisk orrisk_core)
set(QUILLON_FUZZ_LIBS_smart_parse tessaro_settings)
set(QUILLON_FUZZ_LIBS_preload_spc tessaro_settings)
set(QUILLON_FUZZ_LIBS_console_params tessaro_cmdline)
set(QUILLON_FUZZ_LIBS_console_lines dolvar_core tessaro_cmdline)
set(QUILLON_FUZZ_LIBS_cmdmode_text sollum_core)
set(QUILLON_FUZZ_LIBS_sollum_batch sollum_core)
set(QUILLON_FUZZ_LIBS_ini_reader platform)
set(QUILLON_FUZZ_LIBS_driver_reader tessaro_devdb)
set(QUILLON_FUZZ_LIBS_driver_install tessaro_devdb cfgcodec)

