// Umapcommands: the main window's map commands that run the map's export
// and option windows: "&File" > "&Export" > "&Map...", "&View" >
// "&Dimensions...", "&View" > "&Options...", the tool bar's "Options" over
// the map, the map menu's "Options" and "Over&view Map". The overview map is
// created here, once, as a tool window of the main window.
#ifndef UMAPCOMMANDS_H
#define UMAPCOMMANDS_H

class TMainForm;

// Binds the commands to the main window's map; called once when the map
// exists.
void ConnectMapCommands(TMainForm& form);

#endif
