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
    setWindowTitle(QStringLiteral("OA Msg"));
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_DeleteOnClose);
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
    move(desk.right() - 310, desk.bottom());
    show();
    auto *timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this, timer, desk] {
        if (y() - desk.top() > 525)
            move(x(), y() - 60);
        else
            timer->stop();
    });
    timer->start(150);
}

void ShowUnreadOfficeMessages(Connection &book, const QString &userNo)
{
    for (const OfficeMessage &message : TakeUnreadMessages(book, userNo))
        (new TfrmOARec(message))->slideIn();
}

} // namespace vorta
