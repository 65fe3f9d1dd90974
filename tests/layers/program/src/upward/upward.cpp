// A library of the lowest layer that includes a header of the layer above it.
#include "high/high.h"

int Upward() {
  return 0;
}
