/*
 * Builds a fixed-width, stay-on-top pop-up that shows one message's sender, send time, subject and
 * wrapped text, and slides it up from below the primary screen. ShowUnreadOfficeMessages opens one
 * pop-up for each unread message and keeps only those that showed and could be marked read.
 */
#include "office/ui/TfrmOARec.h"

#include "platform/helpers.h"

#include <QFormLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>

namespace vorta {

TfrmOARec::TfrmOARec(const OfficeMessage &message, QWidget *parent)
    : TfrmRootDialog(QStringLiteral("frmOARec"), parent)
{
    // A message is for whoever receives it: the pop-up acts under the main window, which
    // every logged-in operator may use.
    setRightsModule(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("OA Msg"));
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint);
    // Because of this, close() in ShowUnreadOfficeMessages also frees a rejected pop-up, and the
    // returned pointers stay valid only while their pop-ups are open.
    setAttribute(Qt::WA_DeleteOnClose);
    setProperty(OperatorPopUpProperty, true);
    auto *form = new QFormLayout(this);
    form->addRow(QStringLiteral("From："), new QLabel(message.sender, this));
    form->addRow(QStringLiteral("Send Time："),
                 new QLabel(message.sendTime.toString(QString::fromLatin1(DateTimeFormat)), this));
    form->addRow(QStringLiteral("Msg them："), new QLabel(message.subject, this));
    auto *text = new QLabel(message.text, this);
    text->setWordWrap(true);
    form->addRow(text);
    setFixedWidth(300);
}

void TfrmOARec::slideIn()
{
    const QRect desk = QGuiApplication::primaryScreen()
        ? QGuiApplication::primaryScreen()->geometry()
        : QRect(0, 0, 1280, 800);
    // With the width fixed at 300, the right edge sits 10 px inside the screen's right edge, and
    // the top starts at the screen's bottom row.
    move(desk.right() - 310, desk.bottom());
    show();
    auto *timer = new QTimer(this);
    // Every 150 ms the pop-up rises 60 px while it is more than 525 px below the screen top. On
    // the 800-high fallback, y goes 799, 739, 679, 619, 559, 499 and then stops. The timer is the
    // pop-up's child and is freed with it.
    connect(timer, &QTimer::timeout, this, [this, timer, desk] {
        if (y() - desk.top() > 525)
            move(x(), y() - 60);
        else
            timer->stop();
    });
    timer->start(150);
}

QList<TfrmOARec *> ShowUnreadOfficeMessages(Connection &book, const QString &userNo)
{
    QList<TfrmOARec *> shown;
    for (const OfficeMessage &message : UnreadMessages(book, userNo)) {
        auto *popUp = new TfrmOARec(message);
        popUp->slideIn();
        // Read once it is on the screen; a pop-up that did not open leaves it unread.
        if (popUp->isVisible() && !popUp->OpNoViewRight && MarkMessageRead(book, message.id))
            shown << popUp;
        else
            popUp->close();
    }
    return shown;
}

} // namespace vorta
