// Writes the whole parameter table, one line per parameter.
#pragma once

#include <iosfwd>

namespace ko
{
void printParameterTable(std::ostream& out);
}
