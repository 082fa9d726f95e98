# The player runtime: Ruffle's self-hosted web build, installed by `npm ci`
# into node_modules/@ruffle-rs/ruffle exactly as package-lock.json pins it.
#
# Included (from MovieHost.cmake), this file checks that the runtime is
# there and adds the target `brindlewick_player` (part of ALL), which copies
# it into both plug-in folders of the bundle.
#
# Run as a script (cmake -P), it does the copying:
#   MODE=install RUFFLE_DIR=<node_modules/@ruffle-rs/ruffle> CONTENTS=<bundle>/Contents
#   MODE=rewrite INPUT=<core script or ruffle.js> OUTPUT=<file>
#     (ruffle.js by its name, any other file as a core script)
#
# On the way, each of Ruffle's core scripts gets two changes, each made where
# the script has its one piece of code for it:
#
# - The ExternalInterface evaluation template,
#       new Function(`return (${name})(...arguments);`)(...args)
#   which would run the call's name as JavaScript, becomes a call of the
#   movie host's bridge function, brindlewickCallExternal(name, args), so
#   that every ExternalInterface.call of a movie reaches the shell under its
#   name.
# - The getter of a fetch response's URL, which the player takes for the
#   URL of a movie it loaded (its _url), hands the URL to the movie host's
#   brindlewickResponseURL(url) first, which turns the page's own URLs of
#   files back into the file URLs that the movies asked for.
#
# and ruffle.js, the player's page-side script, one:
#
# - Once its instance exists, the player waits 200 ms with the stage hidden
#   when the page's audio has not started yet, to see whether it starts by
#   itself and the movie may play at once. A player told to play at once
#   (autoplay "on", as the movie host asks) plays either way, so it no
#   longer waits: 200 ms less before the first frame. Any other autoplay
#   waits as before.
#
# A script without one of its changes' code, or with it more than once,
# fails the build: a Ruffle whose code changed needs these rewrites looked
# at again.

cmake_minimum_required(VERSION 3.25)

