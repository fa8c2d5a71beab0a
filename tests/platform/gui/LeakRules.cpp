#include "programs/Qel/LeakRules.cpp"  // the program's leak rules serve the window tests too
