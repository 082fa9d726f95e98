# The Debian package, made by `cpack -G DEB` in the build folder (or
# `cmake --build build --target package`) from what `cmake --install`
# installs, under /usr.
#
# Depends: dpkg-shlibdeps computes the shared libraries of the program
# (GTK, WebKitGTK, GStreamer, Crypto++, the C++ runtime and what they pull
# in); to those come the GStreamer plug-ins that the program builds its
# pipelines from, which no linker sees:
#   gstreamer1.0-plugins-base   playbin, audioconvert, audioresample
#   gstreamer1.0-plugins-good   autoaudiosrc/autoaudiosink, mp4mux, qtdemux
#   gstreamer1.0-libav          avenc_alac, avdec_alac (Apple Lossless)
#   gstreamer1.0-pulseaudio | gstreamer1.0-alsa
#                               a microphone and a speaker for the automatic
#                               source and sink (PulseAudio or PipeWire, else ALSA)
# tests/install/test_package.py checks that each of these elements comes
# from a package that Depends names.
#
# A course maker packages another course the same way: the course folder
# and its key material are build settings (see the README), and so are the
# package's maintainer and home page.

set(BRINDLEWICK_PACKAGE_MAINTAINER "Brindlewick developers <developers@brindlewick.org>" CACHE STRING
    "Maintainer of the Debian package, NAME <ADDRESS>")
set(BRINDLEWICK_GSTREAMER_PLUGIN_PACKAGES
    "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-libav, gstreamer1.0-pulseaudio | gstreamer1.0-alsa"
    CACHE INTERNAL "The GStreamer plug-in packages the program needs at run time")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brindlewick)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Brindlewick developers")
set(CPACK_PACKAGE_CONTACT ${BRINDLEWICK_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "interactive phonics course")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_THREADS 0)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${BRINDLEWICK_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${BRINDLEWICK_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS ${BRINDLEWICK_GSTREAMER_PLUGIN_PACKAGES})
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# The extended description, below the summary (CPack indents it and marks
# the empty line as Debian wants).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Brindlewick plays an interactive phonics course for children who are
learning to read: lessons with animated, speaking characters, in which
the learner records their own voice and listens to it again.

The course's Flash movies play in the Ruffle player inside WebKitGTK; the
course starts full screen and can be switched to a window.")

include(CPack)
