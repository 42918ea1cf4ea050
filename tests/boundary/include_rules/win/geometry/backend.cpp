// Forbidden: the model reaching down into a backend.
#include "win/x11/x11.h"
