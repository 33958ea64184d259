// --follow: a rolling run over rows as they come, from standard input or a
// file that grows (as tail -f follows one), each row's line written and
// flushed as soon as the row is complete.
#ifndef DUOSTAT_CLI_FOLLOW_H
#define DUOSTAT_CLI_FOLLOW_H

#include <cstdint>
#include <string>
#include <vector>

#include "options.h"

namespace duostat_cli {

// Runs --follow until the end of standard input, or for a file until
// SIGINT, SIGTERM or SIGHUP (standard input stops at those too); returns
// the exit status. The CSV is --rolling's: its header (unless the run goes
// on from --state), then one line per data row, the row numbered in the
// whole series. With --state FILE the streams' state is read on start when
// FILE exists (a file being followed then skips the rows the state has
// counted; standard input brings new rows) and written on exit, through a
// temporary renamed into place as the program's other results are, also
// when the run stops at bad input. Throws a Failure for bad input or a
// state that is not one of this run's.
int Follow(const Options& options);

// The state file: "DFLW", a version and the number of streams (uint32
// each, little-endian), then each stream's snapshot (DuostatStreamSave)
// after its length (uint64). Pack and Unpack; Unpack returns false for
// bytes that are not one.
std::string PackState(const std::vector<std::string>& snapshots);
bool UnpackState(const std::string& bytes, std::vector<std::string>& snapshots);

}  // namespace duostat_cli

#endif
