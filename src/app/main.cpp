#include "core/dmfm.h"
#include "core/serverprofile.h"
#include "forms/messages.h"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <QStyleFactory>

using namespace vorta;

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vorta Management System"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // One explicit family list, so windows and prints look the same on every machine.
    QFont font;
    font.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("DejaVu Sans")});
    font.setPointSize(10);
    QApplication::setFont(font);

    const ServerProfile profile = ServerProfile::fromConfig(ServerProfile::defaultHome());
    DMFM dmfm;
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Vorta Management System"));
    window.resize(1024, 700);
    auto *serverLabel = new QLabel(&window);
    window.statusBar()->addWidget(serverLabel);
    if (dmfm.connect(profile, QStringLiteral("MSDB"))) {
        serverLabel->setText(QStringLiteral("Server Name:")
                             + (profile.isEmbedded() ? QStringLiteral(".") : profile.serverName));
    } else {
        serverLabel->setText(QStringLiteral("Not connected"));
        ShowError(QStringLiteral("Cannot connect with the appointed server ! Please ensure that "
                                 "the info is right.\n")
                  + dmfm.lastError());
    }
    window.show();
    return app.exec();
}
