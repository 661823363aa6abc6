// make_partials: writes the factory partials sets into the user's Partials
// data folder (Music/Orvane/Ziru/Partials). Files that already exist are
// left alone, so a user's own file of the same name is never replaced.
// Exit status 0 when every factory file is present and loads afterwards.
#include <iostream>

#include "core/DataFolders.h"
#include "core/Files.h"
#include "partials/ZiruPartialsFile.h"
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
  const ko::TextFragment maker("Orvane"), application("Ziru");
  const Symbol kind("partials");
  const ko::Path folder = getApplicationDataFolder(maker, application, kind);
  if (folder.getSize() == 0)
  {
    std::cerr << "make_partials: no Music folder found (is HOME set?)\n";
    return 1;
  }

  int failures = 0;
  for (const FactoryPartialsSet& entry : makeFactoryPartials())
  {
    const ko::Path file = getDataFilePath(maker, application, kind, ko::Path(entry.name.c_str()));
    const ko::TextFragment shown = pathToAbsoluteText(file, U'/');
    if (file.getSize() == 0)
    {
      std::cerr << "make_partials: no data path for " << entry.name << "\n";
      ++failures;
      continue;
    }
    if (fileExists(file))
    {
      std::cout << "kept " << shown.getText() << "\n";
      continue;
    }
    const std::vector<uint8_t> bytes = ziruPartialsToBinary(*entry.set);
    if (bytes.empty() || !createDirectory(withoutLast(file)) || !writeCompressedFile(file, bytes))
    {
      std::cerr << "make_partials: could not write " << shown.getText() << "\n";
      ++failures;
      continue;
    }
    std::unique_ptr<ZiruPartials> check = loadZiruPartialsFromFile(file);
    if (!check || check->partials.size() != entry.set->partials.size())
    {
      std::cerr << "make_partials: " << shown.getText() << " does not read back\n";
      ++failures;
      continue;
    }
    std::cout << "installed " << shown.getText() << "\n";
  }
  return failures == 0 ? 0 : 1;
}
