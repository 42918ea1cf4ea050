// The layer-shell protocol's client header for C++: its generated code names a parameter
// `namespace`, which C++ reserves.
#pragma once

#define namespace name_space
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace
