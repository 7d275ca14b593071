; Included in the uninstaller: the console's file types go, and an extension keeps its
; default only where that is not the console.
DeleteRegValue SHCTX "Software\Classes\.dia\OpenWithProgids" "Kelvo.ModeFile"
DeleteRegValue SHCTX "Software\Classes\.dat\OpenWithProgids" "Kelvo.BankFile"
ReadRegStr $0 SHCTX "Software\Classes\.dia" ""
StrCmp $0 "Kelvo.ModeFile" 0 +2
DeleteRegValue SHCTX "Software\Classes\.dia" ""
ReadRegStr $0 SHCTX "Software\Classes\.dat" ""
StrCmp $0 "Kelvo.BankFile" 0 +2
DeleteRegValue SHCTX "Software\Classes\.dat" ""
DeleteRegKey SHCTX "Software\Classes\Kelvo.ModeFile"
DeleteRegKey SHCTX "Software\Classes\Kelvo.BankFile"
System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
