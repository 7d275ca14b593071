# What a Linux install holds besides the programs: the desktop entry, icon, AppStream
# metainfo, udev rule, man pages and shell completion; and the .deb made of all of it.
# AppStream: the software centres' entry. No homepage or tracker is published yet, and the
# screenshots (res/app/screenshots) are named only once the project publishes them at an
# address of its own: a software centre would fetch whatever host is written here.
set(KELVO_HOMEPAGE_URL "" CACHE STRING "Homepage URL for the metainfo (none when empty)")
set(KELVO_BUGTRACKER_URL "" CACHE STRING "Bug tracker URL for the metainfo (none when empty)")
set(KELVO_SCREENSHOT_URL "" CACHE STRING
    "Where the project publishes res/app/screenshots, for the metainfo (none when empty)")
set(KELVO_METAINFO_URLS "")
if(KELVO_HOMEPAGE_URL)
  string(APPEND KELVO_METAINFO_URLS "  <url type=\"homepage\">${KELVO_HOMEPAGE_URL}</url>\n")
endif()
if(KELVO_BUGTRACKER_URL)
  string(APPEND KELVO_METAINFO_URLS "  <url type=\"bugtracker\">${KELVO_BUGTRACKER_URL}</url>\n")
endif()
set(KELVO_METAINFO_SCREENSHOTS "")
if(KELVO_SCREENSHOT_URL)
  string(APPEND KELVO_METAINFO_SCREENSHOTS
         "  <screenshots>\n"
         "    <screenshot type=\"default\">\n"
         "      <caption>The music page, connected to the simulated processor</caption>\n"
         "      <image>${KELVO_SCREENSHOT_URL}/console-en.png</image>\n"
         "    </screenshot>\n"
         "    <screenshot>\n"
         "      <caption>The main output page in Chinese, Full Mode</caption>\n"
         "      <image>${KELVO_SCREENSHOT_URL}/console-zh.png</image>\n"
         "    </screenshot>\n"
         "  </screenshots>\n")
endif()
set(KELVO_METAINFO ${PROJECT_BINARY_DIR}/res/${KELVO_APP_ID}.metainfo.xml)
set(KELVO_DESKTOP_FILE ${PROJECT_SOURCE_DIR}/res/app/${KELVO_APP_ID}.desktop)
configure_file(${PROJECT_SOURCE_DIR}/res/app/${KELVO_APP_ID}.metainfo.xml.in ${KELVO_METAINFO} @ONLY)

