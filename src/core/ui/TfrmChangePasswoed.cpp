/*
 * Dialog in which the logged-in operator changes their own password: accept hands the three fields
 * to ChangePassword and closes only when it returns an empty message.
 */
#include "core/ui/TfrmChangePasswoed.h"

#include "core/operators.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

namespace vorta {

TfrmChangePasswoed::TfrmChangePasswoed(Connection &conn, const Session &session, QWidget *parent)
    : TfrmRootDialog(QStringLiteral("frmChangePasswoed"), parent)
    , m_conn(conn)
    , m_session(session)
    , m_old(new QLineEdit(this))
    , m_new(new QLineEdit(this))
    , m_confirm(new QLineEdit(this))
{
    setWindowTitle(QStringLiteral("Change Password"));
    auto *form = new QFormLayout(this);
    form->addRow(QStringLiteral("Operator"), new QLabel(session.UserName, this));
    for (QLineEdit *e : {m_old, m_new, m_confirm})
        e->setEchoMode(QLineEdit::Password);
    m_confirm->setProperty(EnterKeyHandled, true);
    form->addRow(QStringLiteral("Old Password"), m_old);
    form->addRow(QStringLiteral("New Password"), m_new);
    form->addRow(QStringLiteral("Confirm Password"), m_confirm);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmChangePasswoed::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

// Fills the fields without typing, so accept can be run directly.
void TfrmChangePasswoed::setPasswords(const QString &oldPassword, const QString &newPassword,
                                      const QString &confirm)
{
    m_old->setText(oldPassword);
    m_new->setText(newPassword);
    m_confirm->setText(confirm);
}

void TfrmChangePasswoed::accept()
{
    QString message;
    // A database error is shown like a refusal, and the dialog stays open.
    try {
        message = ChangePassword(m_conn, m_session.UserCode, m_old->text(), m_new->text(),
                                 m_confirm->text());
    } catch (const DbError &e) {
        message = e.message();
    }
    // A non-empty message is a refusal; the fields are left as typed.
    if (!message.isEmpty()) {
        messages.error(message);
        return;
    }
    messages.hint(QStringLiteral("Change passowrd succeed!"));
    QDialog::accept();
}

} // namespace vorta
