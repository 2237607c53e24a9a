# Run by CTest before the cases of one test program: fresh, private user folders
# for every case that the file CASES lists (one a line) at ROOT: home, config,
# data and marks by the case's name, the runtime folder run/<n> by its number.
if(NOT ROOT OR NOT CASES)
    message(FATAL_ERROR "TestHome.cmake: ROOT and CASES must be set")
endif()
file(REMOVE_RECURSE ${ROOT})
file(STRINGS ${CASES} cases)
set(number 0)
set(runs "")
foreach(case IN LISTS cases)
    math(EXPR number "${number} + 1")
    foreach(kind home config data marks)
        file(MAKE_DIRECTORY ${ROOT}/${kind}/${case})
    endforeach()
    file(MAKE_DIRECTORY ${ROOT}/run/${number})
    list(APPEND runs ${ROOT}/run/${number})
endforeach()
# The runtime folder holds the sockets of windows and must be its owner's alone.
file(CHMOD ${ROOT} ${ROOT}/run ${runs} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
# A window's socket is <runtime folder>/quillon/<process id>-<8 digits>.sock, and a
# socket's path holds 107 characters at most: a longer one makes no window findable.
string(LENGTH "${ROOT}/run/${number}/quillon/4194304-00000000.sock" longest)
if(longest GREATER 107)
    message(FATAL_ERROR "the build folder's path is too long for the windows' sockets of the tests "
                        "(${longest} characters of 107): build in a shorter path")
endif()