install(FILES ${KELVO_DESKTOP_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/res/app/kelvo.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${KELVO_APP_ID}.svg)
install(FILES ${KELVO_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The udev rule that lets the user at the seat open the USB bridge (its folder:
# cmake/KelvoPlatform.cmake). udev reads it from /usr/lib/udev/rules.d, so with --prefix
# /usr it works as installed.
file(GLOB KELVO_UDEV_RULES ${PROJECT_SOURCE_DIR}/res/udev/*.rules)
if(KELVO_UDEV_RULES)
  install(FILES ${KELVO_UDEV_RULES} DESTINATION ${KELVO_UDEV_RULES_DIR})
endif()

# Completion for kelvoctl: commands, options and field names.
kelvo_pc_dir(completion_dir bash-completion completionsdir ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${PROJECT_SOURCE_DIR}/res/completion/kelvoctl.bash DESTINATION ${completion_dir} RENAME kelvoctl)

# The room service's unit, one instance per processor port.
if(TARGET kelvo-serve)
  kelvo_pc_dir(systemd_dir systemd systemdsystemunitdir lib/systemd/system)
  install(FILES ${PROJECT_SOURCE_DIR}/res/systemd/kelvo-serve@.service DESTINATION ${systemd_dir})
endif()

# Man pages from each program's --help, so they never drift from it.
find_program(KELVO_HELP2MAN help2man)
find_program(KELVO_GZIP gzip)
if(KELVO_HELP2MAN AND KELVO_GZIP)
  set(pages "")
  foreach(entry "kelvo|tuning console for the karaoke audio processor"
                "kelvoctl|command-line companion of the Kelvo console"
                "kelvo-sim|simulated Kelvo processor on a pseudo-terminal or TCP port"
                "kelvo-serve|room service of one Kelvo processor: HTTP, WebSocket and line protocol")
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 prog)
    list(GET entry 1 what)
    if(NOT TARGET ${prog})
      continue()
    endif()
    set(page ${PROJECT_BINARY_DIR}/man/${prog}.1)
    # Compressed as Debian wants them: gzip -9, no name or time stamp in the header.
    add_custom_command(OUTPUT ${page}.gz
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
                       COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
                               ${KELVO_HELP2MAN} --no-info --name=${what}
                               --version-string=${PROJECT_VERSION} --output=${page} $<TARGET_FILE:${prog}>
                       COMMAND ${KELVO_GZIP} -9nf ${page}
                       DEPENDS ${prog} VERBATIM)
    list(APPEND pages ${page}.gz)
  endforeach()
  add_custom_target(kelvo_man_pages ALL DEPENDS ${pages})
  install(FILES ${pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(STATUS "help2man not found: no man pages (install help2man)")
endif()

# The package's own papers: the copyright (machine-readable) and the changelog, compressed.
set(KELVO_PACKAGE_MAINTAINER "Kelvo developers <packages@kelvo.invalid>" CACHE STRING
    "Maintainer field of the .deb and its changelog: a name and an address that reaches the project")
set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/kelvo)
install(FILES ${PROJECT_SOURCE_DIR}/res/debian/copyright DESTINATION ${doc_dir})
execute_process(COMMAND date -u -R -d "${KELVO_RELEASE_DATE} 12:00" OUTPUT_VARIABLE KELVO_CHANGELOG_DATE
                OUTPUT_STRIP_TRAILING_WHITESPACE)
configure_file(${PROJECT_SOURCE_DIR}/res/debian/changelog.in ${PROJECT_BINARY_DIR}/res/changelog @ONLY)
if(KELVO_GZIP)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/res/changelog.gz
                     COMMAND ${KELVO_GZIP} -9nkf ${PROJECT_BINARY_DIR}/res/changelog
                     DEPENDS ${PROJECT_BINARY_DIR}/res/changelog VERBATIM)
  add_custom_target(kelvo_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/res/changelog.gz)
  install(FILES ${PROJECT_BINARY_DIR}/res/changelog.gz DESTINATION ${doc_dir})
endif()

# A stripped install (--strip, and cpack) also drops the compiler's notes, as Debian does.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP AND \"${CMAKE_STRIP}\")
    foreach(prog kelvo kelvoctl kelvo-sim)
      set(file \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${prog}\")
      if(EXISTS \"\${file}\")
        execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note \"\${file}\")
      endif()
    endforeach()
  endif()")

# cpack -G DEB: one package with everything above, installed under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelvo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Tuning console for a karaoke audio processor")
# The summary above is the synopsis; this is the extended description under it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Kelvo connects to the karaoke audio processor over its USB bridge, a serial
port or a network device server, reads its settings back and changes them
live: music and microphone equalisers, echo and reverb, dynamic EQ, the eight
output channels and the system settings. It stores and recalls the
processor's 21 modes and keeps presets in .dia and .dat files, in Chinese and
English.
.
The package also holds kelvoctl, the command-line companion for backups,
restores and many rooms at once, and kelvo-sim, a simulated processor.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
if(CMAKE_STRIP)
  set(CPACK_KELVO_STRIP ${CMAKE_STRIP})
  set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/KelvoDebStrip.cmake)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KELVO_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
# The libraries come from the binaries; the platform plugin, the CJK font and git (the
# rooms' history) are used at run time, so they are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-microhei, git")
include(CPack)
