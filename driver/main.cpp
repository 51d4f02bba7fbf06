// vosk: converts Korvo BASIC program images to listings and back.
#include "driver/command_line.h"

int main(int argc, char** argv) { return run_command_line(argc, argv); }
