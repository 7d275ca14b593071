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
