/*
 * Builds the lines that rule-based controls add to the report: for a reading error, a message
 * prefix completed with the place and followed by an echo of the clause, and for an action, one
 * line with the clock, the link and the rule's label.
 */
#include "report_rules.h"

#include "errors.h"
#include "project.h"
#include "report.h"
#include "report_hydraulics.h"
#include "rules.h"
#include "text_format.h"

namespace aq {

namespace {

struct RuleErrorText {
    int code;
    const char *text;
};

// Each text ends with "line of " and a blank, so that rpt_rule_error can append the place
// directly. The search is linear, so the order is free.
constexpr RuleErrorText rule_error_texts[] = {
    {ERR_SYNTAX, "Input Error 201: syntax error in following line of "},
    {ERR_NUMERIC, "Input Error 202: illegal numeric value in following line of "},
    {ERR_UNDEF_NODE, "Input Error 203: undefined node in following line of "},
    {ERR_UNDEF_LINK, "Input Error 204: undefined link in following line of "},
    {ERR_CONTROL_CV, "Input Error 207: attempt to control a CV in following line of "},
    {ERR_MISPLACED_CLAUSE, "Input Error 221: mis-placed clause in following line of "},
};

}  // namespace

const char *rule_error_text(int code) {
    for (const RuleErrorText &e : rule_error_texts)
        if (e.code == code) return e.text;
    return nullptr;
}

void rpt_rule_error(Project &p, int code, bool in_rule, std::string_view rule_label,
                    const std::vector<std::string_view> &words) {
    const char *text = rule_error_text(code);
    // A code without a text writes nothing, not even the echo of the words.
    if (!text) return;
    std::string message = text;
    if (!in_rule) {
        message += "[RULES] section";
    } else {
        message += "Rule ";
        message += rule_label;
    }
    message += ":";
    rpt_line(p, message);
    std::string echo;
    for (size_t i = 0; i < words.size(); ++i) {
        if (i > 0) echo += ' ';
        echo += words[i];
    }
    rpt_line(p, echo);
}

void rpt_rule_action(Project &p, int link, std::string_view rule_label) {
    const LinkRec &l = p.net.links[static_cast<size_t>(link)];
    // Copied because %s needs a terminating null, which a string_view does not promise.
    std::string label(rule_label);
    rpt_line(p, format_text("%7s: %s %s changed by rule %s",
                            clock_text(p.steps.current_time).c_str(), link_type_text(l.type), l.id.data(),
                            label.c_str()));
}

}  // namespace aq
