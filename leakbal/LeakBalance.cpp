/*
 * Turns three setting texts and the file names into a calibrated network file by simulating one
 * open network again and again. run_command_line has read_settings check the texts and passes them
 * to calibrate, which spreads demand and emitters by the lengths from allocate_lengths, then
 * alternates scale_emitters and leak_balance while next_diameter picks each new trial. The network
 * itself is held by the engine and shared through its calls, so calibrate's order matters: open,
 * edit, open the hydraulics, balance, write, close. The search works on squared diameters because
 * an emitter coefficient grows with the square of its diameter.
 */
#include "LeakBalance.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <utility>
#include <vector>

#include "NetworkEdits.h"
#include "aquora2.h"

namespace leakbal {

namespace {

// Emitter coefficient of a leak of equivalent diameter d: 0.004919879 d^2;
// and back, d = (203.25703132129874 k)^0.5.
constexpr double EMITTER_PER_MM2 = 0.004919879;
// The reciprocal of EMITTER_PER_MM2. The two must change together, or scale_emitters would shift
// every coefficient a little on each pass even with a scale of 1.
constexpr long double MM2_PER_EMITTER = 203.25703132129874L;
constexpr long double PERCENT = 0.01L;
// The calibration stops when the leak share is this close to the target
// (percentage points).
constexpr double TOLERANCE = 0.1;
// A pass that moves the leak share by less than this (percentage points)
// shows that the leak no longer follows the diameter.
constexpr double STALLED = 0.001;
// Emitter coefficients stay well inside single precision.
constexpr double LARGEST_EMITTER = 1.0e30;

constexpr int DAY = 86400;
constexpr int HOUR = 3600;

// The buffer starts zeroed and the engine is told one byte less than its size, so the text still
// ends in a zero if the engine fills all it was given.
std::string engine_text(int code) {
    char text[256] = {};
    if (AQerrortext(code, text, static_cast<int>(sizeof text) - 1) != 0)
        return "error " + std::to_string(code);
    return text;
}

int node_kind(int node) {
    int kind = -1;
    AQnodekind(node, &kind);
    return kind;
}

bool is_junction(int node) { return node_kind(node) == nkJunction; }

// Gives every junction's emitter the diameter scale x its current one.
// Changes nothing and returns false when a coefficient would be too large
// for the engine's numbers.
bool scale_emitters(int nodes, double scale) {
    // The new coefficients wait here until every junction has passed the size check; -1 marks rows
    // that are not junctions, and row 0 is unused because node indexes start at 1.
    std::vector<double> scaled(static_cast<size_t>(std::max(nodes, 0)) + 1, -1.0);
    for (int j = 1; j <= nodes; ++j) {
        if (!is_junction(j)) continue;
        float k = 0.0f;
        AQnodevalue(j, npEmitter, &k);
        // Coefficient to diameter, scaled, and back: with scale 2, k = 0.0197 is a diameter of 2,
        // which becomes 4 and gives a coefficient of about 0.0787, four times the old one.
        double d = scale * std::sqrt(static_cast<double>(MM2_PER_EMITTER * k));
        double coefficient = EMITTER_PER_MM2 * d * d;
        // Written as a negated "less than" so that a NaN is refused as well as a value that is too
        // large.
        if (!(coefficient < LARGEST_EMITTER)) return false;
        scaled[static_cast<size_t>(j)] = coefficient;
    }
    for (int j = 1; j <= nodes; ++j)
        if (scaled[static_cast<size_t>(j)] >= 0.0)
            AQputnodevalue(j, npEmitter, static_cast<float>(scaled[static_cast<size_t>(j)]));
    return true;
}

// The next diameter to try: where a straight line through (Dprev^2, E) and
// (D^2, O) reaches the target leak flow F; half the smaller diameter when
// the previous leak already exceeded the target. When the line cannot give a
// diameter (no change in leak, or no positive square), the diameter is
// doubled while the leak is short of the target and halved otherwise.
double next_diameter(double d_prev, double d, double e, double o, double f) {
    // With 2 and 4 as the last diameters and a previous leak of 12 against a target of 10, the
    // next trial is 1.
    if (f - e < 0.0) return std::min(d, d_prev) / 2.0;
    double squared = 0.0;
    // With diameters 2 and 4, leaks 10 and 40 and a target of 25, the square is 4 + 15 x 12 / 30 =
    // 10, so the next diameter is about 3.16. Equal leaks would divide by zero, so they leave the
    // square at 0 and fall through to the last line.
    if (o != e) squared = d_prev * d_prev + (f - e) * (d * d - d_prev * d_prev) / (o - e);
    if (std::isfinite(squared) && squared > 0.0) return std::sqrt(squared);
    return o < f ? 2.0 * std::max(d, d_prev) : std::min(d, d_prev) / 2.0;
}

// The engine starts each of its progress texts on a new line and leaves it
// open; the texts of leakbal and of whatever runs next start on their own.
void end_console_line() {
    std::fputs("\n", stdout);
    std::fflush(stdout);
}

// Progress may be left empty by the caller, and calling an empty std::function throws.
void emit(const Progress &progress, float leak_percent, float diameter) {
    if (progress) progress(leak_percent, diameter);
}

}  // namespace

std::optional<float> parse_number(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    // from_chars does not accept a leading plus sign, so one is removed here.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return std::nullopt;
    // from_chars would take "inf" and "nan": only digits, sign, point and
    // exponent are numbers here.
    for (char c : text)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == 'e' ||
              c == 'E'))
            return std::nullopt;
    float value = 0.0f;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number must use up the whole text: "1.5.2" stops at the second point and is refused, as is
    // a value outside the range of float.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// 12.34567 becomes "12.346". Five significant digits with sign and exponent fit easily in the 64
