// A DXF reader for the tests, written from the file format alone: it splits
// the text into (code, value) groups and checks what every consumer of the
// file relies on. Shared by the DXF tests and the DXF fuzz target.
#ifndef DXF_TEST_PARSER_H
#define DXF_TEST_PARSER_H

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

// A real read with "." whatever the locale; NaN when it is none.
inline double DxfNumber(const std::string& text)
{
    const char* first = text.data();
    const char* last = first + text.size();
    while (first < last && *first == ' ') ++first;
    double value = std::nan("");
    const auto r = std::from_chars(first, last, value);
    if (r.ec != std::errc() || r.ptr != last) return std::nan("");
    return value;
}

struct TDxfGroup {
    int Code = 0;
    std::string Value;
};

// An entity: its type (the value of its group 0) and the groups after it.
struct TDxfEntity {
    std::string Type;
    std::vector<TDxfGroup> Groups;

    // Values of every group with the code, as reals.
    std::vector<double> Reals(int code) const
    {
        std::vector<double> out;
        for (const TDxfGroup& g : Groups)
            if (g.Code == code) out.push_back(DxfNumber(g.Value));
        return out;
    }
    std::string Text(int code) const
    {
        for (const TDxfGroup& g : Groups)
            if (g.Code == code) return g.Value;
        return {};
    }
    bool Has(int code) const
    {
        for (const TDxfGroup& g : Groups)
            if (g.Code == code) return true;
        return false;
    }
};

struct TDxfFile {
    std::vector<TDxfGroup> Groups;
    std::vector<std::string> Layers;     // names in the LAYER table
    std::vector<TDxfEntity> Entities;    // of the ENTITIES section; a POLYLINE's
                                         // vertices are folded into it
    std::string Error;                   // empty when the file is sound

    std::vector<const TDxfEntity*> OnLayer(const std::string& layer, const std::string& type = {}) const
    {
        std::vector<const TDxfEntity*> out;
        for (const TDxfEntity& e : Entities)
            if (e.Text(8) == layer && (type.empty() || e.Type == type)) out.push_back(&e);
        return out;
    }
};

// Whether the text is the file's 23-character real: a blank or "-", a digit,
// ".", 14 digits, "E", a sign and four digits.
inline bool IsDxfReal(const std::string& v)
{
    if (v.size() != 23) return false;
    if (v[0] != ' ' && v[0] != '-') return false;
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (!digit(v[1]) || v[2] != '.') return false;
    for (int i = 3; i < 17; ++i)
        if (!digit(v[i])) return false;
    if (v[17] != 'E' || (v[18] != '+' && v[18] != '-')) return false;
    for (int i = 19; i < 23; ++i)
        if (!digit(v[i])) return false;
    return std::isfinite(DxfNumber(v));
}

