// The one routine through which every procedure opens a data file: it creates a missing file,
// rebuilds damaged keys when no other station uses the file, and ends the program with an exit
// code when the file cannot be used.
#pragma once

#include "platform/data/datafile.h"

namespace gw {

// True when this call opened the file, so the caller must close it; false when it was open
// already (an outer procedure keeps it) or could not be opened after an error report.
bool OpenDataFile(const FileDecl& file);

// At start-up: connects the program station to its store (a server), so that the first list
// costs no more than any other. A store that cannot be reached gets the messages of a file
// that cannot be used, named "Database server", and ends the program as OpenDataFile would.
void ConnectDataStore();

// Opens a file for the life of a procedure and closes it on every way out, but only when this
// procedure was the one that opened it.
class OpenedFile {
 public:
  explicit OpenedFile(const FileDecl& file) : file_(&file), openedHere_(OpenDataFile(file)) {}
  ~OpenedFile() {
    if (openedHere_) CloseFile(*file_);
  }
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;
  bool openedHere() const { return openedHere_; }

 private:
  const FileDecl* file_;
  bool openedHere_;
};

}  // namespace gw
