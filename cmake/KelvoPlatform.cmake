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
