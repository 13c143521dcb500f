/*
 * aquora2.h - the toolkit interface of the AQUORA simulation engine.
 *
 * One project is open at a time. Every function returns an int code:
 *   0 success, 1..6 warnings, 101..120 system errors,
 *   200..251 input errors, 301..309 file errors.
 * Values cross this interface in the project's units (those chosen by the
 * input file's flow units and pressure units); times are whole seconds.
 * The engine must be called by one caller at a time.
 */
#ifndef AQUORA2_H
#define AQUORA2_H

#if defined(_WIN32)
#define AQAPI __declspec(dllexport)
#else
#define AQAPI __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Count kinds of AQobjcount */
enum {
    cntNodes = 0,    /* all nodes */
    cntTanks = 1,    /* tanks and reservoirs */
    cntLinks = 2,
    cntPatterns = 3,
    cntCurves = 4,
    cntControls = 5
};

/* Node parameters of AQnodevalue / AQputnodevalue */
enum {
    npElevation = 0,
    npBaseDemand = 1,
    npPattern = 2,
    npEmitter = 3,
    npInitQual = 4,
    npSourceQual = 5,
    npSourcePat = 6,
    npSourceType = 7,
    npTankLevel = 8,
    npDemand = 9,
    npHead = 10,
    npPressure = 11,
    npQuality = 12,
    npSourceMass = 13,
    npDemandDeficit = 14  /* full demand minus delivered demand (read only) */
};

/* Link parameters of AQlinkvalue / AQputlinkvalue */
enum {
    lpDiameter = 0,
    lpLength = 1,
    lpRoughness = 2,
    lpMinorLoss = 3,
    lpInitStatus = 4,
    lpInitSetting = 5,
    lpBulkCoeff = 6,
    lpWallCoeff = 7,
    lpFlow = 8,
    lpVelocity = 9,
    lpHeadloss = 10,
    lpStatus = 11,
    lpSetting = 12,
    lpEnergy = 13
};

/* Time parameters of AQtimevalue / AQputtimevalue (seconds) */
enum {
    tpDuration = 0,
    tpHydStep = 1,
    tpQualStep = 2,
    tpPatternStep = 3,
    tpPatternStart = 4,
    tpReportStep = 5,
    tpReportStart = 6,
    tpRuleStep = 7,
    tpStatistic = 8,
    tpPeriods = 9
};

/* Options of AQoptionvalue / AQputoption */
enum {
    opTrials = 0,
    opAccuracy = 1,
    opTolerance = 2,
    opEmitterExpon = 3,
    opDemandMult = 4,
    opDemandModel = 5,    /* dmDDA or dmPDA */
    opMinPressure = 6,    /* pressure units: nothing delivered at or below */
    opReqPressure = 7,    /* pressure units: the full demand at or above */
    opPressureExpon = 8   /* exponent of the pressure-outflow law */
};

/* Demand models of opDemandModel: demand-driven (every junction takes its
 * full demand) and pressure-driven (a junction delivers
 * D ((p - pmin) / (preq - pmin))^e of its demand D between the minimum and
 * the required pressure, nothing below, D above). The required pressure is
 * kept at least 0.1 above the minimum pressure. */
enum { dmDDA = 0, dmPDA = 1 };

/* Node kinds returned by AQnodekind */
enum { nkJunction = 0, nkReservoir = 1, nkTank = 2 };

/* Link kinds returned by AQlinkkind */
enum {
    lkCV = 0, lkPipe = 1, lkPump = 2, lkPRV = 3, lkPSV = 4,
    lkPBV = 5, lkFCV = 6, lkTCV = 7, lkGPV = 8
};

/* Quality analysis kinds of AQqualkind / AQputqualkind */
enum { qkNone = 0, qkChem = 1, qkAge = 2, qkTrace = 3 };

/* Control kinds of AQcontrolinfo / AQputcontrol */
enum { ckLowLevel = 0, ckHiLevel = 1, ckTimer = 2, ckTimeOfDay = 3 };

/* Source kinds */
enum { skConcen = 0, skMass = 1, skSetpoint = 2, skFlowPaced = 3 };

/* Flow units codes of AQflowunitcode */
enum {
    fuCFS = 0, fuGPM = 1, fuMGD = 2, fuIMGD = 3, fuAFD = 4,
    fuLPS = 5, fuLPM = 6, fuMLD = 7, fuCMH = 8, fuCMD = 9
};

/* Progress callback of AQrunall (accepted, never called) */
typedef void (*AQprogress)(char *message);

