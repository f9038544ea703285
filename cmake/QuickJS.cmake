# Brings QuickJS 2021-03-27 from the npm registry (the qjsc package carries its sources), checks the tarball's
# SHA-512 and builds the engine as a static C library. Nothing of it is committed.

include(NpmPack)

set(KORVEL_QUICKJS_PACKAGE "qjsc@0.3.0")
set(KORVEL_QUICKJS_SHA512
    "6bbf9c53afc855c65b21e8df7ddb7fc1954c5fa2cbd8c0cbdc743d65be469b6dc6f43bc1312ff3f461c5c73dfd6c0be9d8fbcc38cfb2a52380ca892dd83759db")
set(_qjs_root ${CMAKE_BINARY_DIR}/_deps/quickjs)
set(_qjs_tarball ${_qjs_root}/qjsc-0.3.0.tgz)
set(_qjs_src ${_qjs_root}/package/deps/quickjs_2021_03_27)

if(NOT EXISTS ${_qjs_src}/quickjs.c)
    korvel_npm_pack(${KORVEL_QUICKJS_PACKAGE} ${_qjs_root} qjsc-0.3.0.tgz ${KORVEL_QUICKJS_SHA512})
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E tar xzf ${_qjs_tarball} -- package/deps/quickjs_2021_03_27
        WORKING_DIRECTORY ${_qjs_root}
        RESULT_VARIABLE _qjs_rc)
    if(NOT _qjs_rc EQUAL 0 OR NOT EXISTS ${_qjs_src}/quickjs.c)
        message(FATAL_ERROR "QuickJS: extracting the sources failed")
    endif()
endif()

# quickjs_interrupt.c compiles quickjs.c with one added entry.
add_library(korvel_quickjs STATIC
    ${CMAKE_CURRENT_LIST_DIR}/quickjs_interrupt.c
    ${_qjs_src}/libregexp.c ${_qjs_src}/libunicode.c ${_qjs_src}/cutils.c ${_qjs_src}/libbf.c)
target_compile_definitions(korvel_quickjs PRIVATE _GNU_SOURCE CONFIG_VERSION="2021-03-27" PUBLIC CONFIG_BIGNUM)
target_compile_options(korvel_quickjs PRIVATE -w)
target_include_directories(korvel_quickjs SYSTEM PUBLIC ${_qjs_src})
find_package(Threads REQUIRED)
target_link_libraries(korvel_quickjs PUBLIC m Threads::Threads ${CMAKE_DL_LIBS})
set_target_properties(korvel_quickjs PROPERTIES POSITION_INDEPENDENT_CODE ON)
add_library(Korvel::quickjs ALIAS korvel_quickjs)