inline TDxfFile ParseDxf(const std::string& text)
{
    TDxfFile f;
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            f.Error = "last line without CR LF";
            return f;
        }
        const std::string line = text.substr(start, end - start);
        if (line.find('\r') != std::string::npos || line.find('\n') != std::string::npos) {
            f.Error = "line break inside a line: " + line;
            return f;
        }
        lines.push_back(line);
        start = end + 2;
    }
    if (lines.size() % 2 != 0) {
        f.Error = "odd number of lines";
        return f;
    }
    for (std::size_t i = 0; i < lines.size(); i += 2) {
        const std::string& c = lines[i];
        if (c.empty() || c.find_first_not_of("0123456789") != std::string::npos) {
            f.Error = "group code is not an integer: '" + c + "' at line " + std::to_string(i + 1);
            return f;
        }
        f.Groups.push_back({std::atoi(c.c_str()), lines[i + 1]});
    }
    // Values by code: coordinates and sizes are reals, Z is "0.0".
    for (const TDxfGroup& g : f.Groups) {
        const bool z = g.Code >= 30 && g.Code <= 33;
        const bool real = (g.Code >= 10 && g.Code <= 23) || g.Code == 41 || g.Code == 42 || g.Code == 50;
        if (z && g.Value != "0.0") f.Error = "Z is not 0.0: " + g.Value;
        if (real && !IsDxfReal(g.Value)) f.Error = "not a real: '" + g.Value + "'";
        if (g.Code == 40 && g.Value != "0.0" && !IsDxfReal(g.Value)) f.Error = "not a size: " + g.Value;
        if ((g.Code == 62 || g.Code == 70 || g.Code == 66) &&
            (g.Value.empty() || g.Value.find_first_not_of("0123456789") != std::string::npos))
            f.Error = "not an integer: " + g.Value;
        if (!f.Error.empty()) return f;
    }
    // Sections balanced, each named, the file ended by EOF.
    bool inSection = false;
    std::string section;
    std::string table;
    bool openPolyline = false;  // a POLYLINE waits for its SEQEND
    const auto& G = f.Groups;
    for (std::size_t i = 0; i < G.size(); ++i) {
        const TDxfGroup& g = G[i];
        if (g.Code != 0) continue;
        if (g.Value == "SECTION") {
            if (inSection) { f.Error = "section inside a section"; return f; }
            if (i + 1 >= G.size() || G[i + 1].Code != 2) { f.Error = "section without a name"; return f; }
            inSection = true;
            section = G[i + 1].Value;
        } else if (g.Value == "ENDSEC") {
            if (!inSection) { f.Error = "ENDSEC outside a section"; return f; }
            if (openPolyline) { f.Error = "polyline without SEQEND"; return f; }
            inSection = false;
        } else if (g.Value == "EOF") {
            if (inSection || i + 1 != G.size()) { f.Error = "EOF not at the end"; return f; }
        } else if (g.Value == "TABLE" && section == "TABLES") {
            if (i + 1 < G.size()) table = G[i + 1].Value;
        } else if (g.Value == "LAYER" && section == "TABLES" && table == "LAYER") {
            if (i + 1 < G.size() && G[i + 1].Code == 2) f.Layers.push_back(G[i + 1].Value);
        } else if (section == "ENTITIES") {
            if (g.Value == "VERTEX" || g.Value == "SEQEND") {
                if (!openPolyline || f.Entities.empty() || f.Entities.back().Type != "POLYLINE") {
                    f.Error = "vertex outside a polyline";
                    return f;
                }
                if (g.Value == "SEQEND") openPolyline = false;
                if (g.Value == "VERTEX") f.Entities.back().Groups.push_back({0, "VERTEX"});
                for (std::size_t j = i + 1; j < G.size() && G[j].Code != 0; ++j)
                    if (g.Value == "VERTEX" && G[j].Code != 8) f.Entities.back().Groups.push_back(G[j]);
            } else {
                if (openPolyline) { f.Error = "polyline without SEQEND"; return f; }
                openPolyline = g.Value == "POLYLINE";
                TDxfEntity e;
                e.Type = g.Value;
                for (std::size_t j = i + 1; j < G.size() && G[j].Code != 0; ++j) e.Groups.push_back(G[j]);
                f.Entities.push_back(std::move(e));
            }
        }
    }
    if (G.empty() || G.back().Code != 0 || G.back().Value != "EOF") {
        f.Error = "no EOF";
        return f;
    }
    const std::vector<std::string> expected = {"Links", "Junctions", "Tanks", "Arrows", "Labels"};
    if (f.Layers != expected) {
        f.Error = "layers differ";
        return f;
    }
    const std::set<std::string> layers(expected.begin(), expected.end());
    for (const TDxfEntity& e : f.Entities) {
        if (!layers.count(e.Text(8))) {
            f.Error = "entity on an unknown layer: " + e.Type;
            return f;
        }
        if (e.Type == "POLYLINE") {
            // A polyline ends with SEQEND: its last vertex is followed by it
            // in the groups (checked above), and it has at least two points.
            if (e.Reals(10).size() < 2) {
                f.Error = "polyline with fewer than two vertices";
                return f;
            }
        }
    }
    return f;
}

#endif
