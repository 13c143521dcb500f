#include "rules.h"

#include "errors.h"
#include "input_frame.h"
#include "project.h"

namespace aq {

void rules_count_line(Project &p, std::string_view first_token) {
    if (match_keyword(first_token, "RULE")) p.net.max_rules++;
}

// Rule-based controls are not evaluated yet: refuse them rather than run a
// network without its rules.
int rules_parse_line(Project &, InputReader &) { return ERR_SYNTAX; }

void rules_free(Project &p) { p.net.rule_count = 0; }

}  // namespace aq
