# Run by CTest before the cases of one test executable: a fresh, private set of
# user folders (HOME, XDG config, data and runtime) and a folder for the writers'
# marks of each case at ROOT.
if(NOT ROOT)
    message(FATAL_ERROR "TestHome.cmake: ROOT is not set")
endif()
file(REMOVE_RECURSE ${ROOT})
foreach(sub home config data run marks)
    file(MAKE_DIRECTORY ${ROOT}/${sub})
endforeach()
# The runtime folder holds the sockets of windows and must be its owner's alone.
file(CHMOD ${ROOT} ${ROOT}/run DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