# Each patch: what it changes (for messages), the pattern, the replacement.
# The patterns hold semicolons, so each lives in variables of its own.
set(BRINDLEWICK_RUFFLE_CORE_PATCHES EXTERNAL_INTERFACE RESPONSE_URL)
set(BRINDLEWICK_RUFFLE_LOADER_PATCHES AUDIO_WAIT)
set(BRINDLEWICK_RUFFLE_EXTERNAL_INTERFACE_WHAT "ExternalInterface template")
set(BRINDLEWICK_RUFFLE_EXTERNAL_INTERFACE_PATTERN [=[new Function\(`return \(\$\{([A-Za-z_$][A-Za-z0-9_$]*)\}\)\(\.\.\.arguments\);`\)\(\.\.\.([A-Za-z_$][A-Za-z0-9_$]*)\)]=])
set(BRINDLEWICK_RUFFLE_EXTERNAL_INTERFACE_REPLACEMENT [=[globalThis.brindlewickCallExternal(\1,\2)]=])
# __wbg_url_<hash>:function(e,_){const n=Qe(_.url,... ; the response is
# a plain name or a call of one (the scripts differ in that).
set(BRINDLEWICK_RUFFLE_RESPONSE_URL_WHAT "response URL getter")
set(BRINDLEWICK_RUFFLE_RESPONSE_URL_PATTERN [=[(__wbg_url_[0-9a-f]+:function\([A-Za-z_$][A-Za-z0-9_$]*,[A-Za-z_$][A-Za-z0-9_$]*\)\{const [A-Za-z_$][A-Za-z0-9_$]*=[A-Za-z_$][A-Za-z0-9_$]*\()([A-Za-z_$][A-Za-z0-9_$]*(\([A-Za-z_$][A-Za-z0-9_$]*\))?)\.url,]=])
set(BRINDLEWICK_RUFFLE_RESPONSE_URL_REPLACEMENT [=[\1globalThis.brindlewickResponseURL(\2.url),]=])
# "running"!==this.audioState()&&(this.container.style.visibility="hidden",
# await new Promise(e=>{window.setTimeout(()=>{e()},200)}),...
set(BRINDLEWICK_RUFFLE_AUDIO_WAIT_WHAT "wait for the page's audio")
set(BRINDLEWICK_RUFFLE_AUDIO_WAIT_PATTERN [=["running"!==this\.audioState\(\)&&(\(this\.container\.style\.visibility="hidden",await new Promise\([A-Za-z_$][A-Za-z0-9_$]*=>\{window\.setTimeout\(\(\)=>\{[A-Za-z_$][A-Za-z0-9_$]*\(\)\},200\)\}\))]=])
set(BRINDLEWICK_RUFFLE_AUDIO_WAIT_REPLACEMENT [=["running"!==this.audioState()&&"on"!==this.loadedConfig?.autoplay&&\1]=])

# Writes `input` to `output` with every patch of its kind made (ruffle.js
# gets the loader's, any other script the core's); fails unless each
# patch's code is there exactly once.
function(brindlewick_ruffle_rewrite input output)
    if(NOT EXISTS "${input}")
        message(FATAL_ERROR "Ruffle script ${input} is missing: run `npm ci` in the source folder")
    endif()
    get_filename_component(name "${input}" NAME)
    if(name STREQUAL "ruffle.js")
        set(patches ${BRINDLEWICK_RUFFLE_LOADER_PATCHES})
    else()
        set(patches ${BRINDLEWICK_RUFFLE_CORE_PATCHES})
    endif()
    file(READ "${input}" text)
    foreach(patch IN LISTS patches)
        set(what "${BRINDLEWICK_RUFFLE_${patch}_WHAT}")
        set(pattern "${BRINDLEWICK_RUFFLE_${patch}_PATTERN}")
        set(replacement "${BRINDLEWICK_RUFFLE_${patch}_REPLACEMENT}")
        # Count by finding each match in turn (a match can hold semicolons,
        # so the list that MATCHALL gives cannot be counted).
        set(rest "${text}")
        set(count 0)
        while(TRUE)
            string(REGEX MATCH "${pattern}" match "${rest}")
            if(match STREQUAL "")
                break()
            endif()
            math(EXPR count "${count} + 1")
            string(FIND "${rest}" "${match}" at)
            string(LENGTH "${match}" length)
            math(EXPR next "${at} + ${length}")
            string(SUBSTRING "${rest}" ${next} -1 rest)
        endwhile()
        if(NOT count EQUAL 1)
            message(FATAL_ERROR "Ruffle's ${what} was found ${count} times in ${input}, not once: this Ruffle needs the rewrites in cmake/Ruffle.cmake looked at again")
        endif()
        string(REGEX REPLACE "${pattern}" "${replacement}" text "${text}")
    endforeach()
    get_filename_component(folder "${output}" DIRECTORY)
    file(MAKE_DIRECTORY "${folder}")
    file(WRITE "${output}.part" "${text}")
    file(RENAME "${output}.part" "${output}")
endfunction()

# Copies the runtime into one plug-in folder, rewriting the core scripts;
# files of an earlier runtime that it no longer has are removed.
function(brindlewick_ruffle_install ruffle_dir plugin_dir)
    if(NOT EXISTS "${ruffle_dir}/ruffle.js")
        message(FATAL_ERROR "The Flash player runtime (Ruffle) is missing from ${ruffle_dir}: run `npm ci` in the source folder")
    endif()
    file(GLOB cores "${ruffle_dir}/core.ruffle.*.js")
    if(NOT cores)
        message(FATAL_ERROR "No Ruffle core script (core.ruffle.*.js) in ${ruffle_dir}: run `npm ci` in the source folder")
    endif()
    set(rewritten ${cores} "${ruffle_dir}/ruffle.js")
    file(GLOB plain "${ruffle_dir}/*.wasm" "${ruffle_dir}/LICENSE*" "${ruffle_dir}/package.json")
    file(MAKE_DIRECTORY "${plugin_dir}")
    set(wanted "")
    foreach(source IN LISTS rewritten plain)
        get_filename_component(name "${source}" NAME)
        list(APPEND wanted "${name}")
        set(target "${plugin_dir}/${name}")
        if(EXISTS "${target}" AND NOT "${source}" IS_NEWER_THAN "${target}" AND NOT "${CMAKE_CURRENT_LIST_FILE}" IS_NEWER_THAN "${target}")
            continue()
        endif()
        if(source IN_LIST rewritten)
            brindlewick_ruffle_rewrite("${source}" "${target}")
        else()
            file(COPY_FILE "${source}" "${target}")
        endif()
    endforeach()
    file(GLOB present RELATIVE "${plugin_dir}" "${plugin_dir}/*")
    foreach(name IN LISTS present)
        if(NOT name IN_LIST wanted AND NOT IS_DIRECTORY "${plugin_dir}/${name}")
            file(REMOVE "${plugin_dir}/${name}")
        endif()
    endforeach()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
    if(MODE STREQUAL "rewrite")
        brindlewick_ruffle_rewrite("${INPUT}" "${OUTPUT}")
    elseif(MODE STREQUAL "install")
        foreach(version 10 11)
            brindlewick_ruffle_install("${RUFFLE_DIR}" "${CONTENTS}/PlugIns/Flash Player${version}.plugin")
        endforeach()
    else()
        message(FATAL_ERROR "Ruffle.cmake: MODE must be install or rewrite")
    endif()
    return()
endif()

# -- Included in the build -------------------------------------------------

set(BRINDLEWICK_RUFFLE_DIR "${PROJECT_SOURCE_DIR}/node_modules/@ruffle-rs/ruffle")
if(NOT EXISTS "${BRINDLEWICK_RUFFLE_DIR}/ruffle.js")
    message(FATAL_ERROR "The Flash player runtime (Ruffle) is not installed: run `npm ci` in ${PROJECT_SOURCE_DIR} (it installs the version package-lock.json pins into node_modules/).")
endif()
file(READ "${PROJECT_SOURCE_DIR}/package.json" brindlewick_package)
string(JSON brindlewick_ruffle_wanted GET "${brindlewick_package}" dependencies "@ruffle-rs/ruffle")
file(READ "${BRINDLEWICK_RUFFLE_DIR}/package.json" brindlewick_ruffle_package)
string(JSON brindlewick_ruffle_installed GET "${brindlewick_ruffle_package}" version)
if(NOT brindlewick_ruffle_installed STREQUAL brindlewick_ruffle_wanted)
    message(FATAL_ERROR "node_modules holds Ruffle ${brindlewick_ruffle_installed}, but package.json pins ${brindlewick_ruffle_wanted}: run `npm ci` in ${PROJECT_SOURCE_DIR}.")
endif()

# Runs at every build; it copies only what changed, and says to run `npm ci`
# when node_modules has gone since configuring.
add_custom_target(brindlewick_player ALL
    COMMAND ${CMAKE_COMMAND} -DMODE=install "-DRUFFLE_DIR=${BRINDLEWICK_RUFFLE_DIR}"
        "-DCONTENTS=${CMAKE_BINARY_DIR}/Brindlewick.app/Contents" -P "${CMAKE_CURRENT_LIST_FILE}"
    COMMENT "Bundle: Contents/PlugIns/Flash Player10.plugin and Flash Player11.plugin (Ruffle ${brindlewick_ruffle_installed})"
    VERBATIM)
