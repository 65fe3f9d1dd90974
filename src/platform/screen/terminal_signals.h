// The terminal back end's signal handling: giving the terminal back to the shell when the
// program ends by a signal, a crash or exit, and around Ctrl+Z and fg. The handlers use only
// async-signal-safe calls on bytes prepared while the terminal was set up (see the .cpp).
#pragma once

namespace gw::terminal_signals {

// Keeps the terminal's modes as the shell left them, to be put back on the way out.
bool SaveShellModes(int fd);

// Handlers for the ending signals and an exit hook that restore the terminal; before newterm,
// so that ncurses leaves SIGINT and SIGTERM to them.
void InstallSignalHandlers();
void RemoveSignalHandlers();

// Prepares (again, after a resize) the bytes that undo what the terminal was told; Disarm
// stops the handlers from writing them once the back end has closed the terminal itself.
void ArmRestore(int fd, bool mouse);
void DisarmRestore();

// Ctrl+Z and fg: installed before newterm, armed once the terminal is set up.
void InstallJobControl();
void ArmJobControl(int fd);
void RemoveJobControl();

// Whether the program came back from a stop since the last TakeResume; the event loop then
// repaints and turns mouse reporting on again.
bool ResumePending();
void TakeResume();

}  // namespace gw::terminal_signals
