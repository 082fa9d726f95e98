# Run by brindlewick_layer() (Layers.cmake) as a script:
#   cmake -DLAYER=<folder> -DALLOWED=<folders> -DSOURCE_ROOT=<src> -DEXCLUDE=<nested layers> -DSTAMP=<file> -P CheckLayerIncludes.cmake
# Fails when a file of the layer includes a header of ours by a path that is
# not "<allowed layer>/...". Includes in angle brackets (system and library
# headers) are not ours and are not looked at.

cmake_minimum_required(VERSION 3.25)

string(REPLACE "|" ";" ALLOWED "${ALLOWED}")
string(REPLACE "|" ";" EXCLUDE "${EXCLUDE}")

file(GLOB_RECURSE files "${SOURCE_ROOT}/${LAYER}/*.h" "${SOURCE_ROOT}/${LAYER}/*.cpp")
foreach(other IN LISTS EXCLUDE)
    if(NOT other STREQUAL LAYER AND other MATCHES "^${LAYER}/")
        list(FILTER files EXCLUDE REGEX "^${SOURCE_ROOT}/${other}/")
    endif()
endforeach()

set(problems "")
foreach(file IN LISTS files)
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" path "${line}")
        set(ok FALSE)
        foreach(layer IN LISTS ALLOWED)
            string(LENGTH "${layer}/" length)
            string(SUBSTRING "${path}" 0 ${length} start)
            if(start STREQUAL "${layer}/")
                # A nested layer is not part of the layer around it: "platform/null/..."
                # is not allowed by "platform".
                set(nested FALSE)
                foreach(other IN LISTS EXCLUDE)
                    if(NOT other IN_LIST ALLOWED AND path MATCHES "^${other}/")
                        set(nested TRUE)
                    endif()
                endforeach()
                if(NOT nested)
                    set(ok TRUE)
                endif()
            endif()
        endforeach()
        if(NOT ok)
            file(RELATIVE_PATH shown "${SOURCE_ROOT}" "${file}")
            string(APPEND problems "\n  src/${shown}: #include \"${path}\"")
        endif()
    endforeach()
endforeach()

if(problems)
    message(FATAL_ERROR "Layer ${LAYER} may include only ${ALLOWED} (each as \"<layer>/<file>.h\"):${problems}")
endif()
file(WRITE "${STAMP}" "")
