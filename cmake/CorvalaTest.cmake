# corvala_add_gtest(<name> SOURCES ... LIBS ...)
# A GoogleTest program whose cases are registered with ctest one by one.
# The test main sets the offscreen platform and Qt's test mode itself, so the
# program behaves the same when started by hand.
function(corvala_add_gtest name)
    cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES} ${PROJECT_SOURCE_DIR}/testsupport/TestMain.cpp)
    target_link_libraries(${name} PRIVATE GTest::gtest Qt5::Widgets ${T_LIBS})
    # Support shared by the tests (TestEnvironment.h, ResidentMemory.h) lives
    # beside the test main.
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/testsupport)
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    # A sanitizer build lists its cases when ctest runs, with the sanitizers'
    # settings of the run, not at build time without them.
    if(CORVALA_SANITIZE)
        set(mode PRE_TEST)
    else()
        set(mode POST_BUILD)
    endif()
    gtest_discover_tests(${name}
        DISCOVERY_MODE ${mode}
        WORKING_DIRECTORY ${CORVALA_BIN_DIR}
        DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT ${T_TIMEOUT})
endfunction()
