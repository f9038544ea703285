# korvel_npm_pack(<package@version> <folder> <tarball name> <sha512>): packs an npm package into the folder (once)
# and checks the tarball against its SHA-512; a mismatch removes it and stops the configure.
include_guard(GLOBAL)

function(korvel_npm_pack package folder tarball sha512)
    set(path ${folder}/${tarball})
    file(MAKE_DIRECTORY ${folder})
    if(NOT EXISTS ${path})
        find_program(KORVEL_NPM npm REQUIRED)
        execute_process(
            COMMAND ${KORVEL_NPM} pack ${package} --silent
            WORKING_DIRECTORY ${folder}
            RESULT_VARIABLE rc
            OUTPUT_QUIET)
        if(NOT rc EQUAL 0 OR NOT EXISTS ${path})
            message(FATAL_ERROR "npm pack ${package} failed (${rc})")
        endif()
    endif()
    file(SHA512 ${path} hash)
    if(NOT hash STREQUAL sha512)
        file(REMOVE ${path})
        message(FATAL_ERROR "SHA-512 mismatch for ${package}: ${hash}")
    endif()
endfunction()
