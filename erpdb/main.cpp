/*
 * Hands the command-line arguments to runTool and returns its result.
 */
#include <iostream>
#include <string>
#include <vector>

#include "erpdb/tool.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return erpdb::runTool(args, std::cout, std::cerr);
}
