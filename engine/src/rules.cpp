/*
 * Reads the control rules of a network clause by clause and, during a simulation, tests them
 * against the current hydraulic state and switches links. Each input line goes through
 * rules_parse_line, which extends the newest rule in the RuleSet under a state machine kept in
 * parse_state. rules_check evaluates all the rules first, gathers at most one action per link by
 * priority, and only then changes links, so no rule sees another's effect within the same check.
 * Numbers other than times stay in user units until they are compared or applied. Rules count from
 * 1.
 */
#include "rules.h"

#include <cmath>
#include <new>

#include "errors.h"
#include "hydraulic_solver.h"
#include "input_frame.h"
#include "project.h"
#include "report_rules.h"

namespace aq {

namespace {

// The index of a word in this table and the four below is compared with the RC_, RV_, RO_, RR_ and
// RST_ constants, so moving or inserting an entry means changing those constants too.
constexpr const char *clause_words[] = {"RULE", "IF", "AND", "OR", "THEN", "ELSE", "PRIO", nullptr};
constexpr const char *variable_words[] = {"DEMA", "HEAD",   "GRADE", "LEVEL", "PRES",
                                          "FLOW", "STATUS", "SETT",  "POWE",  "TIME",
                                          "CLOCKTIME", "FILL", "DRAI", nullptr};
constexpr const char *object_words[] = {"Junc", "Reser", "Tank", "Pipe", "Pump",
                                        "Valve", "NODE", "LINK", "SYST", nullptr};
constexpr const char *relation_words[] = {"=",  "<>",  "<=",    ">=",    "<", ">",
                                          "IS", "NOT", "BELOW", "ABOVE", nullptr};
// The first entry takes index 0, which keeps OPEN, CLOSED and ACTIVE at 1, 2 and 3. The parsers
// take a word as a status only from RST_OPEN upwards and otherwise try to read it as a number.
constexpr const char *value_words[] = {"XXXX", "OPEN", "CLOSED", "ACTIVE", nullptr};

// Used in user units when a premise is compared, and in internal units when an action's setting is
// checked against the present one.
constexpr double TOLERANCE = 0.001;
constexpr int32_t SECONDS_PER_DAY = 86400;

size_t at(int i) { return static_cast<size_t>(i); }

// Relies on the order of the object codes: every code up to RO_TANK is a kind of node. A failed
// lookup (-1) would pass as a node too, so callers must reject it first.
bool is_node_object(int object) { return object <= RO_TANK || object == RO_NODE; }

// ---------------------------------------------------------------------------
// Reading

// A premise: "IF|AND|OR object ID variable relation value" (six words) or
// "IF|AND|OR SYSTEM variable relation value [units]". An object word that is
// not in the table is a syntax error.
int add_premise(Project &p, Rule &rule, const std::vector<std::string_view> &w, int logic) {
    size_t n = w.size();
    if (n != 5 && n != 6) return ERR_SYNTAX;
    int object = find_keyword(w[1], object_words);
    if (object < 0) return ERR_SYNTAX;

    Premise pr;
    pr.logic = logic;
    std::string_view relation_word;
    if (object == RO_SYSTEM) {
        pr.object = RO_SYSTEM;
        pr.index = 0;
        pr.variable = find_keyword(w[2], variable_words);
        // An unknown word (-1) is refused here as well, since it equals none of the three.
        if (pr.variable != RV_DEMAND && pr.variable != RV_TIME && pr.variable != RV_CLOCKTIME)
            return ERR_SYNTAX;
        relation_word = w[3];
    } else {
        pr.variable = find_keyword(w[3], variable_words);
        if (pr.variable < 0) return ERR_SYNTAX;
        relation_word = w[4];
        if (is_node_object(object)) {
            pr.object = RO_NODE;
            pr.index = find_node(p, w[2]);
            if (pr.index == 0) return ERR_UNDEF_NODE;
            bool storage = !p.net.is_junction(pr.index);
            // The variables up to RV_PRESSURE apply to any node; fill and drain times need a node
            // that stores water.
            bool allowed = pr.variable <= RV_PRESSURE ||
                           (storage && (pr.variable == RV_FILLTIME || pr.variable == RV_DRAINTIME));
            if (!allowed) return ERR_SYNTAX;
        } else {
            pr.object = RO_LINK;
            pr.index = find_link(p, w[2]);
            if (pr.index == 0) return ERR_UNDEF_LINK;
            if (pr.variable != RV_FLOW && pr.variable != RV_STATUS && pr.variable != RV_SETTING)
                return ERR_SYNTAX;
        }
    }

    // The four word forms are folded into their symbols, so evaluation has only six relations to
    // handle.
    int relation = find_keyword(relation_word, relation_words);
    switch (relation) {
    case -1: return ERR_SYNTAX;
    case RR_IS: relation = RR_EQ; break;
    case RR_NOT: relation = RR_NE; break;
    case RR_BELOW: relation = RR_LT; break;
    case RR_ABOVE: relation = RR_GT; break;
    default: break;
    }
    pr.relation = relation;

    // Only a SYSTEM premise gets here, because the node and link branches refuse the time
    // variables. The value is therefore w[4], with optional units in w[5]. Times are kept in
    // seconds: 1.5 hours becomes 5400.
    if (pr.variable == RV_TIME || pr.variable == RV_CLOCKTIME) {
        double hours = parse_hours(w[4], n == 6 ? w[5] : std::string_view());
        if (hours < 0.0) return ERR_NUMERIC;
        double seconds = hours * 3600.0;
        if (seconds > 2147483647.0) return ERR_NUMERIC;  // beyond the clock's range
        pr.value = static_cast<float>(seconds);
    } else {
        std::string_view last = w[n - 1];
        int status = find_keyword(last, value_words);
        // A status word sets pr.status, which later makes premise_holds compare statuses and
        // ignore the number.
        if (status >= RST_OPEN) {
            pr.status = status;
            pr.value = NO_VALUE;
        } else if (!parse_number(last, pr.value)) {
            return ERR_NUMERIC;
        }
    }
    rule.premises.push_back(pr);
    return 0;
}

// An action: "THEN|ELSE|AND class ID attribute relation value". Only the ID
// and the value are read; the class, attribute and relation words are not
// examined.
int add_action(Project &p, std::vector<Action> &actions, const std::vector<std::string_view> &w) {
    if (w.size() != 6) return ERR_SYNTAX;
    Action a;
    a.link = find_link(p, w[2]);
    if (a.link == 0) return ERR_UNDEF_LINK;
    uint8_t type = p.net.links[at(a.link)].type;
    if (type == LT_CV) return ERR_CONTROL_CV;

    int status = find_keyword(w[5], value_words);
    if (status >= RST_OPEN) {
        a.status = status;
        a.setting = NO_VALUE;
    } else {
        float x = 0.0f;
        if (!parse_number(w[5], x) || x < 0.0f) return ERR_NUMERIC;
        if (type == LT_GPV) return ERR_NUMERIC;
        // A pipe has no numeric setting, so a number becomes a status: 0 closes it and any
        // positive value opens it.
        if (type == LT_PIPE) {
            a.status = (x == 0.0f) ? RST_CLOSED : RST_OPEN;
            a.setting = NO_VALUE;
        } else {
            a.setting = x;
        }
    }
    actions.push_back(a);
    return 0;
}

// Begins a new rule whatever clause came before, so a rule needs no closing line. The label is cut
// to ID_MAX characters and may be missing.
int start_rule(Project &p, const std::vector<std::string_view> &w) {
    Rule rule;
    if (w.size() > 1) {
        std::string_view label = w[1].substr(0, ID_MAX);
        label.copy(rule.label.data(), label.size());
    }
    p.rules.rules.push_back(std::move(rule));
    p.net.rule_count = p.rules.count();
    p.rules.parse_state = RP_RULE;
    return 0;
}

// Handles one clause; returns 0 or the error code of the line.
int parse_clause(Project &p, const std::vector<std::string_view> &w) {
    RuleSet &rs = p.rules;
    int clause = find_keyword(w[0], clause_words);
    if (clause == RC_RULE) return start_rule(p, w);
    if (clause < 0) return ERR_SYNTAX;

    // Only the IF case has to test this pointer: the later states can be reached only through IF,
    // which needs a rule.
    Rule *rule = rs.count() > 0 ? &rs.rules.back() : nullptr;
    // The accepted order is RULE, IF, THEN, then optionally ELSE and PRIORITY. The state moves on
    // before the words of the clause are checked; a bad clause still ends reading, because the
    // caller then sets RP_ERROR.
    int state = rs.parse_state;
    switch (clause) {
    case RC_IF:
        if (state != RP_RULE || !rule) return ERR_MISPLACED_CLAUSE;
        rs.parse_state = RP_IF;
        return add_premise(p, *rule, w, RL_AND);
    case RC_AND:
        // AND carries on whatever part is open: a premise after IF, an action after THEN or ELSE.
        if (state == RP_IF) return add_premise(p, *rule, w, RL_AND);
        if (state == RP_THEN) return add_action(p, rule->then_actions, w);
        if (state == RP_ELSE) return add_action(p, rule->else_actions, w);
        return ERR_MISPLACED_CLAUSE;
    case RC_OR:
        if (state != RP_IF) return ERR_MISPLACED_CLAUSE;
        return add_premise(p, *rule, w, RL_OR);
    case RC_THEN:
        if (state != RP_IF) return ERR_MISPLACED_CLAUSE;
        rs.parse_state = RP_THEN;
        return add_action(p, rule->then_actions, w);
    case RC_ELSE:
        if (state != RP_THEN) return ERR_MISPLACED_CLAUSE;
        rs.parse_state = RP_ELSE;
        return add_action(p, rule->else_actions, w);
    case RC_PRIORITY:
        if (state != RP_THEN && state != RP_ELSE) return ERR_MISPLACED_CLAUSE;
        rs.parse_state = RP_PRIORITY;
        if (w.size() < 2 || !parse_number(w[1], rule->priority)) return ERR_NUMERIC;
        return 0;
    default: return ERR_SYNTAX;
    }
}

// ---------------------------------------------------------------------------
// Evaluation

double unit(const Project &p, int index) { return p.units.factor[at(index)]; }

// The tolerance narrows the strict relations and widens the others. Against 10, "<" needs x at or
// below 9.999, while "<=" accepts up to 10.001.
bool compare_value(int relation, double x, double v) {
    switch (relation) {
    case RR_EQ: return std::fabs(x - v) <= TOLERANCE;
    case RR_NE: return std::fabs(x - v) >= TOLERANCE;
    case RR_LT: return x <= v - TOLERANCE;
    case RR_LE: return x <= v + TOLERANCE;
    case RR_GT: return x >= v + TOLERANCE;
    case RR_GE: return x >= v - TOLERANCE;
    default: return false;
    }
}

// Turns a simulation time into seconds since midnight. The sum is made in 64 bits so it cannot
// overflow, and a negative remainder is moved up by one day. With a start clock of 21600, time
// 72000 gives 93600 - 86400 = 7200.
int32_t clock_of(int32_t t, int32_t start_clock) {
    int64_t c = (static_cast<int64_t>(t) + start_clock) % SECONDS_PER_DAY;
    if (c < 0) c += SECONDS_PER_DAY;
    return static_cast<int32_t>(c);
}

// The ordering relations look only at the end of the interval, t2. Equality asks whether the given
// time falls anywhere in t1 .. t2, since a time step seldom ends exactly on it.
bool time_holds(const Project &p, const Premise &pr, int32_t t1, int32_t t2) {
    int32_t x = static_cast<int32_t>(pr.value);
    bool wraps = false;
    if (pr.variable == RV_CLOCKTIME) {
        t1 = clock_of(t1, p.opt.start_clock);
        t2 = clock_of(t2, p.opt.start_clock);
        // The interval runs past midnight. With a start clock of 0, a step of 600 ending at 86700
        // gives t1 = 86101 and t2 = 300, so a premise for midnight (0) is inside through x <= t2.
        wraps = t2 < t1;
    }
    switch (pr.relation) {
    case RR_LT: return t2 < x;
    case RR_LE: return t2 <= x;
    case RR_GT: return t2 > x;
    case RR_GE: return t2 >= x;
    case RR_EQ:
    case RR_NE: {
        bool inside = wraps ? (x >= t1 || x <= t2) : (t1 <= x && x <= t2);
        return pr.relation == RR_EQ ? inside : !inside;
    }
    default: return false;
    }
}

bool status_holds(const Project &p, const Premise &pr) {
    // Only a link has a status to compare.
    if (pr.object != RO_LINK) return false;
    // The many link states are reduced to three: up to LS_CLOSED is closed, LS_ACTIVE is active
    // and everything else is open. Relations other than equal and not equal are false for a
    // status.
    uint8_t s = p.state.link_status[at(pr.index)];
    int now = s <= LS_CLOSED ? RST_CLOSED : (s == LS_ACTIVE ? RST_ACTIVE : RST_OPEN);
    if (pr.relation == RR_EQ) return now == pr.status;
    if (pr.relation == RR_NE) return now != pr.status;
    return false;
}

// The premise's variable in user units, or false when it has no value.
bool premise_value(const Project &p, const Premise &pr, double &x) {
    const Network &n = p.net;
    const State &s = p.state;
    if (pr.object == RO_SYSTEM) {
        if (pr.variable != RV_DEMAND) return false;
        x = p.steps.system_demand * unit(p, U_DEMAND);
        return true;
    }
    size_t i = at(pr.index);
    if (pr.object == RO_NODE) {
        double head = s.node_head[i];
        double elevation = n.nodes[i].elevation;
        switch (pr.variable) {
        case RV_DEMAND: x = s.node_demand[i] * unit(p, U_DEMAND); return true;
        case RV_HEAD:
        case RV_GRADE: x = head * unit(p, U_HEAD); return true;
        case RV_LEVEL: x = (head - elevation) * unit(p, U_HEAD); return true;
        case RV_PRESSURE: x = (head - elevation) * unit(p, U_PRESSURE); return true;
        case RV_FILLTIME:
        case RV_DRAINTIME: {
            if (n.is_junction(pr.index)) return false;
            const TankRec &t = n.tanks[at(n.tank_of(pr.index))];
            // The demand of a storage node is its net inflow: positive while filling, negative
            // while draining. A flow near zero or in the other direction gives no value, which
            // also avoids dividing by zero.
            double inflow = s.node_demand[i];
            if (t.area == 0.0f) return false;
            if (pr.variable == RV_FILLTIME) {
                if (inflow <= 1.0e-6) return false;
                x = (t.max_volume - t.volume) / inflow;
            } else {
                if (inflow >= -1.0e-6) return false;
                // Both parts are negative, so the time is positive: minimum 50, volume 200 and
                // inflow -0.5 give -150 / -0.5 = 300.
                x = (t.min_volume - t.volume) / inflow;
            }
            return true;
        }
        default: return false;
        }
    }
    switch (pr.variable) {
    // The direction of flow is dropped, so a flow of -5 compares as 5.
    case RV_FLOW: x = std::fabs(s.link_flow[i]) * unit(p, U_FLOW); return true;
    case RV_SETTING: {
        float setting = s.link_setting[i];
        if (setting == NO_VALUE) return false;
        x = setting;
        switch (n.links[i].type) {
        case LT_PRV:
        case LT_PSV:
        case LT_PBV: x *= unit(p, U_PRESSURE); break;
        case LT_FCV: x *= unit(p, U_FLOW); break;
        default: break;
        }
        return true;
    }
    default: return false;
    }
}

bool premise_holds(const Project &p, const Premise &pr, int32_t t1, int32_t t2) {
    if (pr.variable == RV_TIME || pr.variable == RV_CLOCKTIME) return time_holds(p, pr, t1, t2);
    if (pr.status > RST_NONE) return status_holds(p, pr);
    double x = 0.0;
    // A premise without a value is false under every relation, "not equal" included.
    if (!premise_value(p, pr, x)) return false;
    return compare_value(pr.relation, x, pr.value);
}

// Premises are taken strictly in the order written, without precedence. "A OR B AND C" means (A or
// B) and C. In "A AND B OR C" a false A ends the test at B, so C is never looked at.
bool rule_holds(const Project &p, const Rule &rule, int32_t t1, int32_t t2) {
    bool result = true;
    for (const Premise &pr : rule.premises) {
        if (pr.logic == RL_OR) {
            if (!result) result = premise_holds(p, pr, t1, t2);
        } else {
            if (!result) return false;
            result = premise_holds(p, pr, t1, t2);
        }
    }
    return result;
}

// Adds a rule's actions to the list of chosen actions. The actions are taken
// from the one written last; an action on a link that already has one
// replaces it only when its rule has a strictly higher priority.
void merge_actions(RuleSet &rs, int rule, const std::vector<Action> &actions) {
    float priority = rs.rules[at(rule)].priority;
    for (auto a = actions.rbegin(); a != actions.rend(); ++a) {
        // item_of_link holds the position in rs.items plus one, with 0 for a link that has no
        // action yet.
        int &pos = rs.item_of_link[at(a->link)];
        if (pos > 0) {
            ActionItem &item = rs.items[at(pos - 1)];
            // Replacing in place keeps the link's position valid. On equal priority the earlier
            // rule stays, and within one rule the action written last wins, because it is met
            // first. Items point into the rules' own action lists, so those must not change until
            // the items are cleared.
            if (priority > rs.rules[at(item.rule)].priority) item = ActionItem{rule, &*a};
            continue;
        }
        try {
            rs.items.push_back(ActionItem{rule, &*a});
        } catch (const std::bad_alloc &) {
            continue;  // an item that cannot be stored is not taken
        }
        pos = static_cast<int>(rs.items.size());
    }
}

// Takes one chosen action; true when it changed the link.
bool take_action(Project &p, const Action &a) {
    size_t k = at(a.link);
    uint8_t &status = p.state.link_status[k];
    float &setting = p.state.link_setting[k];
    // A status action on a link already in that state falls through to the NO_VALUE test below and
    // reports no change.
    if (a.status == RST_OPEN && !is_open(status)) {
        apply_link_status(p, a.link, 1, status, setting);
        return true;
    }
    if (a.status == RST_CLOSED && is_open(status)) {
        apply_link_status(p, a.link, 0, status, setting);
        return true;
    }
    if (a.setting == NO_VALUE) return false;
    // Settings are stored in internal units, so this divides by the factors that premise_value
    // multiplies by. With a pressure factor of 0.5, a setting of 30 is applied as 60.
    double x = a.setting;
    switch (p.net.links[k].type) {
    case LT_PRV:
    case LT_PSV:
    case LT_PBV: x /= unit(p, U_PRESSURE); break;
    case LT_FCV: x /= unit(p, U_FLOW); break;
    default: break;
    }
    if (std::fabs(x - setting) <= TOLERANCE) return false;
    apply_link_setting(p, a.link, static_cast<float>(x), status, setting);
    return true;
}

}  // namespace

// The count is used by rules_alloc to reserve room, so this counting has to come before the rules
// are read.
void rules_count_line(Project &p, std::string_view first_token) {
    if (match_keyword(first_token, "RULE")) p.net.max_rules++;
}

int rules_alloc(Project &p) {
    RuleSet &rs = p.rules;
    rs = RuleSet{};
    try {
        rs.rules.reserve(at(p.net.max_rules) + 1);
        rs.rules.emplace_back();  // row 0 holds no rule
    } catch (const std::bad_alloc &) {
        return ERR_MEMORY;
    }
    p.net.rule_count = 0;
    return 0;
}

int rules_parse_line(Project &p, InputReader &r) {
    RuleSet &rs = p.rules;
    // After the first bad clause the remaining rule lines are skipped without further messages, so
    // one mistake is reported once.
    if (rs.parse_state == RP_ERROR) return 0;
    if (rs.rules.empty()) {
        int code = rules_alloc(p);
        if (code) return code;
    }
    int code = 0;
    try {
        code = parse_clause(p, r.tokens);
    } catch (const std::bad_alloc &) {
        return ERR_MEMORY;
    }
    if (code == 0) return 0;
    rs.parse_state = RP_ERROR;
    bool in_rule = rs.count() > 0;
    std::string_view label = in_rule ? std::string_view(rs.rules.back().label.data()) : "";
    rpt_rule_error(p, code, in_rule, label, r.tokens);
    return ERR_INPUT;
}

// Returns how many actions really changed a link. dt is the length of the interval that ends at
// the current time; if memory for the link index runs out, no rule acts in this check.
int rules_check(Project &p, int32_t dt) {
    RuleSet &rs = p.rules;
    int count = rs.count();
    if (count == 0) return 0;
    size_t links = at(p.net.link_count) + 1;
    // The index is made once and reused. It must be all zeros on entry, which the loop that takes
    // the actions restores.
    if (rs.item_of_link.size() < links) {
        try {
            rs.item_of_link.assign(links, 0);
        } catch (const std::bad_alloc &) {
            return 0;
        }
    }

    int32_t t2 = p.steps.current_time;
    // The interval leaves out its first instant, so back-to-back checks never share a second: a
    // step of 300 ending at 3600 covers 3301 .. 3600, and the next begins at 3601.
    int32_t t1 = t2 - dt + 1;
    rs.items.clear();
    for (int i = 1; i <= count; ++i) {
        const Rule &rule = rs.rules[at(i)];
        if (rule_holds(p, rule, t1, t2))
            merge_actions(rs, i, rule.then_actions);
        else if (!rule.else_actions.empty())
            merge_actions(rs, i, rule.else_actions);
    }

    int taken = 0;
    for (auto item = rs.items.rbegin(); item != rs.items.rend(); ++item) {
        // Reset before the action is tried, so that the entry is cleared even when the link does
        // not change.
        rs.item_of_link[at(item->action->link)] = 0;
        if (!take_action(p, *item->action)) continue;
        taken++;
        if (p.rpt_opt.status_level > 0)
            rpt_rule_action(p, item->action->link, rs.rules[at(item->rule)].label.data());
    }
    rs.items.clear();
    return taken;
}

// Leaves the rule list empty, so a later rules_parse_line allocates it again.
void rules_free(Project &p) {
    p.rules = RuleSet{};
    p.net.rule_count = 0;
}

}  // namespace aq
