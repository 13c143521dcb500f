// Helpers of the editor tests: a small project built in code, scripted
// answers, and the fixture files.
#ifndef EDITING_TEST_SUPPORT_H
#define EDITING_TEST_SUPPORT_H

#include "Udialogs.h"
#include "Ueditors.h"
#include "Uglobals.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

// A missing fixture ends the whole run with qFatal, so it cannot pass for an empty file in a
// comparison.
inline QByteArray FixtureBytes(const QString& name)
{
    QFile file(QString(AQ_EDITING_FIXTURES) + "/" + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

// Only joins the path and does not check that the file exists.
inline QString FixturePath(const QString& name)
{
    return QString(AQ_EDITING_FIXTURES) + "/" + name;
}

// A file that cannot be opened gives empty bytes, the same as an empty file. A comparison with
// real content then fails, but the run goes on.
inline QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only if every byte was taken. The file is opened without text mode, so "\r\n" and "\n" are
// written just as given.
inline bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// One test's world: an empty project, scripted dialogs and counted
// data-changed notifications.
struct TEditorFixture {
    QTemporaryDir Dir;
    TScriptedDialogs Script;
    int Notified = 0;
    // Each pair in these three lists is the category and the index, in the order the hook received
    // them.
    QList<QPair<int, int>> Renamed;
    QList<QPair<int, int>> Shown;
    QList<QPair<int, int>> Repainted;
    QList<int> HelpContexts;

    // The model, the dialogs and the hooks are global, so only one fixture may be active at a
    // time. The hooks keep a pointer to this object, and SetDialogs gets the address of its
    // script.
    TEditorFixture()
    {
        ResetProjectModel();
        SetDialogs(&Script);
        TEditorHooks& hooks = EditorHooks();
        hooks.DataChanged = [this] { ++Notified; };
        hooks.ItemRenamed = [this](int c, int i) { Renamed.append({c, i}); };
        hooks.ShowProperties = [this](int c, int i) { Shown.append({c, i}); };
        hooks.RepaintNode = [this](int c, int i) { Repainted.append({c, i}); };
        hooks.ShowHelp = [this](int context, QWidget*) { HelpContexts.append(context); };
    }
    // The hooks and the script are taken out before the members they point to are destroyed.
    ~TEditorFixture()
    {
        EditorHooks() = TEditorHooks();
        SetDialogs(nullptr);
        ResetProjectModel();
    }

    QString Path(const QString& name) const { return Dir.filePath(name); }

    // The return value of AddObject is passed on; tests use it as the index of the new entry in
    // its category.
    int AddPattern(const QString& id, const QStringList& factors = {}, const QString& comment = {})
    {
        auto pattern = std::make_unique<TPattern>();
        pattern->Factors = factors;
        pattern->Comment = comment;
        return ProjectNet.AddObject(ocPattern, id, std::move(pattern));
    }
    int AddCurve(const QString& id, const QString& kind, const QStringList& xs,
                 const QStringList& ys)
    {
        auto curve = std::make_unique<TCurve>();
        curve->CurveKind = kind;
        curve->XValues = xs;
        curve->YValues = ys;
        return ProjectNet.AddObject(ocCurve, id, std::move(curve));
    }
    int AddNode(int category, const QString& id)
    {
        return ProjectNet.AddObject(category, id, NewNodeObject(category));
    }
    int AddPump(const QString& id)
    {
        return ProjectNet.AddObject(ocPump, id, NewLinkObject(ocPump));
    }

    // The next dialog run by Dialogs().Exec: the action gets it shown and
    // returns its result once the action is done with it.
    template <class Form>
    void OnDialog(std::function<void(Form&)> action)
    {
        // The action is held by value, because it runs only later, when the editor opens its
        // dialog. Variables it captures by reference must live until then.
        Script.DialogActions.push_back([action](QObject* object) {
            auto* form = qobject_cast<Form*>(object);
            // A dialog of another class is treated as cancelled, and the action does not run.
            if (!form)
                return 0;
            // The form is shown without a modal loop of its own, so the action can click and type,
            // then simply return.
            form->show();
            QApplication::processEvents();
            action(*form);
            const int result = form->result() == QDialog::Accepted ? 1 : 0;
            form->hide();
            return result;
        });
    }

    // The texts come in the order the messages were shown.
    QStringList Texts() const
    {
        QStringList texts;
        for (const auto& m : Script.Messages)
            texts << m.Text;
        return texts;
    }
};

#endif
