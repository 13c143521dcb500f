// Writes the open network as an input file.
#pragma once

#include <string>

namespace aq {

struct Project;

// Returns 0, or 102 when no project is open or the file cannot be written.
int write_input(Project &p, const std::string &file_name);

}  // namespace aq