// characters.
std::string format_number(double value) {
    char text[64];
    auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 5);
    if (ec != std::errc()) return "0";
    return std::string(text, end);
}

// The texts are checked in order and the first bad one decides the message. Settings is written
// only after all three pass, so a refusal leaves it unchanged.
std::string read_settings(std::string_view consumption, std::string_view diameter,
                          std::string_view leak_percent, Settings &settings) {
    auto not_a_number = [](const char *caption, std::string_view text) {
        return std::string(caption) + " \"" + std::string(text) +
               "\" no es un número (use \".\" como separador decimal).";
    };
    std::optional<float> c = parse_number(consumption);
    if (!c) return not_a_number("Consumo medio:", consumption);
    if (*c < 0.0f) return "Consumo medio: debe ser 0 o mayor.";
    std::optional<float> d = parse_number(diameter);
    if (!d) return not_a_number("Diámetro inicial de tubos para fugas:", diameter);
    // Zero is excluded because calibrate divides the next diameter by this one to scale the
    // emitters.
    if (*d <= 0.0f) return "Diámetro inicial de tubos para fugas: debe ser mayor que 0.";
    std::optional<float> p = parse_number(leak_percent);
    if (!p) return not_a_number("Fugas:", leak_percent);
    // 100 % is excluded because the target leak is p / (1 - p) times the consumption, which has no
    // finite value there.
    if (*p < 0.0f || *p >= 100.0f) return "Fugas: debe ser 0 o mayor y menor que 100 %.";
    settings.consumption = *c;
    settings.diameter = *d;
    settings.leak_percent = *p;
    return "";
}

