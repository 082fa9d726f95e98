# The course in the bundle: Contents/Resources gets the course's main movie,
# its content archive, its lip-sync tracks and its other files, made from a
# course folder:
#
#   Pendrovale.swf        the main movie (required)
#   DATA/...              the movies (and other files) that the archive
#                         holds, packed into pendrovale.bin with the build's
#                         key material (BRINDLEWICK_ARCHIVE_KEY, _IV)
#   pendrovale.bin        or, instead of DATA/, a ready-made archive (it must
#                         be enciphered with the build's key material)
#   LipSync/NAME.LIP      lip-sync tracks, copied
#   LipSync/NAME.txt      lip-sync track sources, made into NAME.LIP
#                         (brindlewick-tool lipsync --make)
#   anything else         copied to the same place under Contents/Resources,
#                         e.g. Web/index.html
#
# BRINDLEWICK_COURSE_DIR names the folder; empty (the default) builds the
# sample course, whose folder sample/make_course.py generates into the build
# tree. Its lessons speak: the generator makes each lesson's voice with
# espeak-ng (BRINDLEWICK_ESPEAK_NG; the sample's build needs it, another
# course's does not), keeps it as sample-voices/<lesson>.wav, makes the
# lesson's lip-sync track from it with brindlewick-tool lipsync --from-audio
# (so the tool is built first) and puts the voice into the lesson movie. A course folder's file list is read when CMake runs (and checked
# again at every build), so adding or removing files re-runs CMake; files
# removed from a course stay in an existing bundle until it is built afresh.
#
# The build fails when a step fails: a course that cannot be packed (names
# that clash in the index, too many files) stops it with the tool's message.

