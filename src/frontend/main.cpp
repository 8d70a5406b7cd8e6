#include "frontend/ProgramDriver.h"

int main() { return RunProgram(); }
