#include "tests/platform/gui/LeakRules.cpp"  // the same rules for window tests here
