// make_scales: writes the standard tunings into the user's Scales data
// folder (Music/Orvane/Scales). Files that already exist are left alone, so
// a user's own file of the same name is never replaced; running it again
// installs only what is missing. Exit status 0 when every file is present.
#include <iostream>

#include "core/DataFolders.h"
#include "core/Files.h"
#include "tools/make_scales/StandardScales.h"

int main(int argc, char** argv)
{
  if (argc > 1)
  {
    std::cerr << "usage: " << argv[0] << "\n"
              << "Installs the standard tunings into the Scales data folder; takes no arguments.\n";
    return 2;
  }
  const ko::Path folder = getApplicationDataFolder("Orvane", "Ziru", Symbol("scales"));
  if (folder.getSize() == 0)
  {
    std::cerr << "make_scales: no Music folder found (is HOME set?)\n";
    return 1;
  }
  if (!createDirectory(folder))
  {
    std::cerr << "make_scales: could not create " << pathToAbsoluteText(folder, U'/') << "\n";
    return 1;
  }
  int failures = 0;
  for (const StandardScale& scale : makeStandardScales())
  {
    const ko::Path file(folder, ko::Path(scale.fileName.c_str()));
    const ko::TextFragment shown = pathToAbsoluteText(file, U'/');
    if (fileExists(file))
    {
      std::cout << "kept " << shown << "\n";
      continue;
    }
    const std::string text = scaleFileText(scale);
    if (!writeTextFile(file, ko::TextFragment(text.data(), text.size())))
    {
      std::cerr << "make_scales: could not write " << shown << "\n";
      ++failures;
      continue;
    }
    std::cout << "installed " << shown << "\n";
  }
  return failures == 0 ? 0 : 1;
}
