#pragma once

// An interrupt that asks a run to stop, rather than ending the process at once: the first
// SIGINT, SIGTERM or SIGHUP (on Windows, Ctrl+C, Ctrl+Break or closing the console) only sets a
// flag, so that the run can start no new file, drop the one it is writing and put in place the
// ones it finished; a second one ends the process at once, removing hidden files as every fatal
// signal does. Process-wide, like the signals, and kept with the signal table. A program chooses
// it; without that call an interrupt ends the process as before.

namespace tolvane::disk {

// From now on, the first interrupt asks to stop. A signal the process was started with ignored
// stays ignored.
void StopAtInterrupts();

// Whether an interrupt has asked to stop. Cheap enough to ask between any two writes.
bool StopRequested();

// Ends the process as the interrupt that asked to stop would have ended it (for SIGINT, killed by
// SIGINT: status 130 in a shell). Returns at once when none has.
void EndAsInterrupted();

}  // namespace tolvane::disk
