# Writes the dynamic list of an executable that loads the web module: every symbol in the module's dynamic table.
# The executable exports those it defines, so the module binds to them as to one copy (the ones it takes from the
# executable, and the inline ones and their statics that both hold), and nothing else is exported.
# cmake -DNM=<nm> -DMODULE=<module> -DOUT=<list> -P web_exports.cmake
execute_process(COMMAND ${NM} -D --format=posix ${MODULE} OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "cannot read the symbols of ${MODULE}")
endif()
string(REPLACE "\n" ";" lines "${symbols}")
set(list "{\n")
foreach(line IN LISTS lines)
    string(REGEX MATCH "^[^ @]+" name "${line}")
    if(name)
        string(APPEND list "  \"${name}\";\n")
    endif()
endforeach()
string(APPEND list "};\n")
file(WRITE ${OUT} "${list}")
