/*
 * Hands the process arguments to run, which ends the process itself.
 */
#include "app/run.h"

int main(int argc, char** argv) { dravik::run(argc, argv); }
