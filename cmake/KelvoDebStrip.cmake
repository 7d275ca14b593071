# Run by cpack (CPACK_PRE_BUILD_SCRIPTS) on the staged files before the .deb is made:
# the programs lose the compiler's notes too, as Debian's own packages do.
file(GLOB_RECURSE programs LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/kelvo*")
foreach(prog ${programs})
  execute_process(COMMAND "${CPACK_KELVO_STRIP}" --remove-section=.comment --remove-section=.note "${prog}"
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot strip ${prog}")
  endif()
endforeach()
