#pragma once

// Flushes standard output, closes it and reports a failure of any write or of the close, with
// one line on standard error. Returns the exit status for main: EXIT_SUCCESS only when the
// whole text was written.
int finishOutput();
