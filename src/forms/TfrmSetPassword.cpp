/*
 * Asks for a new password twice for the named user and refuses OK until problem() finds the pair
 * usable. The overridden accept() runs that check, shows the reason and returns focus to the first
 * box. password() hands out the first entry as typed.
 */
#include "forms/TfrmSetPassword.h"

#include "forms/messages.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

namespace vorta {

TfrmSetPassword::TfrmSetPassword(const QString &userName, QWidget *parent)
    : TfrmRootDialog(QStringLiteral("frmSetPassword"), parent)
    , m_first(new QLineEdit(this))
    , m_second(new QLineEdit(this))
{
    setWindowTitle(QStringLiteral("Set Password"));
    m_first->setEchoMode(QLineEdit::Password);
    m_second->setEchoMode(QLineEdit::Password);
    m_second->setProperty(EnterKeyHandled, true); // Enter here confirms the dialog
    m_first->setObjectName(QStringLiteral("edtPassword"));
    m_second->setObjectName(QStringLiteral("edtConfirm"));
    auto *form = new QFormLayout(this);
    // The user name is HTML-escaped because a QLabel may render its text as rich text.
    form->addRow(new QLabel(QStringLiteral("%1 has no password yet. Choose one before going on.")
                                .arg(userName.toHtmlEscaped()),
                            this));
    form->addRow(QStringLiteral("New password"), m_first);
    form->addRow(QStringLiteral("Confirm password"), m_second);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

QString TfrmSetPassword::password() const
{
    return m_first->text();
}

// Both entries are compared after trimming, so " abc" and "abc " pass, yet password() returns the
// untrimmed first entry. An entry of only spaces is refused as empty.
QString TfrmSetPassword::problem(const QString &first, const QString &second)
{
    if (first.trimmed().isEmpty())
        return QStringLiteral("The password can not be empty!");
    if (first.trimmed() != second.trimmed())
        return QStringLiteral("The two passwords are not the same!");
    return {};
}

void TfrmSetPassword::accept()
{
    const QString why = problem(m_first->text(), m_second->text());
    if (!why.isEmpty()) {
        ShowHint(why, this);
        m_first->setFocus();
        return;
    }
    QDialog::accept();
}

} // namespace vorta
