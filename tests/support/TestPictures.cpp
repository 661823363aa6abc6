#include "TestPictures.h"

#include <filesystem>
#include <system_error>

namespace ko
{
namespace test
{

std::string testPicturePath(const std::string& name)
{
  const std::filesystem::path folder(ZIRU_TEST_PICTURES_DIR);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);  // a writer's failure says the rest
  return (folder / name).string();
}

}  // namespace test
}  // namespace ko