LengthAllocation allocate_lengths() {
    LengthAllocation a;
    int nodes = 0, links = 0;
    AQobjcount(cntNodes, &nodes);
    AQobjcount(cntLinks, &links);
    a.node_length.assign(static_cast<size_t>(std::max(nodes, 0)) + 1, 0.0f);
    for (int k = 1; k <= links; ++k) {
        int from = 0, to = 0, type = -1;
        float length = 0.0f;
        AQlinkends(k, &from, &to);
        AQlinkvalue(k, lpLength, &length);
        AQlinkkind(k, &type);
        bool from_junction = is_junction(from), to_junction = is_junction(to);
        // The range test relies on the link types that share their length having the lowest codes,
        // up to lkPump; the initial -1 also fails it.
        bool shares_length = type >= 0 && type <= lkPump;
        if (shares_length && from_junction && to_junction) length /= 2.0f;
        // Flow toward a tank or reservoir leaves the junctions, hence -1 at this end and +1 at the
        // other. A link with no junction at either end is listed with both signs, so its flow
        // cancels in a signed sum.
        if (!to_junction) a.supply_links.push_back({k, -1});
        else if (shares_length) a.node_length[static_cast<size_t>(to)] += length;
        if (!from_junction) a.supply_links.push_back({k, +1});
        else if (shares_length) a.node_length[static_cast<size_t>(from)] += length;
    }
    for (int j = 1; j <= nodes; ++j) {
        if (!is_junction(j)) continue;
        a.junctions++;
        a.total_length += a.node_length[static_cast<size_t>(j)];
        a.total_base_demand += junction_base_demand(j);
    }
    return a;
}

// Codes up to 100 are warnings and their figures are used; above that only the code is set and the
// figures stay 0. A fraction of 0.4 with a consumption of 60 gives a leak of 0.4 / 0.6 x 60 = 40,
// and a fraction of 1 leaves the leak at 0 instead of dividing by zero.
Balance leak_balance() {
    Balance b;
    float fraction = 0.0f, consumed = 0.0f;
    int code = AQcalcfuga(&fraction, &consumed);
    if (code > 100) {
        b.code = code;
        return b;
    }
    b.leak_fraction = fraction;
    b.consumed = consumed;
    // The leak share of what the junctions take: leak = f / (1 - f) x consumption.
    if (fraction < 1.0f)
        b.leak_flow = static_cast<float>(static_cast<double>(fraction) / (1.0 - fraction) * consumed);
    return b;
}

std::string report_name_for(const std::string &input) {
    size_t slash = input.find_last_of("/\\");
    size_t dot = input.find_last_of('.');
    std::string stem = input;
    // A dot counts as an extension only after the last slash: "net.d/in" becomes "net.d/in.rpt",
    // not "net.rpt".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) stem = input.substr(0, dot);
    std::string report = stem + ".rpt";
    // An input already named ".rpt" gets the extension twice, so the report does not overwrite it.
    if (report == input) report = input + ".rpt";
    return report;
}

