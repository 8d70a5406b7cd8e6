// vek-bench-launch PROGRAM [ARGUMENT...]: see Processes.h.
#include "Processes.h"

int main(int argc, char** argv) { return RunLauncher(argc, argv); }
