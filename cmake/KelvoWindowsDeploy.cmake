# cmake --install on Windows gives a folder that runs on its own: the programs, the Qt
# DLLs and the plugins they load (windeployqt through Qt's deploy script), hid.dll and
# the compiler's runtime. cpack makes of it the installer (NSIS) and the portable zip.
#
# Deployment needs Qt 6.3 or later (qt_generate_deploy_app_script); building needs 6.4.
# This file is included after every program's install rule, so the deploy scripts find
# the programs in place.
if(Qt6_VERSION VERSION_LESS 6.3)
  message(FATAL_ERROR "The Windows install needs Qt 6.3 or later (qt_generate_deploy_app_script)")
endif()
foreach(prog kelvo kelvoctl)
  if(TARGET ${prog})
    if(Qt6_VERSION VERSION_LESS 6.5)
      # Before 6.5 the script's name comes back through FILENAME_VARIABLE.
      qt_generate_deploy_app_script(TARGET ${prog} FILENAME_VARIABLE deploy_script NO_UNSUPPORTED_PLATFORM_ERROR)
    else()
      qt_generate_deploy_app_script(TARGET ${prog} OUTPUT_SCRIPT deploy_script NO_UNSUPPORTED_PLATFORM_ERROR)
    endif()
    install(SCRIPT ${deploy_script})
  endif()
endforeach()
# hidapi::hidapi may be an interface over the backend library that holds the DLL.
foreach(hid hidapi::winapi hidapi::hidapi)
  if(TARGET ${hid})
    get_target_property(type ${hid} TYPE)
    if(type STREQUAL "SHARED_LIBRARY")
      install(IMPORTED_RUNTIME_ARTIFACTS ${hid} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
      break()
    endif()
  endif()
endforeach()
# The C++ runtime (MSVC's redistributable DLLs, or mingw's), beside the programs.
set(CMAKE_INSTALL_SYSTEM_RUNTIME_DESTINATION ${CMAKE_INSTALL_BINDIR})
set(CMAKE_INSTALL_UCRT_LIBRARIES ON)
include(InstallRequiredSystemLibraries)

include(${PROJECT_SOURCE_DIR}/cmake/KelvoWindowsPackage.cmake)
