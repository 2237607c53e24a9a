# Build rules shared by every folder.

set(QUILLON_WARNINGS -Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor -Wno-missing-field-initializers)
if(QUILLON_WERROR)
    list(APPEND QUILLON_WARNINGS -Werror)
endif()

if(QUILLON_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    # The sanitized run of every case is the longest phase of a check; the first
    # optimisation level, which the sanitizers' own advice names, shortens it and keeps
    # the reports' frames.
    add_compile_options(-O1)
    # The dynamic-type check names the type record of every class it checks, and the
    # window's module may not name records its library keeps to itself: the module
    # links with no undefined symbol, so the check would break its link.
    add_compile_options(-fno-sanitize=vptr)
    add_link_options(-fsanitize=address,undefined)
    # The sanitizers' record of every check and global holds addresses, which a
    # position-independent program relocates at each start: over a million in a test
    # program, most of a short test case's time. Programs link at a fixed address.
    add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
endif()

if(QUILLON_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "QUILLON_FUZZ needs clang (libFuzzer): configure with CMAKE_CXX_COMPILER=clang++-16")
    endif()
    # Everything the programs link is instrumented for coverage and checked by the
    # sanitizers; only the programs themselves take libFuzzer's main.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined -O1 -g)
    add_link_options(-fsanitize=address,undefined)
    # The compiler's own warnings differ from those the product is held to.
    set(QUILLON_WARNINGS -Wall -Wextra -Wno-missing-field-initializers -Wno-unknown-warning-option)
endif()

# Applies our warnings to a target of our own (not to third-party code).
function(quillon_target_defaults target)
    target_compile_options(${target} PRIVATE ${QUILLON_WARNINGS})
    target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}>)
endfunction()

# quillon_add_library(NAME [SHARED|STATIC] SOURCES ... [LIBS ...])
# A deliverable library: everything hidden but its extern "C" exports.
function(quillon_add_library name)
    cmake_parse_arguments(ARG "SHARED;STATIC" "OUTPUT_NAME" "SOURCES;LIBS" ${ARGN})
    # A fuzz program is one binary: the sanitizers' runtime is linked into programs,
    # so a library of its is archived, never a shared object of its own.
    if(ARG_STATIC OR QUILLON_FUZZ)
        add_library(${name} STATIC ${ARG_SOURCES})
    else()
        add_library(${name} SHARED ${ARG_SOURCES})
    endif()
    quillon_target_defaults(${name})
    if(ARG_OUTPUT_NAME)
        set_target_properties(${name} PROPERTIES OUTPUT_NAME ${ARG_OUTPUT_NAME})
    endif()
    if(ARG_LIBS)
        target_link_libraries(${name} PUBLIC ${ARG_LIBS})
    endif()
    if(NOT ARG_STATIC AND NOT QUILLON_FUZZ)
        target_link_options(${name} PRIVATE -Wl,--no-undefined)
        quillon_export_list(${name})
    endif()
endfunction()

# Where libraries built only for the tests land: never in the program folder,
# which ships as it is. Tests that need one beside a program copy or link it there.
set(QUILLON_TEST_LIB_DIR ${CMAKE_BINARY_DIR}/tests/lib)

# quillon_add_test_library(NAME SOURCES ... [LIBS ...] [OUTPUT_NAME name])
# A shared library that a test loads or puts beside a program: a fake of an
# outside component, or a module to load.
function(quillon_add_test_library name)
    quillon_add_library(${name} SHARED ${ARGN})
    set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${QUILLON_TEST_LIB_DIR})
endfunction()

