# Flags of a fuzzing build: the libraries are instrumented for coverage, AddressSanitizer and
# UndefinedBehaviorSanitizer, so that the fuzz targets see into the parsers they drive. libFuzzer is clang's.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang" OR NOT CMAKE_C_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "KORVEL_FUZZ needs clang: -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++")
endif()
if(KORVEL_BUILD_TESTS OR KORVEL_BUILD_BENCH)
    message(FATAL_ERROR "KORVEL_FUZZ builds only the fuzz targets: add -DKORVEL_BUILD_TESTS=OFF -DKORVEL_BUILD_BENCH=OFF")
endif()

# Only C++ is instrumented: the one C library, QuickJS, runs no input of a fuzz target (it serves override
# scripts) and is the largest file of the build. An undefined-behaviour report stops the run like a crash, so that
# libFuzzer keeps the input. Clang 14 cannot assemble the function-type check's prologue data in split coroutines
# ("Cannot represent a difference across sections"), so that one check is left out.
add_compile_options(
    $<$<COMPILE_LANGUAGE:CXX>:-fsanitize=fuzzer-no-link,address,undefined>
    $<$<COMPILE_LANGUAGE:CXX>:-fno-sanitize=function>
    $<$<COMPILE_LANGUAGE:CXX>:-fno-sanitize-recover=undefined>
    $<$<COMPILE_LANGUAGE:CXX>:-fno-omit-frame-pointer>)
add_link_options(-fsanitize=address,undefined)
