// Uscript: the scripted walk through the program, `Aquora2w --script STEPS
// [--settings INI] FILE`.
//
// A script is a text file, one step a line; blank lines and lines starting
// with "#" are skipped. "${NAME}" in a step is the environment variable
// NAME, or SCRIPT_DIR (the script's folder) or FILE_DIR (the opened file's
// folder). The program opens FILE as usual and a timer runs the steps one
// after the other, so that the steps after a command that shows a modal
// dialog act on that dialog. A step that cannot be done yet (a control not
// shown, a command not enabled, a caption not reached) is tried again
// until 30 seconds have passed (AQ_SCRIPT_STEP_TIMEOUT_MS sets another
// limit); then the script fails, naming its line, and the program exits
// with 1. A message box that no "answer" step expects fails the script
// too. After the last step the main window is closed as a user would (the
// settings file is written).
//
// Steps (NAME is a widget's object name, a button's or group's caption, or
// a label's caption standing for the control it labels, or else for the
// control after it; "&" and a trailing ":" of captions are ignored; quotes
// group words; "click" takes a button before a group of the same caption):
//   menu File > Open...              choose a menu command by its captions
//   tool CAPTION                     press a tool-bar button (caption or tip)
//   answer TEXT BUTTON               answer the next message box, whose text
//                                    must contain TEXT, with Yes/No/OK/Cancel
//   file PATH                        answer the next file or folder chooser
//   set NAME VALUE                   a line edit, spin box, combo box (by
//                                    item text), check box or radio button
//                                    ("1"/"0")
//   prop CAPTION VALUE               a row of the Property Editor
//   click NAME                       a button, or a tab by its caption
//   key SEQUENCE                     a key to the focus widget ("Enter",
//                                    "Esc", "Ctrl+S", "Delete")
//   type TEXT                        characters to the focus widget
//   mouse NAME X Y [left|right|double]  a click at a pixel of a widget
//                                    (a list's or grid's pixel counts from
//                                    its frame, headers included);
//                                    "@ID" in place of X Y is a node's pixel
//                                    on the map; NAME "map" is the map
//   expect-caption TEXT              the active window's caption
//   expect-text NAME TEXT            a control's text (a list's lines, a
//                                    table's led by their row labels, a
//                                    group's controls) contains TEXT
//   expect-prop CAPTION VALUE        a row of the Property Editor shows VALUE
//   expect-file PATH [TEXT]          the file exists (and contains TEXT)
//   expect-checked NAME 1|0          a check box or radio button
//   expect-enabled Report > Full... 1|0   a menu command is enabled (or not)
//   expect-pixel NAME X|@ID [Y] [!]#RRGGBB [TOLERANCE]   ("!": any other)
//   screenshot OUT.png [NAME]        a picture of a widget or the active
//                                    window
//   wait MS
//   close                            close the main window now
#ifndef USCRIPT_H
#define USCRIPT_H

#include <QString>
#include <QStringList>

struct TCommandLine;

struct TScriptStep {
    int Line = 0;        // 1-based line of the script file
    QString Verb;
    QStringList Args;
};

// The steps of a script's text; a line that is no step gives `error` with
// its line number and no steps.
bool ParseScript(const QString& text, std::vector<TScriptStep>& steps, QString& error);

// Runs the script of the command line (the application exists); the exit
// code: 0 when every step passed.
int RunScript(const TCommandLine& line);

#endif
