// The world model's entries in the class-id registry (the end-game state, id 61).
// The application calls this at start-up, before any stream is read.
#pragma once

void RegisterWorldClassIds();
