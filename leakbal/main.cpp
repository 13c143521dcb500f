// leakbal: the window, or with options the same procedure from the command
// line (no display needed).
#include <QApplication>

#include <iostream>
#include <string>
#include <vector>

#include "LeakBalance.h"
#include "Unit1.h"

int main(int argc, char **argv) {
    if (argc > 1 && std::string(argv[1]).rfind("--", 0) == 0) {
        std::vector<std::string> args(argv + 1, argv + argc);
        return leakbal::run_command_line(args, std::cout, std::cerr);
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("OZVFug"));
    TForm1 form;
    form.show();
    return app.exec();
}
