# Fails when FILE names a web engine or editing component library among the libraries it needs: both come with
# the modules.
execute_process(COMMAND readelf -d ${FILE} OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "readelf failed on ${FILE}")
endif()
string(REGEX MATCHALL "Shared library: \\[[^]]*(WebEngine|WebChannel|Quick|Qml|qscintilla)[^]]*\\]" found "${dynamic}")
if(found)
    message(FATAL_ERROR "${FILE} links ${found}")
endif()
