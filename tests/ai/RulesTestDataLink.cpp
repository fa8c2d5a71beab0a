// The rules suite's record writers, built into this suite as well.
#include "rules/RulesTestData.cpp"
