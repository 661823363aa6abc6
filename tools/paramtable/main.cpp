// Prints the instrument's parameter table: position, name, host id, state
// index, groups, description keys, default normalized and real values, and
// the real values at the ends of the normalized range.
#include <iostream>

#include "ParamTablePrinter.h"

int main()
{
  ko::printParameterTable(std::cout);
  return 0;
}
