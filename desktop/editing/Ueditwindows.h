// Ueditwindows: the data editors as pictures of the scripted screenshot
// run ("--window pattern" and so on).
//
// Each editor is built for one object, filled as its Edit function would
// fill it, and handed back unshown; nothing of it reaches the model.
#ifndef UEDITWINDOWS_H
#define UEDITWINDOWS_H

#include <QDialog>
#include <QStringList>

#include <memory>

// "pattern", "curve", "controls", "rules", "demands", "source".
extern const QStringList EditorWindowNames;

// The editor of that name for the object of the category and index (the
// screenshot's --select) when it is of the editor's kind, else for the
// first object of its kind (a junction for the demands and source
// editors). Null, with the reason, when the project has none.
std::unique_ptr<QDialog> EditorWindow(const QString& name, int category, int index,
                                      QString& error);

#endif
