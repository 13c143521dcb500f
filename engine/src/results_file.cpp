#include "results_file.h"

#include "errors.h"
#include "project.h"

namespace aq {

int results_open(Project &) { return ERR_OPEN_RESULTS; }

}  // namespace aq
