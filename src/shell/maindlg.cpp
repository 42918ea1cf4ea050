// The main dialog. Not built yet: opening the icon shows nothing.
#include "shell/maindlg.h"

void OpenMainDialog(HWND) {}
