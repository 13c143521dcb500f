// Rule-based controls: the [RULES] section and rule evaluation.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace aq {

struct Project;
struct InputReader;

// Codes of the rule keyword tables; the order of each table gives its codes.
enum RuleClause : int {
    RC_RULE = 0, RC_IF, RC_AND, RC_OR, RC_THEN, RC_ELSE, RC_PRIORITY
};
enum RuleVariable : int {
    RV_DEMAND = 0, RV_HEAD, RV_GRADE, RV_LEVEL, RV_PRESSURE, RV_FLOW, RV_STATUS,
    RV_SETTING, RV_POWER, RV_TIME, RV_CLOCKTIME, RV_FILLTIME, RV_DRAINTIME
};
enum RuleObject : int {
    RO_JUNC = 0, RO_RESERV, RO_TANK, RO_PIPE, RO_PUMP, RO_VALVE, RO_NODE, RO_LINK, RO_SYSTEM
};
enum RuleRelation : int {
    RR_EQ = 0, RR_NE, RR_LE, RR_GE, RR_LT, RR_GT, RR_IS, RR_NOT, RR_BELOW, RR_ABOVE
};
// Statuses named in premises and actions (an action without a status holds
// ACTION_NO_STATUS, a premise without one RST_NONE).
enum RuleStatus : int { RST_NONE = 0, RST_OPEN = 1, RST_CLOSED = 2, RST_ACTIVE = 3 };
constexpr int ACTION_NO_STATUS = -1;
enum RuleLogic : int { RL_AND = 2, RL_OR = 3 };

// One condition of a rule.
struct Premise {
    int logic = RL_AND;
    int object = RO_NODE;   // RO_NODE, RO_LINK or RO_SYSTEM
    int index = 0;          // node or link index, 0 for the system
    int variable = RV_DEMAND;
    int relation = RR_EQ;   // one of RR_EQ .. RR_GT
    int status = RST_NONE;
    float value = 0.0f;     // in user units (seconds for times); NO_VALUE with a status
};

// One change a rule makes to a link.
struct Action {
    int link = 0;
    int status = ACTION_NO_STATUS;
    float setting = 0.0f;  // in user units; NO_VALUE when none
};

struct Rule {
    std::array<char, 16> label{};
    float priority = 0.0f;
    std::vector<Premise> premises;  // in the order written
    // Actions in the order written; they are taken from the last to the
    // first, so that the action written last for a link is the one kept.
    std::vector<Action> then_actions;
    std::vector<Action> else_actions;
};

// An entry of the list of actions chosen in one rule check.
struct ActionItem {
    int rule = 0;
    const Action *action = nullptr;
};

enum RuleParseState : int {
    RP_RULE = 0, RP_IF, RP_THEN, RP_ELSE, RP_PRIORITY, RP_ERROR
};

// The rules read from the input file, and the work lists of the evaluation.
struct RuleSet {
    std::vector<Rule> rules;  // index 0 unused; rules 1 .. count in input order
    int parse_state = RP_PRIORITY;

    // Scratch for rules_check: the chosen actions (the front of the list is
    // the back of the vector) and, per link, the position of its item + 1.
    std::vector<ActionItem> items;
    std::vector<int> item_of_link;

    int count() const { return rules.empty() ? 0 : static_cast<int>(rules.size()) - 1; }
};

// Sizes the rule table for the rules counted by the counting pass (0 or 101).
int rules_alloc(Project &p);
// Counting pass: one line of the [RULES] section.
void rules_count_line(Project &p, std::string_view first_token);
// Reading pass: one line of the [RULES] section. Returns 0, 200 after an
// error (its message is already written) or 101.
int rules_parse_line(Project &p, InputReader &r);
// Evaluates the rules over the interval of dt seconds that ends at the
// current time; returns the number of actions taken.
int rules_check(Project &p, int32_t dt);
void rules_free(Project &p);

}  // namespace aq
