; Included in the installer's install section. Double-clicking a preset opens the console
; on it (kelvo FILE). .dia is the console's own kind of file; .dat is shared with many
; programs, so there the console is offered under "Open with" and becomes the default
; only where no program has claimed the extension yet.
WriteRegStr SHCTX "Software\Classes\Kelvo.ModeFile" "" "Kelvo mode preset"
WriteRegStr SHCTX "Software\Classes\Kelvo.ModeFile\DefaultIcon" "" "$INSTDIR\bin\kelvo.exe,0"
WriteRegStr SHCTX "Software\Classes\Kelvo.ModeFile\shell\open\command" "" '"$INSTDIR\bin\kelvo.exe" "%1"'
WriteRegStr SHCTX "Software\Classes\Kelvo.BankFile" "" "Kelvo mode bank"
WriteRegStr SHCTX "Software\Classes\Kelvo.BankFile\DefaultIcon" "" "$INSTDIR\bin\kelvo.exe,0"
WriteRegStr SHCTX "Software\Classes\Kelvo.BankFile\shell\open\command" "" '"$INSTDIR\bin\kelvo.exe" "%1"'
WriteRegStr SHCTX "Software\Classes\.dia" "" "Kelvo.ModeFile"
WriteRegStr SHCTX "Software\Classes\.dia\OpenWithProgids" "Kelvo.ModeFile" ""
WriteRegStr SHCTX "Software\Classes\.dat\OpenWithProgids" "Kelvo.BankFile" ""
ReadRegStr $0 SHCTX "Software\Classes\.dat" ""
StrCmp $0 "" 0 +2
WriteRegStr SHCTX "Software\Classes\.dat" "" "Kelvo.BankFile"
; Explorer shows the new icons and verbs without a restart.
System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
