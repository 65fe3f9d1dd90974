// A library low in the layers that includes one above it: the include graph check refuses it.
#pragma once

#include "high/high.h"
