# cpack on Windows: the installer (NSIS: Start-menu entry, uninstaller, the .dia/.dat
# association) and the portable zip, both of what cmake --install puts in the folder.
# Also read by the installer check of the Linux suite, which runs makensis on the script.
set(KELVO_PACKAGE_ROOT ${PROJECT_SOURCE_DIR} CACHE PATH "The source tree whose res/ the installer takes")
set(CPACK_PACKAGE_NAME Kelvo)
set(CPACK_PACKAGE_VENDOR Kelvo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Tuning console for a karaoke audio processor")
set(CPACK_PACKAGE_INSTALL_DIRECTORY Kelvo)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Kelvo)
set(CPACK_PACKAGE_FILE_NAME Kelvo-${PROJECT_VERSION}-win64)
# The Start-menu entry: bin/kelvo.exe as "Kelvo".
set(CPACK_PACKAGE_EXECUTABLES kelvo Kelvo)
set(CPACK_GENERATOR NSIS ZIP)

set(CPACK_NSIS_DISPLAY_NAME Kelvo)
set(CPACK_NSIS_PACKAGE_NAME Kelvo)
set(CPACK_NSIS_MUI_ICON ${KELVO_PACKAGE_ROOT}/res/app/kelvo.ico)
set(CPACK_NSIS_MUI_UNIICON ${KELVO_PACKAGE_ROOT}/res/app/kelvo.ico)
set(CPACK_NSIS_INSTALLED_ICON_NAME "bin\\\\kelvo.exe")
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_MUI_FINISHPAGE_RUN kelvo.exe)
set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS "!include \\\"${KELVO_PACKAGE_ROOT}/res/windows/associate.nsh\\\"")
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS "!include \\\"${KELVO_PACKAGE_ROOT}/res/windows/unassociate.nsh\\\"")

# The zip unpacks into one folder that runs from where it lies.
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)
