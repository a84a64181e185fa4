#include "admin/ui/TfrmCreateAccount.h"

#include "forms/TfrmSetPassword.h"
#include "shell/accountbook.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>

namespace vorta {

TfrmCreateAccount::TfrmCreateAccount(Connection &registry, QWidget *parent)
    : TfrmRootDialog(QStringLiteral("frmCreateAccount"), parent)
    , messages(MessageSink::boxes(this))
    , m_registry(registry)
    , m_name(new QLineEdit(this))
    , m_db(new QLineEdit(this))
    , m_password(new QLineEdit(this))
    , m_confirm(new QLineEdit(this))
{
    setWindowTitle(QStringLiteral("Create Account"));
    m_name->setObjectName(QStringLiteral("edtAccountName"));
    m_db->setObjectName(QStringLiteral("edtDBName"));
    m_password->setObjectName(QStringLiteral("edtPassword"));
    m_confirm->setObjectName(QStringLiteral("edtConfirm"));
    m_db->setMaxLength(31);
    m_password->setEchoMode(QLineEdit::Password);
    m_confirm->setEchoMode(QLineEdit::Password);
    m_confirm->setProperty(EnterKeyHandled, true); // Enter here confirms the dialog
    auto *form = new QFormLayout(this);
    form->addRow(QStringLiteral("Account-book Name"), m_name);
    form->addRow(QStringLiteral("Database Name"), m_db);
    form->addRow(QStringLiteral("Administrator Password"), m_password);
    form->addRow(QStringLiteral("Confirm Password"), m_confirm);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmCreateAccount::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

void TfrmCreateAccount::accept()
{
    try {
        const QString refusal = CheckNewBookNames(m_registry, m_name->text(), m_db->text());
        if (!refusal.isEmpty()) {
            messages.hint(refusal);
            (refusal.contains(QLatin1String("account-book name")) ? m_name : m_db)->setFocus();
            return;
        }
        const QString why = TfrmSetPassword::problem(m_password->text(), m_confirm->text());
        if (!why.isEmpty()) {
            messages.hint(why);
            m_password->setFocus();
            return;
        }
        TfrmShowMessage wait(
            QStringLiteral("Setting up the account book, please wait for a moment......"), this);
        wait.show();
        QApplication::processEvents();
        m_created = CreateAccountBook(m_registry, m_name->text(), m_db->text(), m_password->text());
    } catch (const DbError &e) {
        messages.error(QStringLiteral("Setting up the account book has failed!The reason:")
                       + e.message());
        return;
    } catch (const std::exception &e) {
        messages.error(QStringLiteral("Setting up the account book has failed!The reason:")
                       + QString::fromUtf8(e.what()));
        return;
    }
    messages.hint(QStringLiteral("Congratulations! Saving the account book has succeeded."));
    QDialog::accept();
}

} // namespace vorta
