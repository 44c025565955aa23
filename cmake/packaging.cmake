# The packages an integrator installs, made with CPack from the install rules:
#   Linux:   cpack --config build/CPackConfig.cmake        -> libvodengine1, libvodengine-dev, vodplay (.deb)
#   Windows: cpack --config build-win32/CPackConfig.cmake  -> vodengine-VERSION-win32.zip
# Included from the install section of CMakeLists.txt, after the install rules of the three components
# (lib, dev, tool) on Linux.

set(CPACK_PACKAGE_NAME vodengine)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "vodengine developers")
set(CPACK_PACKAGE_CONTACT "vodengine developers <dev@vodengine.invalid>")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
# Neither package carries debugging symbols.
set(CPACK_STRIP_FILES ON)

if(NOT WIN32)
  set(vod_doc ${CMAKE_INSTALL_DATAROOTDIR}/doc)
  # Each package carries its copyright file and the changelog, compressed as Debian wants them.
  execute_process(COMMAND gzip -9nc ${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog
                  OUTPUT_FILE ${CMAKE_BINARY_DIR}/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog)
  foreach(component_package IN ITEMS lib:libvodengine1 dev:libvodengine-dev tool:vodplay)
    string(REPLACE ":" ";" component_package ${component_package})
    list(GET component_package 0 component)
    list(GET component_package 1 package)
    install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/packaging/copyright ${CMAKE_BINARY_DIR}/changelog.gz
            DESTINATION ${vod_doc}/${package} COMPONENT ${component} EXCLUDE_FROM_ALL)
    string(TOUPPER ${component} COMPONENT)
    set(CPACK_DEBIAN_${COMPONENT}_PACKAGE_NAME ${package})
  endforeach()

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL lib dev tool)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
  # What the binaries link is computed (dpkg-shlibdeps); what they load at run time is named here: the
  # GStreamer elements the installation builds its filters of. Without them no media kind plays.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(vod_plugins "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-plugins-bad, \
gstreamer1.0-plugins-ugly, gstreamer1.0-libav, gstreamer1.0-x")
  # The sound device: PulseAudio's sink comes with the good plugins, ALSA's with this.
  set(vod_sound "gstreamer1.0-alsa")

  set(CPACK_DEBIAN_LIB_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_LIB_PACKAGE_DEPENDS ${vod_plugins})
  set(CPACK_DEBIAN_LIB_PACKAGE_RECOMMENDS ${vod_sound})
  # The shlibs file (and the ldconfig trigger) for packages that link the library.
  # (Only the lib package holds a shared object, so the switch can be global.)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
  file(WRITE ${CMAKE_BINARY_DIR}/deb-lib/triggers "activate-noawait ldconfig\n")
  set(CPACK_DEBIAN_LIB_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/deb-lib/triggers)
  set(CPACK_DEBIAN_LIB_DESCRIPTION "playback engine of a video-on-demand installation
vodengine plays the installation's media files (MPEG program streams, MP3,
WAV, AVI and DivX, RealMedia, Windows Media, Matroska) through seventeen
flat C functions a host application calls. On Linux it builds its
filter graphs of GStreamer elements.

This package holds the shared library.")

  set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libvodengine1 (= ${PROJECT_VERSION})")
  set(CPACK_DEBIAN_DEV_DESCRIPTION "playback engine of a video-on-demand installation - development files
vodengine plays the installation's media files through seventeen flat C
functions a host application calls.

This package holds the header vodengine.h, the pkg-config file, the CMake
package (find_package(vodengine)) and an example host.")

  set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION video)
  set(CPACK_DEBIAN_TOOL_PACKAGE_DEPENDS ${vod_plugins})
  set(CPACK_DEBIAN_TOOL_PACKAGE_RECOMMENDS ${vod_sound})
  set(CPACK_DEBIAN_TOOL_DESCRIPTION "host program of the vodengine playback engine
vodplay drives the engine's exports the way the video-on-demand
installation's host does: it opens a file, plays it with a progress line
and keys, and reports the graph the engine built (--info, --json, --dot).
vodplay --check tells whether every media kind can play on this machine.")
else()
  # The ZIP: the DLL and its import libraries, the header, the host program, the example host's source,
  # a README and the notices of what the DLL links statically. Laid out as bin/, lib/, include/.
  install(TARGETS vodengine RUNTIME DESTINATION bin ARCHIVE DESTINATION lib)
  install(FILES ${CMAKE_BINARY_DIR}/vodengine.lib src/library/vodengine.def DESTINATION lib)
  install(TARGETS vodplay RUNTIME DESTINATION bin)
  install(FILES include/vodengine.h DESTINATION include)
  install(FILES examples/play.c DESTINATION examples)
  include(${CMAKE_CURRENT_LIST_DIR}/windows-notices.cmake)
  vod_windows_notices(${CMAKE_BINARY_DIR}/zip-notices)
  install(DIRECTORY ${CMAKE_BINARY_DIR}/zip-notices/ DESTINATION .)

  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME vodengine-${PROJECT_VERSION}-win32)
endif()
include(CPack)
