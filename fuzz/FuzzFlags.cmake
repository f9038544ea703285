# Flags of the instrumented build (scripts/sanitizers/configure.sh): the fuzz targets and, beside them, the tests
# under AddressSanitizer and UndefinedBehaviorSanitizer. The C++ code is instrumented for libFuzzer's coverage too,
# so that the fuzz targets see into the parsers they drive; the tests link the sanitizers' runtime, which takes the
# coverage callbacks. libFuzzer is clang's.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang" OR NOT CMAKE_C_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "KORVEL_FUZZ needs clang: -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++")
endif()
if(KORVEL_BUILD_BENCH)
    message(FATAL_ERROR "KORVEL_FUZZ instruments everything it builds: add -DKORVEL_BUILD_BENCH=OFF")
endif()

# An undefined-behaviour report stops the run like a crash, so that libFuzzer keeps the input. Clang 14 cannot
# assemble the function-type check's prologue data in split coroutines ("Cannot represent a difference across
# sections"), so that one check is left out. QuickJS, the only C in the build, is a pinned third-party engine that
# relies on behaviour UBSan reports (shifts of negative values, arithmetic on null pointers) and runs no input of a
# fuzz target: it gets AddressSanitizer only.
add_compile_options(
    $<$<COMPILE_LANGUAGE:CXX>:-fsanitize=fuzzer-no-link,address,undefined>
    $<$<COMPILE_LANGUAGE:CXX>:-fno-sanitize=function>
    $<$<COMPILE_LANGUAGE:CXX>:-fno-sanitize-recover=undefined>
    $<$<COMPILE_LANGUAGE:C>:-fsanitize=address>
    -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)
