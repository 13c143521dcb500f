// The reading pass over long runs of [JUNCTIONS] and [PIPES] lines: the
// lines are tokenized, their numbers converted, their IDs hashed and (for
// pipes) their end nodes looked up on helper threads, range by range; the
// reader's own thread then adds the objects in the order of the file. A
// line that is anything but plain goes to the line reader as it stands, so
// errors and their messages come out as for any other line.
#pragma once

namespace aq {

struct Project;
struct InputReader;

// Reads the lines of [begin, end), all in the current section (junctions or
// pipes); `final` tells that the range ends where the file does. False when
// reading stops inside the range.
bool read_junction_lines(Project &p, InputReader &r, const char *begin, const char *end, bool final);
bool read_pipe_lines(Project &p, InputReader &r, const char *begin, const char *end, bool final);

}  // namespace aq
