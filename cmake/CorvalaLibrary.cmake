include(GenerateExportHeader)

# corvala_library(<name> SOURCES ... [EXPORT_MACRO <macro>])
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
function(corvala_library name)
    cmake_parse_arguments(L "" "EXPORT_MACRO" "SOURCES" ${ARGN})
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
endfunction()
