/*
 * Builds three small dialogs on TfrmRootDialog: a frameless message with an endless busy bar, a
 * frameless progress form driven by a timer, and an About box. In the progress form, the timer's
 * ticks and the caller's advance() calls move the same bar. Each show resets that bar to
 * 0..intProgressMax and starts the timer. The timer stops once the bar reaches its maximum or the
 * form is closed.
 */
#include "forms/TfrmRootDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

namespace vorta {

TfrmRootDialog::TfrmRootDialog(const QString &moduleNo, QWidget *parent)
    : TfrmRootSui(moduleNo, parent)
{ }

TfrmShowMessage::TfrmShowMessage(const QString &text, QWidget *parent)
    : TfrmRootDialog(QStringLiteral("frmShowMessage"), parent)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    auto *layout = new QVBoxLayout(this);
    auto *lblMsg = new QLabel(text, this);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));
    lblMsg->setWordWrap(true);
    auto *bar = new QProgressBar(this);
    bar->setRange(0, 0); // moves until the work is done
    layout->addWidget(lblMsg);
    layout->addWidget(bar);
    setMinimumWidth(380);
}

TfrmProgressForm::TfrmProgressForm(QWidget *parent)
    : TfrmRootDialog(QStringLiteral("frmProgressForm"), parent)
    , m_bar(new QProgressBar(this))
    , m_timer(new QTimer(this))
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_bar);
    setMinimumWidth(360);
    connect(m_timer, &QTimer::timeout, this, [this] { advance(1); });
}

int TfrmProgressForm::position() const
{
    return m_bar->value();
}

// The step is clamped to the maximum so it never overshoots. At 95 of 100, advance(10) sets 100
// and stops the timer.
void TfrmProgressForm::advance(int step)
{
    m_bar->setValue(qMin(m_bar->maximum(), m_bar->value() + step));
    if (m_bar->value() >= m_bar->maximum())
        m_timer->stop();
}

void TfrmProgressForm::showEvent(QShowEvent *event)
{
    // Both settings are read on each show, not in the constructor, so values a caller sets on
    // intProgressMax and intTimerIntervel before showing take effect. A second show starts again
    // from zero.
    m_bar->setRange(0, intProgressMax);
    m_bar->setValue(0);
    m_timer->start(intTimerIntervel);
    TfrmRootDialog::showEvent(event);
}

void TfrmProgressForm::closeEvent(QCloseEvent *event)
{
    m_timer->stop();
    TfrmRootDialog::closeEvent(event);
}

TfrmAbout::TfrmAbout(const QString &appTitle, const QString &version, QWidget *parent)
    : TfrmRootDialog(QStringLiteral("frmAbout"), parent)
{
    setWindowTitle(QStringLiteral("About"));
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(appTitle, this);
    QFont f = title->font();
    f.setPointSize(f.pointSize() + 4);
    f.setBold(true);
    title->setFont(f);
    layout->addWidget(title);
    layout->addWidget(new QLabel(QStringLiteral("Business"), this));
    layout->addWidget(new QLabel(QStringLiteral("V") + version, this));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

} // namespace vorta
