#pragma once
// Every page behind the main window's tabs, for the window that builds them.
#include "ui/pages/DEQ_Dlg.h"
#include "ui/pages/Effect_Dlg.h"
#include "ui/pages/MainDlg.h"
#include "ui/pages/Mic_Dlg.h"
#include "ui/pages/MusicDlg.h"
#include "ui/pages/SysDlg.h"
