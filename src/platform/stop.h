// Ending the program in order when asked to by a signal: SIGINT (Ctrl+C), SIGTERM and SIGHUP
// (a closed terminal). The handler only notes the signal. The next wait for a key (or the one
// under way, which the signal interrupts) throws ProgramStop, which unwinds every open
// procedure as if its Cancel button or Esc had been pressed: a new record's placeholder is
// removed, holds are released, files closed. The program's entry catches it, rolls back a
// transaction left open, gives the terminal back and ends by the same signal, so its caller
// sees the usual status.
//
// What stays true:
//   - Nothing but the waits for a key throws ProgramStop; work between two keys is finished
//     first, so no write is cut in half by the request.
//   - Code that runs while ProgramStop unwinds waits for no key (nothing may throw again).
//   - A signal that was ignored when the handlers were installed (nohup) stays ignored.
#pragma once

namespace gw {

struct ProgramStop {
  int signal = 0;
};

// Installs the handlers; the program calls it once, before the terminal opens.
void InstallStopSignals();

// The signal that asked the program to end; 0 while none has.
int StopSignal();

// As if the signal had come (tests); 0 forgets a request.
void RequestStop(int signal);

// Throws ProgramStop when a signal has asked the program to end.
void ThrowIfStopRequested();

// Ends the process by the signal's default action, as if the handler had never been there.
[[noreturn]] void EndBySignal(int signal);

}  // namespace gw
