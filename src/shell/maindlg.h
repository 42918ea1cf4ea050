// The main dialog, opened when the user opens the program's icon.
#pragma once

#include "win/win.h"

void OpenMainDialog(HWND owner);
