// The program: command line, settings, data folder, preference store, engine world and
// the frame loop, in a window or headless.
#pragma once

namespace tw {

// Runs the game; returns the process exit code (0 fine, 1 failure, 2 bad command line or setting).
int RunGame(int argc, char** argv);

}  // namespace tw
