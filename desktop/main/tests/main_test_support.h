// Helpers of the main window tests: a scripted dialogs implementation, a
// settings file of the test's own, and a started main window.
#ifndef MAIN_TEST_SUPPORT_H
#define MAIN_TEST_SUPPORT_H

#include "Fmain.h"
#include "Udialogs.h"
#include "Uinifile.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// One test's world: its folder, its settings file and its scripted answers.
struct TMainFixture {
    QTemporaryDir Dir;
    TScriptedDialogs Script;
    std::unique_ptr<TMainForm> Form;

    TMainFixture()
    {
        SetSettingsFileName(Dir.filePath("aquora2.ini"));
        SetDialogs(&Script);
    }
    ~TMainFixture()
    {
        if (Form) {
            ProjectModified = false;
            Form->hide();
            Form.reset();
        }
        SetDialogs(nullptr);
        SetSettingsFileName(QString());
    }

    // Creates, shows and starts the main window (the start file opens now).
    TMainForm& Start(const QString& fileName = QString(), bool writeSettings = true)
    {
        TStartOptions options;
        options.FileName = fileName;
        options.WriteSettings = writeSettings;
        Form = std::make_unique<TMainForm>(options);
        Form->setWindowState(Qt::WindowNoState);
        Form->resize(1000, 700);
        Form->show();
        Form->EnsureStarted();
        QApplication::processEvents();
        return *Form;
    }

    QString Path(const QString& name) const { return Dir.filePath(name); }

    // Copies a file of the examples into the test's folder.
    QString CopyExample(const QString& name, const QString& as = QString())
    {
        const QString target = Path(as.isEmpty() ? name : as);
        QFile::remove(target);
        QFile::copy(QString(AQ_EXAMPLES) + "/" + name, target);
        QFile(target).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        return target;
    }

    TFileAnswer Answer(const QString& fileName, bool readOnly = false)
    {
        TFileAnswer answer;
        answer.FileName = fileName;
        answer.ReadOnly = readOnly;
        return answer;
    }

    QStringList Texts() const
    {
        QStringList texts;
        for (const auto& m : Script.Messages)
            texts << m.Text;
        return texts;
    }
};

#endif
