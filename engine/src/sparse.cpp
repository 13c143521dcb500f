#include "sparse.h"

#include "project.h"

namespace aq {

int sparse_setup(Project &) { return 0; }
int sparse_solve(const SparseState &, int, double *, double *, double *) { return 0; }
void sparse_release(SparseState &s) { s = SparseState{}; }

}  // namespace aq
