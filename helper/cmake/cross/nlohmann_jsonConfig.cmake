# nlohmann-json (header-only) for the MinGW-w64 build.
include(${CMAKE_CURRENT_LIST_DIR}/host_headers.cmake)
korvel_host_headers(nlohmann)
set(nlohmann_json_FOUND TRUE)
if(NOT TARGET nlohmann_json::nlohmann_json)
    add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
    set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${KORVEL_HOST_HEADERS})
endif()
