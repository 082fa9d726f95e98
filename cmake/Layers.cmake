# The layers of the shell's own code, one library each, under src/:
#
#   base        value types: URLs, values, geometry, errors, notifications
#   platform    the interfaces the controller is written against (header only)
#   platform/null  implementations of those interfaces that do nothing
#   posix       files and the bundle folder on a POSIX file system
#   archive     the content archive's format: checksums, index, entries
#   lipsync     lip-sync files
#   app         the controller and the routing of the movies' requests
#   moviehost   the portable logic of the movie host page (no GTK)
#   gtk         the GTK, WebKitGTK and GStreamer implementation
#   gtk/soundoutput  the application's own audio output element (GStreamer
#               and GLib only, position-independent: a WebKit web-process
#               extension links it as well as the program)
#   gtk/webprocess  that extension: WebKit loads it into its web process,
#               where it registers the audio output
#
# `src` is the only include root, and every include of our own names its
# layer ("base/URL.h"). brindlewick_layer() checks at build time that a
# layer includes only itself and the layers it is declared to depend on, so
# that an include across a layer the wrong way fails the build.

set(BRINDLEWICK_LAYER_CHECK ${CMAKE_CURRENT_LIST_DIR}/CheckLayerIncludes.cmake)

add_library(brindlewick_include_root INTERFACE)
target_include_directories(brindlewick_include_root INTERFACE ${PROJECT_SOURCE_DIR}/src)

# brindlewick_layer(NAME <library> FOLDER <folder under src> [DEPENDS <layer folders>...]
#                   [LINK <other targets>...] [POSITION_INDEPENDENT])
# A static library of the folder's .cpp files (or an interface library when
# it has none), linked to the libraries of the layers it depends on;
# POSITION_INDEPENDENT for one that a shared library links.
function(brindlewick_layer)
    cmake_parse_arguments(LAYER "POSITION_INDEPENDENT" "NAME;FOLDER" "DEPENDS;LINK" ${ARGN})
    set(folder ${PROJECT_SOURCE_DIR}/src/${LAYER_FOLDER})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${folder}/*.cpp)
    file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${folder}/*.h)
    # A nested layer (platform/null) is not part of the one around it.
    foreach(other IN LISTS BRINDLEWICK_NESTED_LAYERS)
        if(NOT other STREQUAL LAYER_FOLDER AND other MATCHES "^${LAYER_FOLDER}/")
            list(FILTER sources EXCLUDE REGEX "^${PROJECT_SOURCE_DIR}/src/${other}/")
            list(FILTER headers EXCLUDE REGEX "^${PROJECT_SOURCE_DIR}/src/${other}/")
        endif()
    endforeach()

    set(allowed ${LAYER_FOLDER} ${LAYER_DEPENDS})
    # Lists go to the script joined with "|": a ";" would split the argument.
    list(JOIN allowed "|" allowed_arg)
    list(JOIN BRINDLEWICK_NESTED_LAYERS "|" nested_arg)
    string(REPLACE "/" "_" stamp_name "${LAYER_FOLDER}")
    set(stamp ${CMAKE_BINARY_DIR}/layers/${stamp_name}.checked)
    add_custom_command(OUTPUT ${stamp}
        COMMAND ${CMAKE_COMMAND} "-DLAYER=${LAYER_FOLDER}" "-DALLOWED=${allowed_arg}"
            "-DSOURCE_ROOT=${PROJECT_SOURCE_DIR}/src" "-DEXCLUDE=${nested_arg}"
            "-DSTAMP=${stamp}" -P ${BRINDLEWICK_LAYER_CHECK}
        DEPENDS ${sources} ${headers} ${BRINDLEWICK_LAYER_CHECK}
        COMMENT "Layer ${LAYER_FOLDER}: includes only ${allowed_arg}"
        VERBATIM)

    set(dependencies "")
    foreach(dependency IN LISTS LAYER_DEPENDS)
        string(REPLACE "/" "_" target "${dependency}")
        list(APPEND dependencies brindlewick_${target})
    endforeach()

    if(sources)
        add_library(${LAYER_NAME} STATIC ${sources} ${stamp})
        target_link_libraries(${LAYER_NAME} PUBLIC brindlewick_include_root ${dependencies} ${LAYER_LINK})
        target_compile_options(${LAYER_NAME} PRIVATE ${BRINDLEWICK_WARNINGS})
        if(LAYER_POSITION_INDEPENDENT)
            set_target_properties(${LAYER_NAME} PROPERTIES POSITION_INDEPENDENT_CODE ON)
        endif()
    else()
        add_library(${LAYER_NAME} INTERFACE)
        target_link_libraries(${LAYER_NAME} INTERFACE brindlewick_include_root ${dependencies} ${LAYER_LINK})
        add_custom_target(${LAYER_NAME}_checked ALL DEPENDS ${stamp})
    endif()
endfunction()
