// Ubrowserprint: printing the browser's current item.
//
// A pattern prints as its title, comment and a table of periods and
// multipliers; a curve as its title, comment, a table of X and Y values, its
// equation and its chart (below the table, or on a new page when it does not
// fit); the controls as their lines in a fixed-pitch font; any other object
// as the Property Editor's table of properties and values. Everything goes
// through the print engine, to the printer or the preview.
#ifndef UBROWSERPRINT_H
#define UBROWSERPRINT_H

class TPrintControl;

// Prints the current item of the category (CurrentIndex); nothing when the
// category has none. The category is the browser's.
void PrintCurrentItem(TPrintControl& printer, int category, int destination);

#endif
