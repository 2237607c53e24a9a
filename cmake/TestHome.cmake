# Run by CTest before the cases of one test program: fresh, private user folders
# at ROOT for every case that the file CASES lists (one a line), by the case's
# number: home, config, data, marks and run (the runtime folder, its owner's alone).
if(NOT ROOT OR NOT CASES)
    message(FATAL_ERROR "TestHome.cmake: ROOT and CASES must be set")
endif()
file(REMOVE_RECURSE ${ROOT})
file(STRINGS ${CASES} cases)
list(LENGTH cases count)
set(runs "")
file(MAKE_DIRECTORY ${ROOT}/run)
if(count GREATER 0)
    foreach(n RANGE 1 ${count})
        foreach(kind home config data marks run)
            file(MAKE_DIRECTORY ${ROOT}/${kind}/${n})
        endforeach()
        list(APPEND runs ${ROOT}/run/${n})
    endforeach()
endif()
# The runtime folder holds the sockets of windows and must be its owner's alone.
file(CHMOD ${ROOT} ${ROOT}/run ${runs} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
# A window's socket is <runtime folder>/quillon/<process id>-<8 digits>.sock, and a
# socket's path holds 107 characters at most: a longer one makes no window findable.
string(LENGTH "${ROOT}/run/${count}/quillon/4194304-00000000.sock" longest)
if(longest GREATER 107)
    message(FATAL_ERROR "the build folder's path is too long for the windows' sockets of the tests "
                        "(${longest} characters of 107): build in a shorter path")
endif()
