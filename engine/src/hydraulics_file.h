// The hydraulics file: the saved state of every hydraulic time step, written
// by the hydraulic pass and read back, step by step, by the quality pass.
//
// Layout (all fields 4-byte little-endian): a 32-byte header (magic number,
// version, node, link, tank, pump and valve counts, duration), then one record
// per step: time, node demands, node heads, link flows (0 for a closed link),
// link status codes, link settings, and the length of the step that follows.
// The byte 26 follows the last record, whose step length is 0.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

namespace aq {

struct Project;

// Magic number and version shared by the hydraulics file and the results file.
constexpr int32_t FILE_MAGIC = 516114521;
constexpr int32_t FILE_VERSION = 200;
constexpr unsigned char HYD_FILE_END = 26;
constexpr int HYD_HEADER_BYTES = 32;

// Little-endian encoding of the 4-byte fields of both binary files,
// independent of the host's byte order.
void put_int(std::vector<unsigned char> &out, int32_t value);
void put_float(std::vector<unsigned char> &out, float value);
int32_t get_int(const unsigned char *in);
float get_float(const unsigned char *in);
// Writes the whole buffer; false on a short write.
bool write_bytes(FILE *f, const std::vector<unsigned char> &bytes);

// Writes `count` 4-byte values as one little-endian block: on a
// little-endian host the values go to the file as they lie in memory,
// elsewhere through a byte-swapped copy in pieces. False on a short write.
bool write_le32(FILE *f, const float *values, size_t count);
bool write_le32(FILE *f, const int32_t *values, size_t count);
// Reads `count` little-endian 4-byte values straight into `values`; false on
// a short read.
bool read_le32(FILE *f, float *values, size_t count);

// Writes `count` floats made one by one by `value(i)`, i = 0 .. count - 1,
// through a fixed-size piece buffer, so a whole array is never copied at
// once. False on a short write.
template <class Value>
bool write_floats_made(FILE *f, size_t count, Value value) {
    constexpr size_t PIECE = 4096;
    float piece[PIECE];
    for (size_t start = 0; start < count; start += PIECE) {
        const size_t n = count - start < PIECE ? count - start : PIECE;
        for (size_t i = 0; i < n; ++i) piece[i] = value(start + i);
        if (!write_le32(f, piece, n)) return false;
    }
    return true;
}
// The same for `count` 4-byte integers made by `value(i)`.
template <class Value>
bool write_ints_made(FILE *f, size_t count, Value value) {
    constexpr size_t PIECE = 4096;
    int32_t piece[PIECE];
    for (size_t start = 0; start < count; start += PIECE) {
        const size_t n = count - start < PIECE ? count - start : PIECE;
        for (size_t i = 0; i < n; ++i) piece[i] = value(start + i);
        if (!write_le32(f, piece, n)) return false;
    }
    return true;
}
// Reads exactly n bytes into the buffer; false on a short read.
bool read_bytes(FILE *f, std::vector<unsigned char> &bytes, size_t n);

// 64-bit file positions (the files of large networks pass 2 GB).
int64_t file_tell(FILE *f);
bool file_seek(FILE *f, int64_t offset);

struct HydFile {
    int64_t first_record = 0;           // offset of the first step record
    std::vector<unsigned char> buffer;  // encoding scratch of the header and step lengths
    std::vector<float> piece;           // a piece of a step record being read
};

// Opens the hydraulics file by the project's hydraulics file mode: use mode
// opens the named file and checks its header against the network; save mode
// creates the named file and scratch mode a fresh temporary file, and both
// write the header. Returns 0, 305 (cannot open), 306 (header does not match)
// or 308 (header not written).
int hydfile_open(Project &p);

// Positions the open file at its first step record. Returns 0 or 307.
int hydfile_rewind(Project &p);

// Writes the step record of the current hydraulic state: 0 or 308.
int hydfile_write_step(Project &p, int32_t time);
// Writes the length of the step that follows (and the end byte after a
// length of 0): 0 or 308.
int hydfile_write_steplen(Project &p, int32_t step);

// Read the next record into the hydraulic state, or the step length; false
// when the file ends early or holds a value no step can have.
bool hydfile_read_step(Project &p, int32_t &time);
bool hydfile_read_steplen(Project &p, int32_t &step);

// The pump energy of the steps in the file, for hydraulics that come from a
// file in use mode: the records are replayed through the energy accumulation
// of the hydraulic pass, so the pump accumulators and the peak power hold
// what the run that saved the file had. Only the pump figures of each record
// are read, into the pumps' flows and statuses and the heads at their ends;
// the file is left at its first record. Returns 0, or 307 when the file ends
// early or holds a damaged record, and the accumulators are then 0 (101 when
// memory runs out).
int hydfile_pump_energy(Project &p);

}  // namespace aq
