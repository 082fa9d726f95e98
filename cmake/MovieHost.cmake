# The movie host in the bundle, included by src/CMakeLists.txt after the
# target `bundle` exists:
#
#   Contents/PlugIns/Flash Player10.plugin/, Flash Player11.plugin/   Ruffle (Ruffle.cmake)
#   Contents/Frameworks/MovieHost/host.html, host.js, bridge.js, frames.js   the host page and its scripts
#   Contents/Frameworks/MovieHost/hostactions.bin                     built by resources/moviehost/hostactions.py
#
# Its tests are in tests/moviehost.

include(${CMAKE_CURRENT_LIST_DIR}/Ruffle.cmake)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(BRINDLEWICK_MOVIEHOST_SOURCE ${PROJECT_SOURCE_DIR}/resources/moviehost)
set(BRINDLEWICK_MOVIEHOST_DIR ${CMAKE_BINARY_DIR}/Brindlewick.app/Contents/Frameworks/MovieHost)

set(brindlewick_moviehost_outputs "")
foreach(name host.html host.js bridge.js frames.js)
    add_custom_command(OUTPUT ${BRINDLEWICK_MOVIEHOST_DIR}/${name}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${BRINDLEWICK_MOVIEHOST_DIR}
        COMMAND ${CMAKE_COMMAND} -E copy ${BRINDLEWICK_MOVIEHOST_SOURCE}/${name} ${BRINDLEWICK_MOVIEHOST_DIR}/${name}
        DEPENDS ${BRINDLEWICK_MOVIEHOST_SOURCE}/${name}
        COMMENT "Bundle: Contents/Frameworks/MovieHost/${name}"
        VERBATIM)
    list(APPEND brindlewick_moviehost_outputs ${BRINDLEWICK_MOVIEHOST_DIR}/${name})
endforeach()

add_custom_command(OUTPUT ${BRINDLEWICK_MOVIEHOST_DIR}/hostactions.bin
    COMMAND ${CMAKE_COMMAND} -E make_directory ${BRINDLEWICK_MOVIEHOST_DIR}
    COMMAND Python3::Interpreter ${BRINDLEWICK_MOVIEHOST_SOURCE}/hostactions.py ${BRINDLEWICK_MOVIEHOST_DIR}/hostactions.bin
    DEPENDS ${BRINDLEWICK_MOVIEHOST_SOURCE}/hostactions.py ${PROJECT_SOURCE_DIR}/tools/swf/avm1.py ${PROJECT_SOURCE_DIR}/tools/swf/script.py
    COMMENT "Bundle: Contents/Frameworks/MovieHost/hostactions.bin"
    VERBATIM)
list(APPEND brindlewick_moviehost_outputs ${BRINDLEWICK_MOVIEHOST_DIR}/hostactions.bin)

add_custom_target(brindlewick_moviehost_page ALL DEPENDS ${brindlewick_moviehost_outputs})
if(TARGET bundle)
    add_dependencies(bundle brindlewick_moviehost_page brindlewick_player)
endif()
