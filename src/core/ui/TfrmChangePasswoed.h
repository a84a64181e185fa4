/*
 * Declares the dialog for an operator's own password change; it keeps references to the connection
 * and session, which must outlive it, and owns its three password fields as children.
 */
#pragma once

#include "forms/TfrmRootDialog.h"

class QLineEdit;

namespace vorta {

class Connection;
struct Session;

// "Change Password": every logged-in operator changes their own.
class TfrmChangePasswoed : public TfrmRootDialog
{
    Q_OBJECT
public:
    TfrmChangePasswoed(Connection &conn, const Session &session, QWidget *parent = nullptr);
    void setPasswords(const QString &oldPassword, const QString &newPassword,
                      const QString &confirm);

protected:
    void accept() override;

private:
    Connection &m_conn;
    const Session &m_session;
    QLineEdit *m_old;
    QLineEdit *m_new;
    QLineEdit *m_confirm;
};

} // namespace vorta
