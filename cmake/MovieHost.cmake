# The movie host in the bundle, included at the end of the GTK build
# (src/platform/gtk/CMakeLists.txt), where the target `bundle` exists:
#
#   Contents/PlugIns/Flash Player10.plugin/, Flash Player11.plugin/   Ruffle (Ruffle.cmake)
#   Contents/Frameworks/MovieHost/host.html, bridge.js                the host page and its script
#   Contents/Frameworks/MovieHost/hostmovie.swf                       built by resources/moviehost/hostmovie.py
#
# Its tests are registered at the end of the top-level directory, where
# testing is enabled (see brindlewick_moviehost_tests below).

include(${CMAKE_CURRENT_LIST_DIR}/Ruffle.cmake)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(BRINDLEWICK_MOVIEHOST_SOURCE ${PROJECT_SOURCE_DIR}/resources/moviehost)
set(BRINDLEWICK_MOVIEHOST_DIR ${CMAKE_BINARY_DIR}/Brindlewick.app/Contents/Frameworks/MovieHost)

set(brindlewick_moviehost_outputs "")
foreach(name host.html bridge.js)
    add_custom_command(OUTPUT ${BRINDLEWICK_MOVIEHOST_DIR}/${name}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${BRINDLEWICK_MOVIEHOST_DIR}
        COMMAND ${CMAKE_COMMAND} -E copy ${BRINDLEWICK_MOVIEHOST_SOURCE}/${name} ${BRINDLEWICK_MOVIEHOST_DIR}/${name}
        DEPENDS ${BRINDLEWICK_MOVIEHOST_SOURCE}/${name}
        COMMENT "Bundle: Contents/Frameworks/MovieHost/${name}"
        VERBATIM)
    list(APPEND brindlewick_moviehost_outputs ${BRINDLEWICK_MOVIEHOST_DIR}/${name})
endforeach()

add_custom_command(OUTPUT ${BRINDLEWICK_MOVIEHOST_DIR}/hostmovie.swf
    COMMAND ${CMAKE_COMMAND} -E make_directory ${BRINDLEWICK_MOVIEHOST_DIR}
    COMMAND Python3::Interpreter ${BRINDLEWICK_MOVIEHOST_SOURCE}/hostmovie.py ${BRINDLEWICK_MOVIEHOST_DIR}/hostmovie.swf
    DEPENDS ${BRINDLEWICK_MOVIEHOST_SOURCE}/hostmovie.py ${PROJECT_SOURCE_DIR}/tools/swf/avm1.py
    COMMENT "Bundle: Contents/Frameworks/MovieHost/hostmovie.swf"
    VERBATIM)
list(APPEND brindlewick_moviehost_outputs ${BRINDLEWICK_MOVIEHOST_DIR}/hostmovie.swf)

add_custom_target(brindlewick_moviehost ALL DEPENDS ${brindlewick_moviehost_outputs})
if(TARGET bundle)
    add_dependencies(bundle brindlewick_moviehost brindlewick_player)
endif()

# -- Tests -------------------------------------------------------------------
#
# add_test() counts only in directories below enable_testing(), which the
# top level calls after the GTK build, so the tests are added at the end of
# the top-level directory.

function(brindlewick_moviehost_tests)
    if(NOT BRINDLEWICK_BUILD_TESTS)
        return()
    endif()

    # The template rewrite: exactly once passes, twice or never fails.
    set(fixtures ${PROJECT_SOURCE_DIR}/tests/tools/ruffle-rewrite)
    foreach(case once twice none)
        add_test(NAME moviehost.ruffle-rewrite.${case}
            COMMAND ${CMAKE_COMMAND} -DMODE=rewrite -DINPUT=${fixtures}/core-${case}.js
                -DOUTPUT=${CMAKE_BINARY_DIR}/moviehost-tests/rewrite-${case}.js -P ${PROJECT_SOURCE_DIR}/cmake/Ruffle.cmake)
        set_tests_properties(moviehost.ruffle-rewrite.${case} PROPERTIES LABELS unit)
    endforeach()
    set_tests_properties(moviehost.ruffle-rewrite.twice moviehost.ruffle-rewrite.none PROPERTIES WILL_FAIL TRUE)
    add_test(NAME moviehost.ruffle-rewrite.once-output
        COMMAND ${CMAKE_COMMAND} -E compare_files ${CMAKE_BINARY_DIR}/moviehost-tests/rewrite-once.js ${fixtures}/core-once.expected.js)
    set_tests_properties(moviehost.ruffle-rewrite.once-output PROPERTIES LABELS unit DEPENDS moviehost.ruffle-rewrite.once)

    # The WebKit view on its own, with a test page instead of the player.
    find_package(GTest REQUIRED)
    include(GoogleTest)
    add_executable(MovieHostWebKitTest ${PROJECT_SOURCE_DIR}/tests/moviehost/MovieHostWebKitTest.cpp)
    target_link_libraries(MovieHostWebKitTest PRIVATE brindlewick_gtk GTest::gtest_main)
    target_include_directories(MovieHostWebKitTest PRIVATE ${PROJECT_SOURCE_DIR}/tests/integration)
    target_compile_options(MovieHostWebKitTest PRIVATE ${BRINDLEWICK_WARNINGS})
    target_compile_definitions(MovieHostWebKitTest PRIVATE
        BRINDLEWICK_TEST_PAGES="${PROJECT_SOURCE_DIR}/tests/moviehost/pages")
    gtest_discover_tests(MovieHostWebKitTest PROPERTIES LABELS unit-gtk TIMEOUT 120 DISCOVERY_TIMEOUT 60)

    # The end-to-end tests, tests/e2e/test_moviehost.py, join the others
    # there by themselves.
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL brindlewick_moviehost_tests)