# The source tree this module belongs to, which holds the sample's sources
# and the SWF writer.
get_filename_component(BRINDLEWICK_COURSE_MODULE_SOURCES "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)

set(BRINDLEWICK_COURSE_DIR "" CACHE PATH
    "Course folder to build the bundle from (Pendrovale.swf, DATA/, LipSync/, ...); relative paths start at the source folder; empty: the sample course")

# Adds the commands that fill `resources` (the bundle's Contents/Resources)
# from the course, and appends their outputs to the global property
# BRINDLEWICK_BUNDLE_FILES, which the target `bundle` depends on. Call it in
# the directory that makes that target, before it is made.
function(brindlewick_add_course resources)
    find_package(Python3 REQUIRED COMPONENTS Interpreter)

    if(BRINDLEWICK_COURSE_DIR)
        get_filename_component(course "${BRINDLEWICK_COURSE_DIR}" ABSOLUTE BASE_DIR "${PROJECT_SOURCE_DIR}")
        if(NOT IS_DIRECTORY "${course}")
            message(FATAL_ERROR "BRINDLEWICK_COURSE_DIR: ${course} is not a folder")
        endif()
        file(GLOB_RECURSE files CONFIGURE_DEPENDS LIST_DIRECTORIES false RELATIVE "${course}" "${course}/*")
        set(what "course ${course}")
    else()
        set(course "${CMAKE_BINARY_DIR}/sample-course")
        set(voices "${CMAKE_BINARY_DIR}/sample-voices")
        set(sources "${BRINDLEWICK_COURSE_MODULE_SOURCES}")
        set(maker "${sources}/sample/make_course.py")
        find_program(BRINDLEWICK_ESPEAK_NG espeak-ng
            DOC "espeak-ng, which makes the voices of the sample course's lessons")
        if(NOT BRINDLEWICK_ESPEAK_NG OR NOT EXISTS "${BRINDLEWICK_ESPEAK_NG}")
            message(FATAL_ERROR "The sample course needs espeak-ng to make its lessons' voices, and there is none "
                "(BRINDLEWICK_ESPEAK_NG: ${BRINDLEWICK_ESPEAK_NG}). Install the Debian package espeak-ng "
                "(scripts/setup.sh does), or build another course with -DBRINDLEWICK_COURSE_DIR=...")
        endif()
        execute_process(COMMAND "${Python3_EXECUTABLE}" "${maker}" --list
            OUTPUT_VARIABLE listing RESULT_VARIABLE status ERROR_VARIABLE problem)
        if(NOT status EQUAL 0)
            message(FATAL_ERROR "sample/make_course.py --list failed: ${problem}")
        endif()
        string(STRIP "${listing}" listing)
        string(REPLACE "\n" ";" files "${listing}")
        # The listing follows the sample's sources: look again when they change.
        file(GLOB_RECURSE sample_sources CONFIGURE_DEPENDS
            "${sources}/sample/*.py" "${sources}/sample/LipSync/*" "${sources}/sample/Web/*")
        file(GLOB swf_writer CONFIGURE_DEPENDS "${sources}/tools/swf/*.py")
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${maker}")
        set(generated "")
        foreach(file IN LISTS files)
            list(APPEND generated "${course}/${file}")
        endforeach()
        add_custom_command(OUTPUT ${generated}
            COMMAND "${CMAKE_COMMAND}" -E rm -rf "${course}" "${voices}"
            COMMAND "${CMAKE_COMMAND}" -E env PYTHONDONTWRITEBYTECODE=1 "${Python3_EXECUTABLE}" "${maker}"
                --tool "$<TARGET_FILE:brindlewick-tool>" --espeak "${BRINDLEWICK_ESPEAK_NG}" --voices "${voices}"
                "${course}"
            DEPENDS ${sample_sources} ${swf_writer} brindlewick-tool
            COMMENT "Sample course: generating its folder from sample/ (the lessons' voices with espeak-ng, their tracks with brindlewick-tool)"
            VERBATIM)
        set(what "the sample course")
    endif()

    # Sort the course's files by what becomes of them.
    set(main_movie "")
    set(data_files "")
    set(archive "")
    set(outputs "")
    set(tracks "")
    foreach(file IN LISTS files)
        get_filename_component(name "${file}" NAME)
        if(name MATCHES "^\\.")
            continue()  # hidden files (editor and system leftovers)
        elseif(file STREQUAL "Pendrovale.swf")
            set(main_movie "${file}")
        elseif(file MATCHES "^DATA/")
            list(APPEND data_files "${course}/${file}")
        elseif(file STREQUAL "pendrovale.bin")
            set(archive "${file}")
        elseif(file STREQUAL "MainMenu.ui")
            message(FATAL_ERROR "${what}: MainMenu.ui belongs to the application, not to a course")
        elseif(file MATCHES "^LipSync/([^/]+)\\.(LIP|txt)$")
            set(track "${CMAKE_MATCH_1}")
            if(track IN_LIST tracks)
                message(FATAL_ERROR "${what}: the lip-sync track ${track} comes both as ${track}.LIP and as ${track}.txt")
            endif()
            list(APPEND tracks "${track}")
            set(output "${resources}/LipSync/${track}.LIP")
            if(CMAKE_MATCH_2 STREQUAL "LIP")
                add_custom_command(OUTPUT "${output}"
                    COMMAND "${CMAKE_COMMAND}" -E copy "${course}/${file}" "${output}"
                    DEPENDS "${course}/${file}"
                    COMMENT "Bundle: Contents/Resources/LipSync/${track}.LIP"
                    VERBATIM)
            else()
                add_custom_command(OUTPUT "${output}"
                    COMMAND "${CMAKE_COMMAND}" -E make_directory "${resources}/LipSync"
                    COMMAND brindlewick-tool lipsync --make "${course}/${file}" "${output}"
                    DEPENDS "${course}/${file}" brindlewick-tool
                    COMMENT "Bundle: Contents/Resources/LipSync/${track}.LIP (from ${file})"
                    VERBATIM)
            endif()
            list(APPEND outputs "${output}")
        elseif(file MATCHES "^LipSync/")
            message(WARNING "${what}: ${file} is neither a lip-sync track (.LIP) nor its source (.txt); left out")
        else()
            # Everything else is copied as it is.
            add_custom_command(OUTPUT "${resources}/${file}"
                COMMAND "${CMAKE_COMMAND}" -E copy "${course}/${file}" "${resources}/${file}"
                DEPENDS "${course}/${file}"
                COMMENT "Bundle: Contents/Resources/${file}"
                VERBATIM)
            list(APPEND outputs "${resources}/${file}")
        endif()
    endforeach()

    if(NOT main_movie)
        message(FATAL_ERROR "${what}: there is no main movie Pendrovale.swf in ${course}")
    endif()
    add_custom_command(OUTPUT "${resources}/Pendrovale.swf"
        COMMAND "${CMAKE_COMMAND}" -E copy "${course}/Pendrovale.swf" "${resources}/Pendrovale.swf"
        DEPENDS "${course}/Pendrovale.swf"
        COMMENT "Bundle: Contents/Resources/Pendrovale.swf"
        VERBATIM)
    list(APPEND outputs "${resources}/Pendrovale.swf")

    if(data_files AND archive)
        message(FATAL_ERROR "${what}: has both DATA/ and a ready-made pendrovale.bin; keep one")
    elseif(data_files)
        # The tool packs every file under a folder, named by its path there,
        # so it gets a folder holding DATA/ alone.
        set(stage "${CMAKE_CURRENT_BINARY_DIR}/course-archive")
        add_custom_command(OUTPUT "${resources}/pendrovale.bin"
            COMMAND "${CMAKE_COMMAND}" -E rm -rf "${stage}"
            COMMAND "${CMAKE_COMMAND}" -E copy_directory "${course}/DATA" "${stage}/DATA"
            COMMAND "${CMAKE_COMMAND}" -E make_directory "${resources}"
            COMMAND brindlewick-tool pack --key "${BRINDLEWICK_ARCHIVE_KEY}" --iv "${BRINDLEWICK_ARCHIVE_IV}"
                "${stage}" "${resources}/pendrovale.bin"
            DEPENDS ${data_files} brindlewick-tool
            COMMENT "Bundle: Contents/Resources/pendrovale.bin (packing DATA/ of ${what})"
            VERBATIM)
        list(APPEND outputs "${resources}/pendrovale.bin")
    elseif(archive)
        add_custom_command(OUTPUT "${resources}/pendrovale.bin"
            COMMAND "${CMAKE_COMMAND}" -E copy "${course}/pendrovale.bin" "${resources}/pendrovale.bin"
            DEPENDS "${course}/pendrovale.bin"
            COMMENT "Bundle: Contents/Resources/pendrovale.bin"
            VERBATIM)
        list(APPEND outputs "${resources}/pendrovale.bin")
    else()
        message(STATUS "${what}: no DATA/ and no pendrovale.bin, so the bundle has no archive")
    endif()

    set_property(GLOBAL APPEND PROPERTY BRINDLEWICK_BUNDLE_FILES ${outputs})
    message(STATUS "Bundle course: ${what}")
endfunction()
