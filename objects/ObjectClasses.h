// The map objects of this library in the object reader's tag table, so that
// a saved world rebuilds them. The application calls this at start-up,
// after RegisterClassIds and before any stream is read.
#pragma once

void RegisterObjectClasses();
