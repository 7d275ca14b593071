# Unity builds (-DCMAKE_UNITY_BUILD=ON, as the sanitizer builds of scripts/test use): a
# layer's files compile in batches, each batch parsing Qt's headers once. The test
# programs are one file each and stay out (tests/CMakeLists.txt).
#
# Files that define a file-local name another file of their layer defines too compile on
# their own: in one batch the two would clash.
set(KELVO_UNITY_ALONE
  kelvo_dsp src/dsp/FilterSetFit.cpp          # AddInto, as in ChannelCurve.cpp
  kelvo_model src/model/FieldRegistry.cpp     # Fits, as in FieldFormat.cpp
  kelvo_sim src/sim/TcpServer.cpp             # kHangupGrace, as in PtyServer_posix.cpp
  kelvo_serve_lib src/serve/Scheduler.cpp     # kVolumeBits, as in Policy.cpp
  kelvo_pages src/ui/pages/Echo_Dlg.cpp       # kHighPassIndex and kLowPassIndex, as in MusicDlg.cpp
  kelvo_pages src/ui/pages/MainDlg.cpp        # the same
  kelvo_pages src/ui/pages/Mic_Dlg.cpp        # the same
  kelvo_app_lib src/app/KelvoDlg.cpp          # InitAppResources, as in KelvoApp.cpp
)
list(LENGTH KELVO_UNITY_ALONE n)
math(EXPR last "${n} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET KELVO_UNITY_ALONE ${i} target)
  list(GET KELVO_UNITY_ALONE ${j} file)
  if(TARGET ${target})
    set_source_files_properties(${PROJECT_SOURCE_DIR}/${file} TARGET_DIRECTORY ${target}
                                PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endforeach()
