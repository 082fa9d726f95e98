# What `cmake --install` puts under the prefix (PREFIX is /usr for the
# Debian package, /usr/local by default):
#
#   PREFIX/lib/brindlewick/Brindlewick.app/      the bundle, as the build made it
#   PREFIX/bin/brindlewick                       a symbolic link to the bundle's program
#   PREFIX/share/applications/ID.desktop         the desktop entry
#   PREFIX/share/icons/hicolor/scalable/apps/ID.svg and NxN/apps/ID.png   the icon
#   PREFIX/share/metainfo/ID.metainfo.xml        the AppStream metadata
#   PREFIX/share/man/man1/brindlewick.1.gz       the manual page
#   PREFIX/share/doc/brindlewick/                copyright and changelog
#
# ID is the application's id, BRINDLEWICK_APP_ID. The bundle keeps its
# layout because the program finds its resources, movies and player
# runtimes relative to its own executable. It holds the program together
# with data that only the program reads, so it belongs to the package's own
# folder under lib/ (a tree of internal executables and their files, not
# meant to be run by users directly). The link in bin/ is relative, so
# that a tree installed under DESTDIR or moved to another prefix still
# points into itself, and the program, started through it, still finds its
# bundle (it reads its own path from /proc/self/exe, which names the link's
# target).

include(GNUInstallDirs)

set(BRINDLEWICK_INSTALL_BUNDLE_PARENT "lib/brindlewick" CACHE STRING
    "Folder under the prefix that receives Brindlewick.app")
set(BRINDLEWICK_HOMEPAGE "https://www.brindlewick.org/" CACHE STRING
    "Home page named by the desktop metadata and the package; its screenshot.png is the metadata's screenshot")
set(BRINDLEWICK_PROJECT_LICENSE "LicenseRef-proprietary" CACHE STRING
    "SPDX license expression of the application for the AppStream metadata")

set(brindlewick_packaging ${PROJECT_SOURCE_DIR}/packaging)
set(brindlewick_generated ${CMAKE_BINARY_DIR}/packaging)
get_filename_component(brindlewick_bundle_name ${BRINDLEWICK_BUNDLE_DIR} NAME)
set(brindlewick_program_in_bundle ${brindlewick_bundle_name}/Contents/MacOS/brindlewick)
string(REGEX REPLACE "/$" "" BRINDLEWICK_HOMEPAGE_NO_SLASH "${BRINDLEWICK_HOMEPAGE}")

# The package's version comes from the project and its changelog from
# packaging/debian/changelog, whose first entry must therefore be this
# version; the metadata's release date is that entry's.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
execute_process(
    COMMAND ${Python3_EXECUTABLE} -c [=[
import email.utils, re, sys
text = open(sys.argv[1], encoding="utf-8").read()
version = re.match(r"brindlewick \(([^)]+)\) ", text)
date = re.search(r"^ -- .+>  (.+)$", text, re.M)
if not version or not date:
    sys.exit("packaging/debian/changelog: no first entry of the form \"brindlewick (VERSION) ...\" with a \" -- NAME <ADDRESS>  DATE\" line")
print(version.group(1), email.utils.parsedate_to_datetime(date.group(1)).date().isoformat(), end="")
]=] ${brindlewick_packaging}/debian/changelog
    OUTPUT_VARIABLE brindlewick_changelog_head RESULT_VARIABLE status ERROR_VARIABLE problem)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${problem}")
