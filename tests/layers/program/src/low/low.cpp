/*
 * Supplies the constant 1 that Angle passes on unchanged to its callers.
 */
#include "low/low.h"

int Low() {
  return 1;
}
