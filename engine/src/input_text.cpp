#include "input_text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "hydraulics_file.h"

namespace aq {

TextBlocks::TextBlocks(FILE *file, size_t block_size, size_t whole_limit)
    : file_(file), block_size_(std::max(block_size, size_t{1} << 16)) {
    // A file known to fit in one block gets a buffer of its own size.
    capacity_ = block_size_;
    // 64-bit offsets: the file may be larger than 2 GB.
    const int64_t start = file_tell(file_);
    from_start_ = start == 0;
    if (start == 0 && fseeko(file_, 0, SEEK_END) == 0) {
        const int64_t end = file_tell(file_);
        if (end >= start && static_cast<uint64_t>(end - start) < std::max(whole_limit, block_size_)) {
            const size_t file_size = static_cast<size_t>(end - start);
            capacity_ = std::max(file_size + 1, size_t{1} << 16);
        }
    }
    file_seek(file_, start < 0 ? 0 : start);
}

bool TextBlocks::next() {
    if (whole_) {
        if (started_) return false;
        started_ = true;
        return length_ > 0;
    }
    if (started_) {
        if (final_) return false;
        // What follows the block moves to the front.
        std::memmove(data_.get(), data_.get() + length_, filled_ - length_);
        filled_ -= length_;
        offset_ += length_;
    }
    const bool first = !started_;
    started_ = true;
    length_ = 0;
    if (!data_) data_.reset(new char[capacity_]);
    if (reader_ && from_start_ && filled_ < capacity_ && !at_eof_) {
        // The stream then goes on after what the reader got: it reads the
        // rest, if any, and finds where the file ends.
        const size_t want = capacity_ - filled_;
        const size_t got = std::min(reader_(data_.get() + filled_, offset_ + filled_, want), want);
        if (got > 0 && file_seek(file_, static_cast<int64_t>(offset_ + filled_ + got))) filled_ += got;
    }
    while (filled_ < capacity_ && !at_eof_) {
        const size_t got = std::fread(data_.get() + filled_, 1, capacity_ - filled_, file_);
        filled_ += got;
        if (got == 0) at_eof_ = true;
    }
    if (at_eof_) {
        length_ = filled_;
        final_ = true;
        whole_ = first;
        return length_ > 0;
    }
    // The block ends after its last line feed. When that leaves a long
    // tail without one, it ends instead after the last whole piece of
    // LINE_MAX_CHARS characters that the tail's line is cut into.
    const std::string_view text(data_.get(), filled_);
    const size_t feed = text.rfind('\n');
    const size_t start = feed == std::string_view::npos ? 0 : feed + 1;
    if (feed != std::string_view::npos && filled_ - start <= capacity_ / 2) {
        length_ = start;
    } else {
        const size_t span = filled_ - start;  // more than capacity_ / 2
        length_ = start + (span - (LINE_MAX_CHARS + 2)) / LINE_MAX_CHARS * LINE_MAX_CHARS;
    }
    return length_ > 0;
}

void TextBlocks::rewind() {
    started_ = false;
    if (whole_) return;
    std::clearerr(file_);
    file_seek(file_, 0);
    length_ = filled_ = 0;
    offset_ = 0;
    final_ = at_eof_ = false;
}

LineCursor::LineCursor(const char *begin, const char *end, bool final) : pos_(begin), end_(end), final_(final) {
    find_nul();
}

void LineCursor::find_nul() {
    const void *nul = std::memchr(pos_, '\0', static_cast<size_t>(end_ - pos_));
    nul_ = nul ? static_cast<const char *>(nul) : end_;
}

bool LineCursor::next(std::string_view &line, bool &ended) {
    const size_t avail = static_cast<size_t>(end_ - pos_);
    if (avail == 0) return false;
    const char *at = pos_;
    size_t n = 0;
    const size_t scan = std::min(avail, LINE_MAX_CHARS + 1);
    if (const void *feed = std::memchr(at, '\n', scan)) {
        n = static_cast<size_t>(static_cast<const char *>(feed) - at);
        pos_ += n + 1;
        ended = true;
    } else if (avail <= LINE_MAX_CHARS) {
        // The last line of the file, without a line end; inside the file,
        // the last piece of a cut line.
        n = avail;
        pos_ = end_;
        ended = final_;
    } else if (at[LINE_MAX_CHARS] == '\r' && (avail == LINE_MAX_CHARS + 1 || at[LINE_MAX_CHARS + 1] == '\n')) {
        // Exactly LINE_MAX_CHARS characters before a "\r\n" (or a "\r" at the
        // end of the file): not too long.
        n = LINE_MAX_CHARS;
        pos_ += std::min(avail, LINE_MAX_CHARS + 2);
        ended = true;
    } else {
        n = LINE_MAX_CHARS;
        pos_ += LINE_MAX_CHARS;
        ended = false;
    }
    if (ended && n > 0 && at[n - 1] == '\r') --n;
    if (nul_ < at + n) n = static_cast<size_t>(nul_ - at);
    line = std::string_view(at, n);
    if (nul_ < pos_) find_nul();
    return true;
}

std::vector<const char *> split_lines(const char *begin, const char *end, size_t size) {
    std::vector<const char *> bounds{begin};
    const char *at = begin;
    while (static_cast<size_t>(end - at) > size) {
        const void *feed = std::memchr(at + size, '\n', static_cast<size_t>(end - at) - size);
        if (!feed) break;
        at = static_cast<const char *>(feed) + 1;
        if (at == end) break;
        bounds.push_back(at);
    }
    bounds.push_back(end);
    return bounds;
}

}  // namespace aq
