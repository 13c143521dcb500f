// Rule-based controls: the [RULES] section and rule evaluation.
#pragma once

#include <string_view>

namespace aq {

struct Project;
struct InputReader;

// Counting pass: one line of the [RULES] section.
void rules_count_line(Project &p, std::string_view first_token);
// Reading pass: one line of the [RULES] section.
int rules_parse_line(Project &p, InputReader &r);
void rules_free(Project &p);

}  // namespace aq
