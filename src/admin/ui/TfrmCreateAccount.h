#pragma once

#include "forms/TfrmRootDialog.h"
#include "forms/messagesink.h"

class QLineEdit;

namespace vorta {

class Connection;

// A new account book from the template: its name, its database and the administrator's
// password. The options page of the book comes with the account-book options.
class TfrmCreateAccount : public TfrmRootDialog
{
    Q_OBJECT
public:
    TfrmCreateAccount(Connection &registry, QWidget *parent = nullptr);
    MessageSink messages;
    int createdAccountNo() const { return m_created; }

protected:
    void accept() override;

private:
    Connection &m_registry;
    QLineEdit *m_name;
    QLineEdit *m_db;
    QLineEdit *m_password;
    QLineEdit *m_confirm;
    int m_created = 0;
};

} // namespace vorta
