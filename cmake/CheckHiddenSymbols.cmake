# cmake -DLIBRARY=<file> -DNM=<nm> -DHIDDEN=<name> -DEXPORTED=<name> -P CheckHiddenSymbols.cmake
# Fails unless the library defines HIDDEN (a demangled name part) without
# exporting it, and exports EXPORTED: a symbol that is not exported cannot be
# linked against from outside.
foreach(var LIBRARY NM HIDDEN EXPORTED)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "${var} is not set")
    endif()
endforeach()

execute_process(COMMAND ${NM} -C --defined-only ${LIBRARY}
    OUTPUT_VARIABLE all RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${NM} could not read ${LIBRARY}")
endif()
execute_process(COMMAND ${NM} -D -C --defined-only ${LIBRARY}
    OUTPUT_VARIABLE exported RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${NM} could not read the dynamic symbols of ${LIBRARY}")
endif()

string(FIND "${all}" "${HIDDEN}" found)
if(found EQUAL -1)
    message(FATAL_ERROR "${LIBRARY} does not define ${HIDDEN}; the check would prove nothing")
endif()
string(FIND "${exported}" "${HIDDEN}" found)
if(NOT found EQUAL -1)
    message(FATAL_ERROR "${LIBRARY} exports ${HIDDEN}, which is not marked for export")
endif()
string(FIND "${exported}" "${EXPORTED}" found)
if(found EQUAL -1)
    message(FATAL_ERROR "${LIBRARY} does not export ${EXPORTED}")
endif()
message(STATUS "${LIBRARY}: ${HIDDEN} hidden, ${EXPORTED} exported")
