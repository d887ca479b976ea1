// Resource and command ids of the Windows program, shared with its tests.
#pragma once

#define IDR_MAINMENU1 100

#define IDM_OPEN1 101
#define IDM_EXIT1 102
#define IDM_CG1 103
