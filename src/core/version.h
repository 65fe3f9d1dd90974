// The program's version as its screens and --version show it. It is written once, in
// project() of the top CMakeLists.txt, and reaches the sources as GEARWICK_VERSION, a string
// literal, so that constant layouts can join it to their texts.
#pragma once

#ifndef GEARWICK_VERSION
#error "GEARWICK_VERSION is set by the build (gw_core in src/core/CMakeLists.txt)"
#endif
