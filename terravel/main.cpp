#include "app/program.h"

int main(int argc, char** argv) { return terravel::run_program(argc, argv); }
