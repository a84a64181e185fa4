#pragma once

#include "forms/TfrmRoot.h"

class QProgressBar;
class QTimer;

namespace vorta {

// A window shown to the operator logged in, not to whoever logs in next (an office message's
// pop-up): the main window closes every top-level window carrying this property set when the
// operator changes or the program ends.
inline constexpr const char *OperatorPopUpProperty = "closesWithOperator";

// Base of the dialogs.
class TfrmRootDialog : public TfrmRootSui
{
    Q_OBJECT
public:
    explicit TfrmRootDialog(const QString &moduleNo, QWidget *parent = nullptr);
};

// Master-data edit dialogs; their behaviour comes with the master-data lists.
class TfrmRootSet : public TfrmRootDialog
{
    Q_OBJECT
public:
    using TfrmRootDialog::TfrmRootDialog;
};

// A message shown without blocking while long work runs, with a moving bar.
class TfrmShowMessage : public TfrmRootDialog
{
    Q_OBJECT
public:
    explicit TfrmShowMessage(const QString &text, QWidget *parent = nullptr);
};

// A progress bar the caller shows without blocking while it works, and closes. A timer
// moves the bar by one per tick; advance() moves it on by a step the caller chooses.
class TfrmProgressForm : public TfrmRootDialog
{
    Q_OBJECT
public:
    explicit TfrmProgressForm(QWidget *parent = nullptr);
    int intProgressMax = 100;
    int intTimerIntervel = 100;
    int position() const;
    void advance(int step);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QProgressBar *m_bar;
    QTimer *m_timer;
};

// The application's title and the book's version.
class TfrmAbout : public TfrmRootDialog
{
    Q_OBJECT
public:
    TfrmAbout(const QString &appTitle, const QString &version, QWidget *parent = nullptr);
};

} // namespace vorta
