#include <cstdio>

#include "driver/run.h"

int main(int argc, char** argv) {
  return plexrank::run(argc, argv, stdout, stderr);
}
