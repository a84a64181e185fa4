/*
 * A frameless splash window with a title, a connecting notice, a busy bar and a clock that its
 * timer refreshes every second.
 */
#include "shell/ui/TfrmSplash.h"

#include "platform/helpers.h"

#include <QDateTime>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

namespace vorta {

TfrmSplash::TfrmSplash(QWidget *parent)
    : TfrmRootDialog(QStringLiteral("frmSplash"), parent)
    , m_clock(new QLabel(this))
    , m_timer(new QTimer(this))
{
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("Vorta Management System"), this);
    QFont f = title->font();
    f.setPointSize(f.pointSize() + 6);
    f.setBold(true);
    title->setFont(f);
    layout->addWidget(title);
    layout->addWidget(new QLabel(
        QStringLiteral("Conecting to the server,please wait for a moment............."), this));
    auto *bar = new QProgressBar(this);
    // A range of 0 to 0 makes the bar an endless busy indicator, with no percentage.
    bar->setRange(0, 0);
    layout->addWidget(bar);
    layout->addWidget(m_clock);
    setMinimumWidth(460);
    connect(m_timer, &QTimer::timeout, this, &TfrmSplash::tick);
    m_timer->start(1000);
    // Ticks once right away, so the clock is not blank for the first second.
    tick();
}

void TfrmSplash::tick()
{
    // Formatted with the program's shared DateTimeFormat.
    m_clock->setText(QStringLiteral("Current Date: ")
                     + QDateTime::currentDateTime().toString(QString::fromLatin1(DateTimeFormat)));
}

} // namespace vorta
