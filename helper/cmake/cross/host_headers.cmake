# The host's header-only libraries for the MinGW-w64 build, seen through a folder that holds only them, so that the
# host's C library headers in /usr/include never reach the Windows build.
set(KORVEL_HOST_INCLUDE_DIR /usr/include CACHE PATH "Where the host's Boost and nlohmann-json headers live")
set(KORVEL_HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)

function(korvel_host_headers name)
    if(NOT EXISTS ${KORVEL_HOST_HEADERS}/${name})
        file(MAKE_DIRECTORY ${KORVEL_HOST_HEADERS})
        file(CREATE_LINK ${KORVEL_HOST_INCLUDE_DIR}/${name} ${KORVEL_HOST_HEADERS}/${name} SYMBOLIC)
    endif()
endfunction()
