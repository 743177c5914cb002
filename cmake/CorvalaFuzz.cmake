# corvala_add_fuzz(<name> SOURCES ... LIBS ... CORPUS <folder>)
# A libFuzzer target, built only with -DCORVALA_FUZZ=ON (which needs clang).
# CORPUS is its seed corpus in the source tree; every target and its corpus
# are listed in fuzz-targets.txt of the build folder, which scripts/fuzz reads.
function(corvala_add_fuzz name)
    if(NOT CORVALA_FUZZ)
        return()
    endif()
    cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
    if(NOT F_CORPUS OR NOT IS_DIRECTORY ${F_CORPUS})
        message(FATAL_ERROR "fuzz target ${name} needs a seed corpus folder")
    endif()
    add_executable(${name} ${F_SOURCES})
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    # Support shared by the targets (QtReaderLeaks.h) lives beside the test main.
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/testsupport)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_property(GLOBAL APPEND PROPERTY CORVALA_FUZZ_TARGETS "${name}\t${F_CORPUS}")
endfunction()

# Writes fuzz-targets.txt once every folder has added its targets.
function(corvala_write_fuzz_list)
    get_property(targets GLOBAL PROPERTY CORVALA_FUZZ_TARGETS)
    set(text "")
    foreach(entry IN LISTS targets)
        string(APPEND text "${entry}\n")
    endforeach()
    file(WRITE ${CMAKE_BINARY_DIR}/fuzz-targets.txt "${text}")
endfunction()
