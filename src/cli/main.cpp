#include "cli/commands.h"

#include <QCoreApplication>
#include <QGuiApplication>

int main(int argc, char *argv[])
{
    // Rendering needs fonts, which need a GUI application; it draws off screen, so it runs
    // without a display as every other command does.
    std::unique_ptr<QCoreApplication> app;
    if (vorta::cli::needsFonts(argc, argv)) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QTextStream in(stdin);
    QTextStream out(stdout);
    QTextStream err(stderr);
    return vorta::cli::run(QCoreApplication::arguments(), in, out, err);
}
