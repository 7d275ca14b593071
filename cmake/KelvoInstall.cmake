# What a Linux install holds besides the programs: the desktop entry, icon, AppStream
# metainfo, udev rule, man pages and shell completion; and the .deb made of all of it.
find_package(PkgConfig QUIET)

# A system directory a .pc file names (udev's, bash-completion's), made relative so it
# follows the install prefix: /usr/lib/udev becomes lib/udev, under --prefix /usr the same.
function(kelvo_pc_dir var module variable fallback)
  set(dir "")
  if(PkgConfig_FOUND)
    pkg_get_variable(dir ${module} ${variable})
  endif()
  if(dir)
    string(REGEX REPLACE "^/(usr/)?" "" dir "${dir}")
  else()
    set(dir ${fallback})
  endif()
  set(${var} ${dir} PARENT_SCOPE)
endfunction()

# AppStream: the software centres' entry. No homepage or tracker is published yet; the
# screenshots are the ones in res/app/screenshots, wherever the project puts them online.
set(KELVO_HOMEPAGE_URL "" CACHE STRING "Homepage URL for the metainfo (none when empty)")
set(KELVO_BUGTRACKER_URL "" CACHE STRING "Bug tracker URL for the metainfo (none when empty)")
set(KELVO_SCREENSHOT_URL "https://kelvo.example/screenshots" CACHE STRING
    "Where res/app/screenshots is published, for the metainfo")
set(KELVO_METAINFO_URLS "")
if(KELVO_HOMEPAGE_URL)
  string(APPEND KELVO_METAINFO_URLS "  <url type=\"homepage\">${KELVO_HOMEPAGE_URL}</url>\n")
endif()
if(KELVO_BUGTRACKER_URL)
  string(APPEND KELVO_METAINFO_URLS "  <url type=\"bugtracker\">${KELVO_BUGTRACKER_URL}</url>\n")
endif()
set(KELVO_METAINFO ${PROJECT_BINARY_DIR}/res/${KELVO_APP_ID}.metainfo.xml)
set(KELVO_DESKTOP_FILE ${PROJECT_SOURCE_DIR}/res/app/${KELVO_APP_ID}.desktop)
configure_file(${PROJECT_SOURCE_DIR}/res/app/${KELVO_APP_ID}.metainfo.xml.in ${KELVO_METAINFO} @ONLY)

install(FILES ${KELVO_DESKTOP_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/res/app/kelvo.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${KELVO_APP_ID}.svg)
install(FILES ${KELVO_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The udev rule that lets the user at the seat open the USB bridge. udev reads it from
# /usr/lib/udev/rules.d, so with --prefix /usr it works as installed.
kelvo_pc_dir(udev_dir udev udevdir lib/udev)
set(KELVO_UDEV_RULES_DIR ${udev_dir}/rules.d CACHE STRING "Where the udev rule is installed, under the prefix")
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
if(KELVO_HELP2MAN)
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
    add_custom_command(OUTPUT ${page}
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
                       COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
                               ${KELVO_HELP2MAN} --no-info --name=${what}
                               --version-string=${PROJECT_VERSION} --output=${page} $<TARGET_FILE:${prog}>
                       DEPENDS ${prog} VERBATIM)
    list(APPEND pages ${page})
  endforeach()
  add_custom_target(kelvo_man_pages ALL DEPENDS ${pages})
  install(FILES ${pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(STATUS "help2man not found: no man pages (install help2man)")
endif()

# cpack -G DEB: one package with everything above, installed under /usr.
set(KELVO_PACKAGE_MAINTAINER "Kelvo developers" CACHE STRING "Maintainer field of the .deb")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelvo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Tuning console for a karaoke audio processor")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KELVO_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
# The libraries come from the binaries; the platform plugin and the CJK font are loaded
# at run time, so they are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-microhei")
include(CPack)
