// Ending the program with an exit code. Whatever must be put right before the process ends
// (the terminal above all) registers a hook; HaltProgram runs the hooks, newest first, then exits.
#pragma once

#include <functional>

namespace gw {

[[noreturn]] void HaltProgram(int exitCode);

// Returns an id for RemoveHaltHook. Hooks must be safe to run more than once.
int AddHaltHook(std::function<void()> hook);
void RemoveHaltHook(int id);

}  // namespace gw
