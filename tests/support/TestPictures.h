#pragma once
// Where tests keep the pictures they draw, for a developer to look at: one
// folder of the build tree (<build>/test-pictures), whatever the working
// folder of the test program, so that no test writes into the folder it was
// started from. Pictures of a test's own temporary folder stay there.
//
// Thread contract: any thread; allocates (the path) and creates the folder on
// first use; takes no lock of ours.

#include <string>

namespace ko
{
namespace test
{

// The path of the picture file `name` (a bare file name, kept as given) in the
// pictures folder, which is created when missing.
std::string testPicturePath(const std::string& name);

}  // namespace test
}  // namespace ko
