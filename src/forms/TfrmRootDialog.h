#pragma once

#include <QDialog>

namespace vorta {

// Base of the modal windows. The module identity keys rights, logs and the dictionary; the
// form framework gives the family the rest of its shared behaviour.
class TfrmRootDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmRootDialog(const QString &moduleNo, QWidget *parent = nullptr);

    QString strModuleNo;
    QString strModuleCName;
};

// A message shown without blocking while long work runs, with a moving bar.
class TfrmShowMessage : public TfrmRootDialog
{
    Q_OBJECT
public:
    explicit TfrmShowMessage(const QString &text, QWidget *parent = nullptr);
};

} // namespace vorta
