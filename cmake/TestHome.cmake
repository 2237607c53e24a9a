# Run by CTest before the cases of one test program: fresh, private user folders
# at ROOT for every case that the file CASES lists (one a line), by the case's
# number: home, config, data and marks, and at RUN the runtime folder (its owner's
# alone).
if(NOT ROOT OR NOT RUN OR NOT CASES)
    message(FATAL_ERROR "TestHome.cmake: ROOT, RUN and CASES must be set")
endif()
file(REMOVE_RECURSE ${ROOT} ${RUN})
file(STRINGS ${CASES} cases)
list(LENGTH cases count)
set(runs "")
file(MAKE_DIRECTORY ${ROOT} ${RUN})
if(count GREATER 0)
    foreach(n RANGE 1 ${count})
        foreach(kind home config data marks)
            file(MAKE_DIRECTORY ${ROOT}/${kind}/${n})
        endforeach()
        file(MAKE_DIRECTORY ${RUN}/${n})
        list(APPEND runs ${RUN}/${n})
    endforeach()
endif()
# The runtime folder holds the sockets of windows and must be its owner's alone.
file(CHMOD ${ROOT} ${RUN} ${runs} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
# A window's socket is <runtime folder>/quillon/<process id>-<8 digits>.sock, and a
# socket's path holds 107 characters at most: a longer one makes no window findable.
string(LENGTH "${RUN}/${count}/quillon/4194304-00000000.sock" longest)
if(longest GREATER 107)
    message(FATAL_ERROR "the build folder's path is too long for the windows' sockets of the tests "
                        "(${longest} characters of 107): build in a shorter path")
endif()