Result calibrate(const Settings &settings, const Files &files, const Progress &progress, int max_passes) {
    Result r;
    r.diameter = settings.diameter;
    // Every early return after this point goes through here, so the engine is closed on each of
    // them. output_written stays false, which run_command_line reads as a failure.
    auto fail = [&r](Outcome outcome, std::string message) {
        AQcloseH();
        AQclose();
        r.outcome = outcome;
        r.message = std::move(message);
        return r;
    };

    int code = AQopen(files.input.c_str(), files.report.c_str(), "");
    end_console_line();
    // Any nonzero code stops the run here, while the hydraulic calls below let codes up to 100
    // pass.
    if (code != 0) {
        std::string message =
            "No se puede leer el archivo de entrada " + files.input + ": " + engine_text(code);
        if (code != 302 && code != 303) message += " (ver " + files.report + ")";
        return fail(Outcome::InputUnreadable, message);
    }
    int nodes = 0;
    AQobjcount(cntNodes, &nodes);
    const LengthAllocation a = allocate_lengths();

    const float consumption = settings.consumption;
    const double d0 = settings.diameter;
    const std::string no_consumption = "La red no tiene consumo: indique el consumo medio.";
    // Only this branch sets demands, emitters and times. With a consumption of 0 the network keeps
    // those of the file, and the passes scale the file's emitters.
    if (consumption != 0.0f) {
        if (!(a.total_length > 0.0))
            return fail(Outcome::NothingToSpread,
                        "Ningún nudo de consumo está unido a una tubería: no se puede repartir el consumo.");
        // Must come before the demands are set, since they refer to this pattern by index 1.
        code = install_day_pattern("PDIA");
        // The consumption replaces every demand category of a junction.
        const double total = a.total_length;
        for (int j = 1; j <= nodes && code == 0; ++j) {
            if (!is_junction(j)) continue;
            double share = a.node_length[static_cast<size_t>(j)] / total;
            code = set_single_demand(j, static_cast<float>(share * consumption), 1);
            // The squares of the diameters add up to junctions x d0^2, so d0 is their root mean
            // square. With 4 junctions and d0 = 2, a share of 0.25 gives 2 and a share of 0.5
            // gives about 2.83.
            double d = std::sqrt(a.junctions * d0 * d0 * share);
            AQputnodevalue(j, npEmitter, static_cast<float>(EMITTER_PER_MM2 * d * d));
        }
        if (code != 0)
            return fail(Outcome::HydraulicsFailed, "No se pueden cambiar los consumos: " + engine_text(code));
        // The hydraulic step last: the engine keeps it within the pattern
        // and report steps, which must be an hour by then.
        AQputtimevalue(tpDuration, DAY);
        AQputtimevalue(tpPatternStep, HOUR);
        AQputtimevalue(tpReportStep, HOUR);
        AQputtimevalue(tpHydStep, HOUR);
        AQputtimevalue(tpReportStart, 0);
        AQputoption(opTrials, 1000.0f);
        AQputoption(opEmitterExpon, 0.5f);
    } else if (!(a.total_base_demand > 0.0)) {
        return fail(Outcome::NothingToSpread, no_consumption);
    }

    // The solver is opened once, after the edits to demands and patterns, and serves every
    // balance; between balances only emitter coefficients change.
    code = AQopenH();
    if (code > 100)
        return fail(Outcome::HydraulicsFailed, "Error en el cálculo hidráulico: " + engine_text(code) +
                                                   " (ver " + files.report + ")");
    auto balance_failed = [&](int error) {
        return fail(Outcome::HydraulicsFailed, "Error en el cálculo hidráulico: " + engine_text(error) +
                                                   " (ver " + files.report + "). No se escribe " +
                                                   files.output + ".");
    };
    Balance b = leak_balance();
    if (b.code) return balance_failed(b.code);
    // Demands that the patterns keep at 0 all day, or inflows only.
    if (!(b.consumed > 0.0f)) return fail(Outcome::NothingToSpread, no_consumption);
    r.leak_percent = b.leak_fraction * 100.0f;
    emit(progress, r.leak_percent, r.diameter);

    const long double p = settings.leak_percent;
    // The line in next_diameter needs two points: the balance just made at d0, and a first trial 2
    // mm wider. For d0 = 2 the first pass scales the emitters by 4 / 2.
    double d_prev = d0, d = d0 + 2.0, e = b.leak_flow;
    // Stands unless the loop breaks out with another outcome.
    r.outcome = Outcome::PassLimit;
    auto unreachable = [&](const std::string &why) {
        r.outcome = Outcome::Unreachable;
        r.message = "No se puede alcanzar el porcentaje de fugas pedido: " + why + "; " + files.output +
                    " tiene el último diámetro calculado.";
    };
    // The starting balance is not compared with the target, so at least one pass is run, even with
    // a bound of 0.
    for (int pass = 1; pass <= std::max(max_passes, 1); ++pass) {
        // The emitters still hold d_prev here, so the ratio brings them to d. On a refusal they
        // keep the previous diameter, which is also the one in r.
        if (!scale_emitters(nodes, d / d_prev)) {
            unreachable("el diámetro necesario es demasiado grande");
            break;
        }
        const float previous_percent = r.leak_percent;
        b = leak_balance();
        if (b.code) return balance_failed(b.code);
        r.passes = pass;
        r.leak_percent = b.leak_fraction * 100.0f;
        r.diameter = static_cast<float>(d);
        emit(progress, r.leak_percent, r.diameter);
        if (std::fabs(r.leak_percent - static_cast<double>(p)) <= TOLERANCE) {
            r.outcome = Outcome::Reached;
            break;
        }
        // Tested after the target, so a share that has settled within the tolerance still counts
        // as reached.
        if (std::fabs(r.leak_percent - previous_percent) < STALLED) {
            unreachable("las fugas ya no cambian con el diámetro");
            break;
        }
        double o = b.leak_flow;
        // The leak that would make up p percent at this pass's consumption: 40 % with a
        // consumption of 60 gives 0.4 x 60 / 0.6 = 40.
        double f = static_cast<double>((PERCENT * p * b.consumed) / (1.0L - PERCENT * p));
        double next = next_diameter(d_prev, d, e, o, f);
        // The pass just run becomes the earlier point of the line. After the last pass d holds an
        // untried diameter, while r.diameter and the emitters agree on the last one simulated.
        d_prev = d;
        d = next;
        e = o;
    }
    if (r.outcome == Outcome::PassLimit)
        r.message = "No se alcanzó el porcentaje de fugas pedido en " + std::to_string(r.passes) +
                    " pasadas de calibración; " + files.output + " tiene el último diámetro calculado.";

    // Also reached when the target was missed, so the file then holds the last diameter simulated;
    // engine errors have returned before this.
    code = AQwriteinput(files.output.c_str());
    if (code != 0)
        return fail(Outcome::OutputFailed,
                    "No se puede escribir el archivo de salida " + files.output + ": " + engine_text(code));
    r.output_written = true;
    AQcloseH();
    AQclose();
    return r;
}

