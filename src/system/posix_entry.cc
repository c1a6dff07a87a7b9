#include "system/entry.h"

// Arguments are bytes, and standard output writes them as they are.
int main(int argc, char** argv) {
  return program_main(argc, argv);
}
