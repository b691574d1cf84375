/*
 * Passes the arguments to cli::main and returns its result as exit status.
 */
#include "command.h"

int main(int argc, char** argv) {
  return cli::main(argc, argv);
}
