// Gearwick: order and invoice program for a small car repair shop. Runs on the data files of
// the current directory.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "admin/admin.h"

#include "core/copy_data.h"
#include "core/main_menu.h"
#include "core/startup.h"
#include "core/version.h"
#include "platform/data/datafile.h"
#include "platform/halt.h"
#include "platform/stop.h"
#include "platform/screen/screen.h"
#include "platform/screen/terminal_backend.h"
#include "procedures.h"

namespace {

// Ends with the heading of the command list, which printUsage fills in from the subcommand table.
constexpr const char* kUsage =
    "Usage: gearwick [OPTION]\n"
    "   or: gearwick COMMAND [ARGUMENT...]\n"
    "Order and invoice program for a small car repair shop. Runs in the terminal on the\n"
    "data files of the current directory, which several workstations may share.\n"
    "\n"
    "  --help     display this help and exit\n"
    "  --version  output version information and exit\n"
    "  --copy-data FROM TO  copy the six data files from one store to another, each a\n"
    "             folder or a PostgreSQL connection string; TO must hold no records\n"
    "\n"
    "Commands (each has --help):\n";

constexpr const char* kEnvironment =
    "\n"
    "Environment: GEARWICK_DRIVE_C .. GEARWICK_DRIVE_Z map DOS drives to folders (C: is /\n"
    "unless set); KORTMP names the folder of report spool files. GEARWICK_DATABASE, a\n"
    "PostgreSQL connection string, puts the data files on that server (in the schema\n"
    "GEARWICK_SCHEMA, or the connection's own) instead of the current directory.\n";

// GEARWICK_VERSION has to be a macro for a string literal, since it is joined to its neighbours at
// compile time.
constexpr const char* kVersion =
    "gearwick " GEARWICK_VERSION "\n"
    "Copyright (c) 2026 the Gearwick authors\n"
    "License MIT: <https://opensource.org/licenses/MIT>\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

void printUsage() {
  std::fputs(kUsage, stdout);
  for (const auto& c : gw::admin::Subcommands()) {
    // The summary is printed by its length, so it needs no terminating null. Names are padded to
    // nine columns; a longer one is not cut but pushes its summary to the right.
    std::printf("  %-9s  %.*s\n", std::string(c.name).c_str(), static_cast<int>(c.summary.size()),
                c.summary.data());
  }
  std::fputs(kEnvironment, stdout);
}

}  // namespace

int main(int argc, char** argv) {
  // Each path through this block returns, so the terminal is opened only when the program is
  // started without arguments.
  if (argc > 1) {
    const std::string arg = argv[1];
    // Commands are looked up before the options. A command gets only what follows its name, an
    // empty list when nothing does, and its status becomes the exit status.
    if (const auto* command = gw::admin::FindSubcommand(arg)) {
      const std::vector<std::string> args(argv + 2, argv + argc);
      const int status = command->run(args, std::cout, std::cerr);
      std::cout.flush();
      return status;
    }
    if (arg == "--copy-data") {
      // Four counts the program name, the option, FROM and TO. Wrong usage exits with 2, here and
      // below; a terminal that cannot be opened exits with 1.
      if (argc != 4) {
        std::fputs("Usage: gearwick --copy-data FROM TO   (each a folder or a connection string)\n",
                   stderr);
        return 2;
      }
      return gw::CopyData(argv[2], argv[3], std::cout, std::cerr);
    }
    if (argc == 2 && arg == "--help") {
      printUsage();
      return 0;
    }
    if (argc == 2 && arg == "--version") {
      std::fputs(kVersion, stdout);
      return 0;
    }
    // An option reaches this point only with something after it, so argv[2] exists: "--help x"
    // reports x, while "foo x" reports foo.
    const bool firstIsOption = arg == "--help" || arg == "--version";
    const char* bad = firstIsOption ? argv[2] : argv[1];
    std::fprintf(stderr, "gearwick: unrecognized argument '%s'\n", bad);
    std::fputs("Try 'gearwick --help' for more information.\n", stderr);
    return 2;
  }

  // Before the terminal opens, so that its handlers leave these three to the program.
  gw::InstallStopSignals();
  std::string whyNot;
  auto terminal = gw::TerminalBackend::Open(whyNot);
  if (!terminal) {
    std::fprintf(stderr, "gearwick: %s\n", whyNot.c_str());
    return 1;
  }
  // The hook holds a reference to the local pointer, which stays alive until main returns.
  gw::AddHaltHook([&terminal] { terminal->Shutdown(); });
  // Declared outside the block because it is set in the handler but acted on only after the
  // session has ended; 0 means the menu returned normally.
  int stopSignal = 0;
  {
    // The inner block ends the session before the terminal it draws on is shut down.
    gw::ScreenSession session(*terminal);
    // Never keep a read burst open while the user thinks.
    gw::SetIdleHook([] { gw::ProgramStation().EndReadBurst(); });
    try {
      gw::RunProgram(gw::ProgramMenuProcedures());
    } catch (const gw::ProgramStop& stop) {
      // Every procedure has unwound as by Cancel; a transaction left open (a message shown
      // with its files locked) goes back.
      stopSignal = stop.signal;
      gw::RollbackTransaction();
    }
    // Reached after a normal return and after a stop alike, so the idle hook is gone before the
    // session is.
    gw::SetIdleHook({});
  }
  terminal->Shutdown();
  // Comes after the shutdown, so that ending by the signal does not leave the user's terminal in
  // the program's screen mode.
  if (stopSignal != 0) gw::EndBySignal(stopSignal);
  return 0;
}
