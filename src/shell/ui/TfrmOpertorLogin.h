#pragma once

#include "forms/TfrmRootDialog.h"
#include "forms/messagesink.h"

class QComboBox;
class QLineEdit;

namespace vorta {

class Connection;

// The administrator confirmation asked before destructive maintenance of a book.
class TfrmOpertorLogin : public TfrmRootDialog
{
    Q_OBJECT
public:
    TfrmOpertorLogin(Connection &book, QWidget *parent = nullptr);

    int Loginflag = 0;
    QString confirmedName() const;
    MessageSink messages;

    // Runs the confirmation modally; true when an administrator confirmed.
    static bool confirm(Connection &book, QWidget *parent, QString *name = nullptr);

protected:
    void accept() override;

private:
    Connection &m_book;
    QComboBox *m_user;
    QLineEdit *m_password;
};

} // namespace vorta
