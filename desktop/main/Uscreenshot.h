// Uscreenshot: the scripted screenshot run of Aquora2w ("--screenshot").
//
// Opens the file in a main window on the offscreen platform, with every
// message box answered by its default (texts to the standard error stream)
// and the settings file read only when one was named, never written; then
// grabs the chosen window into a PNG file. With --full-report it writes the
// run's full report first (and stops there when no picture is asked for).
#ifndef USCREENSHOT_H
#define USCREENSHOT_H

#include "Ucmdline.h"

// Returns the program's exit code: 0 when the picture (and the report) was
// written.
int RunScreenshot(const TCommandLine& line);

#endif
