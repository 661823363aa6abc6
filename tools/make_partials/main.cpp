// make_partials: writes the factory partials sets into the user's Partials
// data folder (Music/Orvane/Ziru/Partials). Files that already exist are
// left alone, so a user's own file of the same name is never replaced.
// Exit status 0 when every factory file is present and loads afterwards.
#include <iostream>

#include "tools/make_partials/FactoryPartials.h"

int main(int argc, char** argv)
{
  if (argc > 1)
  {
    std::cerr
        << "usage: " << argv[0] << "\n"
        << "Installs the factory partials into the Partials data folder; takes no arguments.\n";
    return 2;
  }
  return installFactoryPartials(std::cout, std::cerr) ? 0 : 1;
}
