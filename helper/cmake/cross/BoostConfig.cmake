# Boost's header-only libraries (Asio, Beast) for the MinGW-w64 build.
include(${CMAKE_CURRENT_LIST_DIR}/host_headers.cmake)
korvel_host_headers(boost)
set(Boost_VERSION 1.81.0)
set(Boost_FOUND TRUE)
if(NOT TARGET Boost::headers)
    add_library(Boost::headers INTERFACE IMPORTED)
    set_target_properties(Boost::headers PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${KORVEL_HOST_HEADERS})
endif()