/* ---- Run life cycle ---------------------------------------------------- */

AQAPI int AQopen(const char *input_file, const char *report_file, const char *results_file);
AQAPI int AQclose(void);

AQAPI int AQopenH(void);
AQAPI int AQinitH(int flag);
AQAPI int AQrunH(int *time);
AQAPI int AQnextH(int *step);
AQAPI int AQcloseH(void);

AQAPI int AQopenQ(void);
AQAPI int AQinitQ(int flag);
AQAPI int AQrunQ(int *time);
AQAPI int AQnextQ(int *step);
AQAPI int AQqualstep(int *time_left);
AQAPI int AQcloseQ(void);

AQAPI int AQrunall(const char *input_file, const char *report_file, const char *results_file,
                   AQprogress progress);
AQAPI int AQfullhyd(void);
AQAPI int AQfullqual(void);
AQAPI int AQstoreresults(void);
AQAPI int AQcopyhydfile(const char *file_name);
AQAPI int AQloadhydfile(const char *file_name);

/* Runs the whole extended-period hydraulics with its steps saved, in place of
 * AQinitH(1) and the AQrunH/AQnextH loop (call it after AQopenH; afterwards
 * the hydraulics are saved for AQopenQ), and returns the leak fraction and
 * the consumption over the simulated period:
 *   leak        = time-mean of the summed emitter outflow of the junctions,
 *   consumption = time-mean of the summed junction demand,
 * both in the project's flow units, each solution weighted by the step that
 * follows it; a run without elapsed time (duration 0) uses its single
 * solution. Negative emitter flows and net negative junction demands
 * (inflows) are not counted.
 *   leak fraction = leak / (leak + consumption), 0 when both are 0 (so 0
 * for a network without emitters).
 * Returns 102 with no project open, 103 with the hydraulics not open, an
 * error above 100 from the run (both results then 0), otherwise the run's
 * last warning (0 .. 6). */
AQAPI int AQcalcfuga(float *leak_fraction, float *consumption);

/* ---- Queries and updates ----------------------------------------------- */

AQAPI int AQversion(int *version);
AQAPI int AQobjcount(int kind, int *count);
AQAPI int AQflowunitcode(int *code);
AQAPI int AQqualkind(int *kind, int *trace_node);
AQAPI int AQoptionvalue(int code, float *value);
AQAPI int AQputoption(int code, float value);
AQAPI int AQtimevalue(int code, int *value);
AQAPI int AQputtimevalue(int code, int value);
AQAPI int AQcontrolinfo(int index, int *kind, int *link, float *setting, int *node, float *level);
AQAPI int AQputcontrol(int index, int kind, int link, float setting, int node, float level);

AQAPI int AQnodepos(const char *id, int *index);
AQAPI int AQnodename(int index, char *id);
AQAPI int AQnodekind(int index, int *kind);
AQAPI int AQnodevalue(int index, int code, float *value);
AQAPI int AQputnodevalue(int index, int code, float value);

AQAPI int AQlinkpos(const char *id, int *index);
AQAPI int AQlinkname(int index, char *id);
AQAPI int AQlinkkind(int index, int *kind);
AQAPI int AQlinkends(int index, int *start_node, int *end_node);
AQAPI int AQlinkvalue(int index, int code, float *value);
AQAPI int AQputlinkvalue(int index, int code, float value);

AQAPI int AQpatternpos(const char *id, int *index);
AQAPI int AQpatternname(int index, char *id);
AQAPI int AQpatternsize(int index, int *size);
AQAPI int AQpatternfactor(int index, int period, float *value);
AQAPI int AQputpattern(int index, const float *factors, int count);
AQAPI int AQputpatternfactor(int index, int period, float value);

AQAPI int AQputqualkind(int kind, const char *chem_name, const char *chem_units,
                        const char *trace_node);
AQAPI int AQstatuslevel(int level);
AQAPI int AQreportoption(const char *line);
AQAPI int AQclearreportopts(void);
AQAPI int AQreportline(const char *line);
AQAPI int AQwritereport(void);
AQAPI int AQerrortext(int code, char *text, int max_length);
AQAPI int AQwriteinput(const char *file_name);

AQAPI int AQaddreservoir(const char *id, float elevation, int *index);
AQAPI int AQaddpipe(const char *id, int start_node, int end_node, float minor_loss,
                    float diameter, float roughness);
AQAPI int AQsetdaypattern(const char *id);

#ifdef __cplusplus
}
#endif

#endif /* AQUORA2_H */
