// The input file's text in memory: large blocks that end where a line
// begins, the lines of a block exactly as a line-by-line reader finds them
// (at most LINE_MAX_CHARS characters each, the rest of a longer line read
// as the next line), and ranges of whole lines that can be handled apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace aq {

constexpr size_t LINE_MAX_CHARS = 254;  // characters read per line

// Reads a file in blocks of whole lines. A file of up to `whole_limit`
// bytes is one block, read once and kept for a second pass; a larger one is
// read in blocks of about `block_size` bytes, and again for a second pass.
class TextBlocks {
public:
    explicit TextBlocks(FILE *file, size_t block_size = DEFAULT_BLOCK, size_t whole_limit = DEFAULT_WHOLE);

    // A reader of the file's bytes at an offset, tried before the file's own
    // stream for each block: f(buffer, offset, size) returns how many bytes
    // it read from the offset on (fewer, or none, when it fails or meets
    // the end of the file). The buffer's pages are then its to fault in.
    template <class F>
    void on_read(F f) {
        reader_ = f;
    }

    // The next block; false after the last one or when the file cannot be
    // read.
    bool next();
    // The current block's text, and whether it reaches the end of the file.
    std::string_view text() const { return std::string_view(data_.get(), length_); }
    bool final() const { return final_; }
    // Before the first block again.
    void rewind();

    static constexpr size_t DEFAULT_BLOCK = size_t{16} << 20;
    static constexpr size_t DEFAULT_WHOLE = size_t{256} << 20;

private:
    FILE *file_;
    size_t block_size_;
    std::function<size_t(char *, uint64_t, size_t)> reader_;
    uint64_t offset_ = 0;   // the file offset of the block's first byte
    bool from_start_ = false;
    size_t capacity_ = 0;
    std::unique_ptr<char[]> data_;
    size_t length_ = 0;     // the current block
    size_t filled_ = 0;     // bytes in the buffer: the block and what follows it
    bool final_ = false;
    bool at_eof_ = false;
    bool started_ = false;  // a block has been read since the last rewind
    bool whole_ = false;    // the whole file is the first block, kept
};

// The lines of a range of a block, one at a time. `final` tells that the
// range ends where the file does (only there may a line end without a line
// feed).
class LineCursor {
public:
    LineCursor(const char *begin, const char *end, bool final);

    // False at the end of the range. `ended` is false for a line cut after
    // LINE_MAX_CHARS characters. A line's text ends at an embedded NUL byte and
    // loses one carriage return at its end.
    bool next(std::string_view &line, bool &ended);
    const char *position() const { return pos_; }

private:
    void find_nul();

    const char *pos_, *end_;
    const char *nul_;  // the first NUL byte at or after pos_, or end_
    bool final_;
};

// Splits [begin, end) into ranges of about `size` bytes that each begin
// where a line begins (after a line feed); returns the boundaries, begin
// first and end last.
std::vector<const char *> split_lines(const char *begin, const char *end, size_t size);

}  // namespace aq
