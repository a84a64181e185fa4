/*
 * Asks for an administrator's name and password on a book before maintenance. accept checks them
 * with ConfirmAdministrator and closes the dialog only when no refusal comes back, after setting
 * Loginflag to 1. confirm runs the dialog modally and answers true only when it was accepted with
 * that flag, handing back the trimmed name.
 */
#include "shell/ui/TfrmOpertorLogin.h"

#include "core/login.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>

namespace vorta {

TfrmOpertorLogin::TfrmOpertorLogin(Connection &book, QWidget *parent)
    : TfrmRootDialog(QStringLiteral("frmOpertorLogin"), parent)
    , messages(MessageSink::boxes(this))
    , m_book(book)
    , m_user(new QComboBox(this))
    , m_password(new QLineEdit(this))
{
    setWindowTitle(QStringLiteral("用户登陆"));
    m_user->setEditable(true);
    // The names of the book's administrators are offered, and the box stays editable so another
    // name can be typed.
    m_user->addItems(AdministratorNames(book));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setProperty(EnterKeyHandled, true); // Enter here confirms the dialog
    auto *form = new QFormLayout(this);
    form->addRow(QStringLiteral("User Name"), m_user);
    form->addRow(QStringLiteral("Password"), m_password);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmOpertorLogin::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
    // The password field gets the focus, since a name is already preselected.
    m_password->setFocus();
}

QString TfrmOpertorLogin::confirmedName() const
{
    return m_user->currentText().trimmed();
}

void TfrmOpertorLogin::accept()
{
    const QString refusal = ConfirmAdministrator(m_book, m_user->currentText(), m_password->text());
    // An empty refusal means the administrator is confirmed.
    if (!refusal.isEmpty()) {
        // A refusal that begins with that prefix is shown as a hint; any other is shown as an
        // error. Either way the dialog stays open for another try.
        if (refusal.startsWith(QLatin1String("Olny")))
            messages.hint(refusal);
        else
            messages.error(refusal);
        return;
    }
    // The flag is set before closing, so confirm can tell this accept from any other way the
    // dialog was accepted.
    Loginflag = 1;
    QDialog::accept();
}

bool TfrmOpertorLogin::confirm(Connection &book, QWidget *parent, QString *name)
{
    TfrmOpertorLogin dialog(book, parent);
    // Accepted alone is not enough; the flag is set only by a confirmed accept.
    const bool ok = dialog.exec() == QDialog::Accepted && dialog.Loginflag == 1;
    if (ok && name)
        *name = dialog.confirmedName();
    return ok;
}

} // namespace vorta
