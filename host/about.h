// The running program about itself: the folder it is in, and what --version prints (its version,
// its licence, and where the licence and the notices of the third-party libraries it uses are).
#pragma once

#include <string>

namespace host {

// The folder of the running program's own file, ending in a slash; "" when it is unknown.
std::string program_folder();

// `program` is the name it was started by. The documentation folder is looked for where an
// installation puts it relative to the program (and a build tree mirrors it); where it is not
// found the text says which files to look for.
std::string version_text(const std::string& program);

}  // namespace host
