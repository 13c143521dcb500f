#include "hydraulics_file.h"

#include <cstdio>

#include "errors.h"
#include "project.h"

namespace aq {

int hydfile_open_save(Project &) { return ERR_OPEN_HYD; }

int hydfile_open_use(Project &p) {
    FILE *f = std::fopen(p.opt.hyd_file_name.c_str(), "rb");
    if (!f) return ERR_OPEN_HYD;
    std::fclose(f);
    return ERR_READ_HYD;  // the file format is not read yet
}

}  // namespace aq
