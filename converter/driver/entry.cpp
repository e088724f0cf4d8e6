/*
 * Program entry point, which hands the command line to papyrine_main and returns its status.
 */
#include "driver/main.h"

int main(int argc, char** argv) { return papyrine_main(argc, argv); }
