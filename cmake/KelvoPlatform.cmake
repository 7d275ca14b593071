# Platform seams: a source named *_posix.cpp builds everywhere but Windows, one named
# *_win.cpp only on Windows. Layers filter their globbed sources through this.
function(kelvo_platform_sources var)
  set(list ${${var}})
  if(WIN32)
    list(FILTER list EXCLUDE REGEX "_posix\\.cpp$")
  else()
    list(FILTER list EXCLUDE REGEX "_win\\.cpp$")
  endif()
  set(${var} ${list} PARENT_SCOPE)
endfunction()

# The Windows version resource of a program, from the project version; WITH_ICON adds the
# console's icon. Nothing elsewhere.
function(kelvo_windows_resource target description)
  if(NOT WIN32)
    return()
  endif()
  set(KELVO_RC_NAME ${target})
  set(KELVO_RC_DESCRIPTION "${description}")
  set(KELVO_RC_ICON "")
  if("WITH_ICON" IN_LIST ARGN)
    set(KELVO_RC_ICON "IDI_ICON1 ICON \"${PROJECT_SOURCE_DIR}/res/app/kelvo.ico\"")
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/res/windows/program.rc.in ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
endfunction()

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

# Where the udev rule goes under the install prefix. The programs name it from where they
# run, so the .deb (under /usr) and a build installed under /usr/local each name their own.
if(UNIX AND NOT APPLE)
  kelvo_pc_dir(udev_dir udev udevdir lib/udev)
  set(KELVO_UDEV_RULES_DIR ${udev_dir}/rules.d CACHE STRING "Where the udev rule is installed, under the prefix")
endif()
