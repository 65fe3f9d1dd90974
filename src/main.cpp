// Gearwick: order and invoice program for a small car repair shop.
#include <cstdio>
#include <cstring>

#include "core/records.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::puts("gearwick 2.02");
      return 0;
    }
  }
  gw::ClearGlobals();
  return 0;
}
