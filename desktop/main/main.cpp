// Aquora2w: the desktop program. See Ucmdline.h for the command line.
#include "Fmain.h"
#include "Ucmdline.h"
#include "Uinifile.h"
#include "Uqtdialogs.h"
#include "Uscript.h"
#include "Uscreenshot.h"

#include <QApplication>
#include <QLocale>

#include <clocale>
#include <cstdio>

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    TCommandLine line = ParseCommandLine(arguments);
    MakePathsAbsolute(line);
    if (!line.Error.isEmpty()) {
        std::fprintf(stderr, "Aquora2w: %s\n%s\n", line.Error.toLocal8Bit().constData(),
                     CommandLineUsage);
        return EXIT_BAD_COMMAND_LINE;
    }

    // A screenshot needs no screen: the platform is chosen before the
    // application exists.
    if (line.Screenshot)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QApplication::setApplicationName("aquora2");
    // Numbers in files are always read and written with a decimal point.
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale::c());

    if (line.Screenshot)
        return RunScreenshot(line);
    if (!line.Script.isEmpty())
        return RunScript(line);

    if (!line.SettingsFile.isEmpty())
        SetSettingsFileName(line.SettingsFile);
    TQtDialogs dialogs;
    SetDialogs(&dialogs);
    TStartOptions options;
    options.FileName = line.FileName;
    int code = 0;
    {
        TMainForm form(options);
        dialogs.SetParent(&form);
        form.show();
        code = app.exec();
    }
    SetDialogs(nullptr);
    return code;
}
