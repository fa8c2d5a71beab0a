// Two-process tests drive the program over a descriptor: with
// QEL_TEST_CONTROL_FD naming one end of a socket pair, the program reads one
// command a line from it and answers each on the same descriptor, on the
// interface thread (also inside modal loops). Without the variable nothing
// listens. The commands and their answers are described in
// tests/support/GamePeer.h, the test side.
#pragma once

namespace qel::test_control {

// Starts listening when the variable names a descriptor. Needs the main
// window; Stop must come before the window closes.
void StartFromEnvironment();
void Stop();

}  // namespace qel::test_control