# quillon_export_list(NAME)
# A shipped shared library exports exactly what its version script NAME.map
# (beside its CMakeLists.txt) lists: its documented functions and the loader
# hooks. Visibility alone would still let the standard library's template
# instances out as weak symbols. A CTest case compares what the built library
# exports with the list. Libraries that tests build for themselves need none.
function(quillon_export_list name)
    set(map ${CMAKE_CURRENT_SOURCE_DIR}/${name}.map)
    if(NOT EXISTS ${map})
        string(FIND "${CMAKE_CURRENT_SOURCE_DIR}/" "${CMAKE_SOURCE_DIR}/tests/" under_tests)
        if(under_tests EQUAL 0)
            return()
        endif()
        message(FATAL_ERROR "${name}: a shipped shared library needs its export list ${map}")
    endif()
    target_link_options(${name} PRIVATE -Wl,--version-script=${map})
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${map})
    add_test(NAME ${name}.exports
        COMMAND ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_FILE:${name}> -DMAP=${map}
                -P ${QUILLON_CMAKE_DIR}/CheckExports.cmake)
    set_tests_properties(${name}.exports PROPERTIES LABELS exports)
    quillon_script_test_home(${name}.exports)
endfunction()

# quillon_add_program(NAME SOURCES ... [LIBS ...])
function(quillon_add_program name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    quillon_target_defaults(${name})
    if(ARG_LIBS)
        target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    endif()
endfunction()

# quillon_add_test(NAME LABEL label [SCREENSHOTS] [TIMEOUT s] SOURCES ... [LIBS ...])
# A GoogleTest executable; its cases join CTest under the folder's label, so
# `ctest -L label` runs one deliverable's tests alone.
function(quillon_add_test name)
    cmake_parse_arguments(ARG "SCREENSHOTS" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    quillon_target_defaults(${name})
    set_target_properties(${name} PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
        BUILD_RPATH "${QUILLON_BIN_DIR}")
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
    quillon_test_program(${name})
    # SCREENSHOTS: the program's Screenshot cases write build/screenshots/.
    if(ARG_SCREENSHOTS)
        target_compile_definitions(${name} PRIVATE SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    # The sanitizers' checks make whole-road cases (real processes, simulators, a
    # window) several times slower; a limit meant for the release build would turn
    # that into false failures.
    if(QUILLON_SANITIZE)
        math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * 3")
    endif()
    # A run with no case times of its own yet (a fresh clone) starts the cases of the
    # programs with the longest limits first, so that none of them holds up its end.
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT} COST ${ARG_TIMEOUT})
    quillon_test_home(${name})
endfunction()

# quillon_test_program(NAME)
# The GoogleTest program NAME passes run directly as a whole, its cases one after
# another in one process, as well as case by case under CTest: each case gets a private
# temporary folder of its own and, run without CTest, a home, XDG folders and a folder
# of writer marks of its own; QUILLON_BIN_DIR names the program folder when unset
# (tests/support/test_program.cpp, compiled once for every test program).
function(quillon_test_program name)
    if(NOT TARGET quillon_test_program)
        add_library(quillon_test_program OBJECT ${CMAKE_SOURCE_DIR}/tests/support/test_program.cpp)
        quillon_target_defaults(quillon_test_program)
        target_link_libraries(quillon_test_program PUBLIC platform GTest::gtest)
    endif()
    target_link_libraries(${name} PRIVATE quillon_test_program)
endfunction()

# quillon_test_home(NAME)
# Every case of test executable NAME runs with user folders of its own under
# build/test-home/NAME: HOME, the XDG config, data and runtime folders and the
# folder of writer marks are home/<n>, config/<n>, data/<n> and marks/<n> there, <n>
# the case's number (line <n> of build/test-home/NAME.cases names it), and the
# runtime folder is build/r/<k>/<n>, <k> the program's number. QUILLON_TEST_FOLDERS
# (the root of those folders) tells the test program that CTest gave it them
# (tests/support/test_program.cpp): no setting of the product's own can say so.
# Numbers keep the paths
# short: a window's socket lives in the runtime folder and a socket's path has room
# for little (a long program name in a build folder a little deeper than usual left
# no room), and a long configuration folder makes the font library leak under the
# leak checker. A CTest fixture makes the folders
# afresh before each run. CTest runs the cases of one executable side by side: a
# registry file, a window found by its class, a command log or a writer's mark of
# one case is never another's; and a test run never reads or writes the settings,
# logs or window sockets of whoever runs it. What a run wrote stays in the build
# tree to be looked at. Every case, and every program it starts, runs with the
# transport's check that no writer exchange runs on a window's GUI thread.
function(quillon_test_home name)
    set(root ${CMAKE_BINARY_DIR}/test-home/${name})
    quillon_runtime_root(run)
    quillon_home_fixture(${name} ${root} ${run})
    # The cases are known only once CTest has listed them (after gtest_discover_tests'
    # own include file has run), and a list-valued ENVIRONMENT cannot pass through its
    # PROPERTIES, so the properties are set by a file CTest includes after it; the same
    # file lists the cases for the fixture.
    set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_home.cmake)
    file(WRITE ${include_file}
        "set(cases \"\")\n"
        "set(n 0)\n"
        "foreach(test IN LISTS ${name}_TESTS)\n"
        "  math(EXPR n \"\${n} + 1\")\n"
        "  string(APPEND cases \"\${test}\\n\")\n"
        "  set_tests_properties(\"\${test}\" PROPERTIES\n"
        "    FIXTURES_REQUIRED ${name}.home\n"
        "    ENVIRONMENT \"QUILLON_BIN_DIR=${QUILLON_BIN_DIR};HOME=${root}/home/\${n};"
        "XDG_CONFIG_HOME=${root}/config/\${n};XDG_DATA_HOME=${root}/data/\${n};"
        "XDG_RUNTIME_DIR=${run}/\${n};QUILLON_WRITER_MARKS=${root}/marks/\${n};"
        "QUILLON_TEST_FOLDERS=${root};QUILLON_CHECK_GUI_EXCHANGES=1\")\n"
        "endforeach()\n"
        "file(WRITE ${root}.cases \"\${cases}\")\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# quillon_script_test_home(TEST)
# The same for a test that is not a GoogleTest program (a script, a check of a
# built file): the one case TEST, under build/test-home/TEST.
function(quillon_script_test_home test)
    string(MAKE_C_IDENTIFIER ${test} folder)
    set(root ${CMAKE_BINARY_DIR}/test-home/${folder})
    quillon_runtime_root(run)
    quillon_home_fixture(${test} ${root} ${run})
    file(WRITE ${root}.cases "${test}\n")
    set_property(TEST ${test} APPEND PROPERTY FIXTURES_REQUIRED ${test}.home)
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT
        "QUILLON_BIN_DIR=${QUILLON_BIN_DIR}" "HOME=${root}/home/1" "XDG_CONFIG_HOME=${root}/config/1"
        "XDG_DATA_HOME=${root}/data/1" "XDG_RUNTIME_DIR=${run}/1" "QUILLON_WRITER_MARKS=${root}/marks/1"
        "QUILLON_TEST_FOLDERS=${root}" "QUILLON_CHECK_GUI_EXCHANGES=1")
endfunction()

# quillon_runtime_root(VAR): the next test program's short runtime root, build/r/<k>.
function(quillon_runtime_root var)
    get_property(count GLOBAL PROPERTY QUILLON_RUNTIME_ROOTS)
    if(NOT count)
        set(count 0)
    endif()
    math(EXPR count "${count} + 1")
    set_property(GLOBAL PROPERTY QUILLON_RUNTIME_ROOTS ${count})
    set(${var} ${CMAKE_BINARY_DIR}/r/${count} PARENT_SCOPE)
endfunction()

# The fixture NAME.home: the folders of the cases that ROOT.cases lists (one a
# line), made afresh, their runtime folders under RUN.
function(quillon_home_fixture name root run)
    add_test(NAME ${name}.home
        COMMAND ${CMAKE_COMMAND} -DROOT=${root} -DRUN=${run} -DCASES=${root}.cases
                -P ${QUILLON_CMAKE_DIR}/TestHome.cmake)
    set_tests_properties(${name}.home PROPERTIES FIXTURES_SETUP ${name}.home)
endfunction()

# Where the scripts that CTest runs (TestHome.cmake) live.
set(QUILLON_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})

find_package(Threads REQUIRED)
