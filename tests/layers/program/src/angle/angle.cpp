// A library that may include low/low.h, but names it as a system header.
#include <low/low.h>

int Angle() {
  return Low();
}
