#include "TfrmRootDialog.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace vorta {

TfrmRootDialog::TfrmRootDialog(const QString &moduleNo, QWidget *parent)
    : QDialog(parent)
    , strModuleNo(moduleNo)
{
    setObjectName(moduleNo);
}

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

} // namespace vorta