endif()
separate_arguments(brindlewick_changelog_head)
list(GET brindlewick_changelog_head 0 brindlewick_changelog_version)
list(GET brindlewick_changelog_head 1 BRINDLEWICK_RELEASE_DATE)
if(NOT brindlewick_changelog_version STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "packaging/debian/changelog names version ${brindlewick_changelog_version} first; the project is ${PROJECT_VERSION}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${brindlewick_packaging}/debian/changelog)

# The desktop entry and the metadata name the id; the entry starts
# `brindlewick` from the PATH (the prefix is known only when installing).
configure_file(${brindlewick_packaging}/brindlewick.desktop.in ${brindlewick_generated}/${BRINDLEWICK_APP_ID}.desktop @ONLY)
configure_file(${brindlewick_packaging}/brindlewick.metainfo.xml.in ${brindlewick_generated}/${BRINDLEWICK_APP_ID}.metainfo.xml @ONLY)

# The icon's PNG sizes, drawn from the SVG source at build time, for the
# icon theme and for the bundle (Contents/Resources/AppIcon/N.png, which the
# window uses when the icon theme has no icon of the application's id, as
# when the program runs from the build folder).
find_program(BRINDLEWICK_RSVG_CONVERT rsvg-convert REQUIRED)
set(BRINDLEWICK_ICON_SIZES 16 24 32 48 64 128 256 CACHE INTERNAL "The PNG sizes of the application icon")
set(brindlewick_icon_source ${brindlewick_packaging}/${BRINDLEWICK_APP_ID}.svg)
set(brindlewick_icons "")
foreach(size IN LISTS BRINDLEWICK_ICON_SIZES)
    set(output ${brindlewick_generated}/icons/hicolor/${size}x${size}/apps/${BRINDLEWICK_APP_ID}.png)
    set(in_bundle ${BRINDLEWICK_BUNDLE_DIR}/Contents/Resources/AppIcon/${size}.png)
    add_custom_command(OUTPUT ${output} ${in_bundle}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${brindlewick_generated}/icons/hicolor/${size}x${size}/apps
        COMMAND ${BRINDLEWICK_RSVG_CONVERT} --width ${size} --height ${size} --format png --output ${output} ${brindlewick_icon_source}
        COMMAND ${CMAKE_COMMAND} -E copy ${output} ${in_bundle}
        DEPENDS ${brindlewick_icon_source}
        COMMENT "Icon: ${size}x${size}"
        VERBATIM)
    list(APPEND brindlewick_icons ${output} ${in_bundle})
endforeach()

# The manual page and the changelog, compressed as Debian wants them (-n:
# no name or time stamp, so the same input makes the same file).
set(brindlewick_manual ${brindlewick_generated}/brindlewick.1.gz)
set(brindlewick_changelog ${brindlewick_generated}/changelog.gz)
add_custom_command(OUTPUT ${brindlewick_manual}
    COMMAND gzip -9 -n -c ${brindlewick_packaging}/brindlewick.1 > ${brindlewick_manual}
    DEPENDS ${brindlewick_packaging}/brindlewick.1
    COMMENT "Manual page: brindlewick.1.gz")
add_custom_command(OUTPUT ${brindlewick_changelog}
    COMMAND gzip -9 -n -c ${brindlewick_packaging}/debian/changelog > ${brindlewick_changelog}
    DEPENDS ${brindlewick_packaging}/debian/changelog
    COMMENT "Changelog: changelog.gz")

# The launcher: a relative link from bin/ to the program in the bundle.
file(RELATIVE_PATH brindlewick_launcher_target
    /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${BRINDLEWICK_INSTALL_BUNDLE_PARENT}/${brindlewick_program_in_bundle})
set(brindlewick_launcher ${brindlewick_generated}/bin/brindlewick)
add_custom_command(OUTPUT ${brindlewick_launcher}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${brindlewick_generated}/bin
    COMMAND ${CMAKE_COMMAND} -E create_symlink ${brindlewick_launcher_target} ${brindlewick_launcher}
    COMMENT "Launcher: bin/brindlewick -> ${brindlewick_launcher_target}"
    VERBATIM)

add_custom_target(desktop-integration ALL DEPENDS ${brindlewick_icons} ${brindlewick_manual} ${brindlewick_changelog} ${brindlewick_launcher})
add_dependencies(bundle desktop-integration)

# The bundle, less its program and its web-process extension, which
# install(TARGETS) copies (and strips with --strip).
install(DIRECTORY ${BRINDLEWICK_BUNDLE_DIR} DESTINATION ${BRINDLEWICK_INSTALL_BUNDLE_PARENT}
    USE_SOURCE_PERMISSIONS
    PATTERN "Contents/MacOS" EXCLUDE
    PATTERN "Contents/Frameworks/WebProcess" EXCLUDE)
install(TARGETS brindlewick RUNTIME DESTINATION ${BRINDLEWICK_INSTALL_BUNDLE_PARENT}/${brindlewick_bundle_name}/Contents/MacOS)
install(TARGETS brindlewick-webprocess LIBRARY DESTINATION ${BRINDLEWICK_INSTALL_BUNDLE_PARENT}/${brindlewick_bundle_name}/Contents/Frameworks/WebProcess)
install(FILES ${brindlewick_launcher} DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES ${brindlewick_generated}/${BRINDLEWICK_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${brindlewick_generated}/${BRINDLEWICK_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${brindlewick_icon_source} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(DIRECTORY ${brindlewick_generated}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ${brindlewick_manual} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${brindlewick_changelog} ${brindlewick_packaging}/debian/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/brindlewick)
