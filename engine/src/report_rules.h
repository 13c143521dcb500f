// Report lines of the rule-based controls: the rule reader's error messages
// and the log line of a rule action.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace aq {

struct Project;

// The message text of a rule reader error (201, 202, 203, 204, 207, 221),
// or nullptr for any other code.
const char *rule_error_text(int code);

// Writes a rule reader error: the text for the code followed by where it
// happened ("[RULES] section" before the first rule, otherwise "Rule" and
// the label of the rule being read) and ":", then the clause's words joined
// by single blanks.
void rpt_rule_error(Project &p, int code, bool in_rule, std::string_view rule_label,
                    const std::vector<std::string_view> &words);

// "%7s: %s %s changed by rule %s" with the current clock time, the link's
// type word and ID, and the rule's label.
void rpt_rule_action(Project &p, int link, std::string_view rule_label);

}  // namespace aq
