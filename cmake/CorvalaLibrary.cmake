include(GenerateExportHeader)

# corvala_library(<name> SOURCES ... [EXPORT_MACRO <macro>]
#                  [PRIVATE_HEADER <header> INTERNAL_SYMBOL <name> EXPORTED_SYMBOL <name>])
# A deliverable shared library with a public face: include/<name>/ holds the
# headers other libraries may include (as <name>/Header.h), and only symbols
# marked with the generated export macro (<name>/<name>_export.h) are visible
# outside. Everything else in the folder is private to it.
#
# The sources are compiled once, into <name>_objects; the shared library is
# linked from those objects, and so may the library's own tests that reach
# its internals. Such a test must not also load <name> through another
# library, or it would hold two copies of each singleton.
#
# The caller adds the dependencies: those the sources need to <name>_objects,
# those its public headers need to <name> (PUBLIC or INTERFACE).
#
# With the tests, the build checks the face itself: every public header
# compiles against <name> alone; where the library has private parts,
# PRIVATE_HEADER, one of its private headers,
# cannot be included from outside; INTERNAL_SYMBOL (part of a demangled name)
# is defined but not exported, so it does not link from outside, while
# EXPORTED_SYMBOL is exported.
function(corvala_library name)
    cmake_parse_arguments(L ""
        "EXPORT_MACRO;PRIVATE_HEADER;INTERNAL_SYMBOL;EXPORTED_SYMBOL" "SOURCES" ${ARGN})
    set(face ${CMAKE_CURRENT_SOURCE_DIR}/include)
    set(generated ${CMAKE_CURRENT_BINARY_DIR}/include)

    add_library(${name}_objects OBJECT ${L_SOURCES})
    set_target_properties(${name}_objects PROPERTIES
        CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    target_compile_definitions(${name}_objects PRIVATE ${name}_EXPORTS)
    # Its own sources (and tests) include its headers by their short names.
    target_include_directories(${name}_objects PUBLIC
        ${face} ${generated} ${face}/${name} ${CMAKE_CURRENT_SOURCE_DIR})

    add_library(${name} SHARED)
    target_link_libraries(${name} PRIVATE ${name}_objects)
    target_include_directories(${name} INTERFACE ${face} ${generated})

    if(L_EXPORT_MACRO)
        set(macro EXPORT_MACRO_NAME ${L_EXPORT_MACRO})
    endif()
    generate_export_header(${name} BASE_NAME ${name} ${macro}
        EXPORT_FILE_NAME ${generated}/${name}/${name}_export.h)

    if(CORVALA_TESTS)
        corvala_face_checks(${name} "${L_PRIVATE_HEADER}" "${L_INTERNAL_SYMBOL}"
            "${L_EXPORTED_SYMBOL}")
    endif()
endfunction()

function(corvala_face_checks name private_header internal_symbol exported_symbol)
    set(probes ${PROJECT_SOURCE_DIR}/testsupport/faces)

    # Every header of the face, on the include path another library gets.
    file(GLOB headers RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/include
        ${CMAKE_CURRENT_SOURCE_DIR}/include/${name}/*.h)
    set(text "")
    foreach(header IN LISTS headers)
        string(APPEND text "#include <${header}>\n")
    endforeach()
    set(face_header ${CMAKE_CURRENT_BINARY_DIR}/probe/${name}_face.h)
    file(CONFIGURE OUTPUT ${face_header} CONTENT "${text}")
    add_executable(${name}_face_probe ${probes}/PublicFaceProbe.cpp)
    target_compile_definitions(${name}_face_probe PRIVATE PROBE_FACE="${face_header}")
    target_link_libraries(${name}_face_probe PRIVATE ${name})
    set_target_properties(${name}_face_probe PROPERTIES
        AUTOMOC OFF RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/probe)

    if(NOT private_header)
        return()
    endif()
    # A private header, included as another library would: built only by its
    # test, which passes when the compiler cannot find the header.
    add_executable(${name}_private_probe EXCLUDE_FROM_ALL ${probes}/PrivateHeaderProbe.cpp)
    target_compile_definitions(${name}_private_probe PRIVATE PROBE_HEADER="${private_header}")
    target_include_directories(${name}_private_probe PRIVATE
        $<TARGET_PROPERTY:${name},INTERFACE_INCLUDE_DIRECTORIES>)
    set_target_properties(${name}_private_probe PROPERTIES
        AUTOMOC OFF RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/probe)
    add_test(NAME ${name}_private_header_not_found
        COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target ${name}_private_probe)
    string(REPLACE "." "\\." pattern ${private_header})
    set_tests_properties(${name}_private_header_not_found PROPERTIES
        PASS_REGULAR_EXPRESSION "${pattern}(: No such file|' file not found)"
        RESOURCE_LOCK corvala_build_tree
        TIMEOUT 120)

    add_test(NAME ${name}_internal_symbol_not_exported
        COMMAND ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_FILE:${name}> -DNM=${CMAKE_NM}
            -DHIDDEN=${internal_symbol} -DEXPORTED=${exported_symbol}
            -P ${PROJECT_SOURCE_DIR}/cmake/CheckHiddenSymbols.cmake)
endfunction()
