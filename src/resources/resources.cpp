// The resource table handed to the layer at start.
#include "resources/resources.h"

#include "resources/dialogs.h"
#include "resources/icons.h"

const ProgramResources ProgramResourceTable = {FindIconResource, FindDialogResource};