int run_command_line(const std::vector<std::string> &args, std::ostream &out, std::ostream &err) {
    const char *usage = "uso: leakbal --consumption C --diameter D --leak P [--in FILE] [--out FILE]";
    std::optional<std::string> consumption, diameter, leak, input, output;
    const std::pair<const char *, std::optional<std::string> *> options[] = {
        {"--consumption", &consumption}, {"--diameter", &diameter}, {"--leak", &leak},
        {"--in", &input}, {"--out", &output}};
    // Each option takes the next argument as its value, whatever it looks like, and a repeated
    // option keeps the last value. Help ends the run as soon as it is met.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &option = args[i];
        if (option == "--help" || option == "-h") {
            out << usage << "\n";
            return 0;
        }
        std::optional<std::string> *slot = nullptr;
        for (const auto &[name, target] : options)
            if (option == name) slot = target;
        if (!slot) {
            err << "Opción desconocida: " << option << "\n" << usage << "\n";
            return 2;
        }
        if (i + 1 >= args.size()) {
            err << "Falta el valor de " << option << "\n" << usage << "\n";
            return 2;
        }
        *slot = args[++i];
    }
    if (!consumption || !diameter || !leak) {
        err << usage << "\n";
        return 2;
    }
    Files files;
    if (input) {
        files.input = *input;
        files.report = report_name_for(*input);
    }
    if (output) files.output = *output;
    Settings settings;
    std::string problem = read_settings(*consumption, *diameter, *leak, settings);
    if (!problem.empty()) {
        err << problem << "\n";
        return 2;
    }

    Result r = calibrate(settings, files);
    // Without an output file there are no figures to print, and the status is 1. A written file
    // with a missed target still prints its figures, then the reason, and returns 3.
    if (!r.output_written) {
        err << r.message << "\n";
        return 1;
    }
    out << "Fugas calculadas: " << format_number(r.leak_percent) << " %\n";
    out << "Diámetro medio calculado: " << format_number(r.diameter) << " mm\n";
    out << "Pasadas de calibración: " << r.passes << "\n";
    if (r.outcome != Outcome::Reached) {
        err << r.message << "\n";
        return 3;
    }
    return 0;
}

}  // namespace leakbal
