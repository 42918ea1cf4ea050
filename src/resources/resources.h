// The program's resources as the layer finds them by name: icons and dialog templates.
#pragma once

#include "win/win.h"

extern const ProgramResources ProgramResourceTable;
