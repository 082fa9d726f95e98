# brindlewick_key_stores(VAR TARGET OUT): checks that ${VAR} is 32 hex digits
# and sets OUT to sixteen C++ statements, one a line, that store its bytes
# one at a time: "TARGET[0] = 0x5b;", "TARGET[1] = 0x1f;", ...
function(brindlewick_key_stores var target out)
    set(hex "${${var}}")
    if(NOT hex MATCHES "^[0-9a-fA-F]+$")
        message(FATAL_ERROR "${var} must be 32 hex digits, got '${hex}'")
    endif()
    string(LENGTH "${hex}" length)
    if(NOT length EQUAL 32)
        message(FATAL_ERROR "${var} must be 32 hex digits, got ${length}")
    endif()
    # A string, not a list: the statements end in ";".
    set(stores "")
    foreach(index RANGE 0 15)
        math(EXPR at "${index} * 2")
        string(SUBSTRING "${hex}" ${at} 2 pair)
        if(index GREATER 0)
            string(APPEND stores "\n")
        endif()
        string(APPEND stores "    ${target}[${index}] = 0x${pair};")
    endforeach()
    set(${out} "${stores}" PARENT_SCOPE)
endfunction()
