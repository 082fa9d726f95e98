# The application bundle, ${CMAKE_BINARY_DIR}/Brindlewick.app:
#
#   Contents/MacOS/brindlewick                  the program
#   Contents/Resources/MainMenu.ui              the main interface file
#   Contents/Resources/Pendrovale.swf           the main movie
#   Contents/PlugIns/Flash Player10.plugin/     the player runtimes
#   Contents/PlugIns/Flash Player11.plugin/
#   Contents/Frameworks/
#
# The target `bundle` (part of ALL) assembles it; BRINDLEWICK_BUNDLE_DIR is
# its path, and the target's BUNDLE_DIR property says the same. Other parts
# of the build put their files into the bundle with a target of their own,
# made a dependency of it: add_dependencies(bundle <their target>).

set(BRINDLEWICK_BUNDLE_DIR ${CMAKE_BINARY_DIR}/Brindlewick.app)
set(BRINDLEWICK_BUNDLE_CONTENTS ${BRINDLEWICK_BUNDLE_DIR}/Contents)

find_package(Python3 REQUIRED COMPONENTS Interpreter)

# Copies `source` to `destination` (a path inside Contents/) whenever the
# source changes; the copy joins the target `bundle` when that is made
# afterwards in the same directory.
function(brindlewick_bundle_copy source destination)
    set(output ${BRINDLEWICK_BUNDLE_CONTENTS}/${destination})
    add_custom_command(OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -E copy ${source} ${output}
        DEPENDS ${source}
        COMMENT "Bundle: Contents/${destination}"
        VERBATIM)
    set_property(GLOBAL APPEND PROPERTY BRINDLEWICK_BUNDLE_FILES ${output})
endfunction()

# Makes the bundle around the executable target `program`.
function(brindlewick_add_bundle program)
    set_target_properties(${program} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${BRINDLEWICK_BUNDLE_CONTENTS}/MacOS)

    brindlewick_bundle_copy(${PROJECT_SOURCE_DIR}/resources/MainMenu.ui Resources/MainMenu.ui)

    # The course: main movie, archive, lip-sync tracks and its other files
    # (the sample course, or the folder BRINDLEWICK_COURSE_DIR names).
    include(${PROJECT_SOURCE_DIR}/cmake/SampleCourse.cmake)
    brindlewick_add_course(${BRINDLEWICK_BUNDLE_CONTENTS}/Resources)

    # The folders; the player runtimes and the movie host fill them.
    set(folders_stamp ${CMAKE_CURRENT_BINARY_DIR}/bundle-folders.stamp)
    add_custom_command(OUTPUT ${folders_stamp}
        COMMAND ${CMAKE_COMMAND} -E make_directory
            "${BRINDLEWICK_BUNDLE_CONTENTS}/PlugIns/Flash Player10.plugin"
            "${BRINDLEWICK_BUNDLE_CONTENTS}/PlugIns/Flash Player11.plugin"
            "${BRINDLEWICK_BUNDLE_CONTENTS}/Frameworks"
        COMMAND ${CMAKE_COMMAND} -E touch ${folders_stamp}
        COMMENT "Bundle: Contents/PlugIns and Contents/Frameworks"
        VERBATIM)

    get_property(files GLOBAL PROPERTY BRINDLEWICK_BUNDLE_FILES)
    add_custom_target(bundle ALL DEPENDS ${files} ${folders_stamp})
    add_dependencies(bundle ${program})
    set_target_properties(bundle PROPERTIES BUNDLE_DIR ${BRINDLEWICK_BUNDLE_DIR})
endfunction()
