#pragma once

#include "forms/TfrmRootDialog.h"

class QLineEdit;

namespace vorta {

// Asks a new password twice. Empty (after trimming) or different entries are refused with
// a clear message; nothing is stored here, the caller saves the result as a hash.
class TfrmSetPassword : public TfrmRootDialog
{
    Q_OBJECT
public:
    explicit TfrmSetPassword(const QString &userName, QWidget *parent = nullptr);
    QString password() const;

    // Validates the two entries; empty when they can be used.
    static QString problem(const QString &first, const QString &second);

protected:
    void accept() override;

private:
    QLineEdit *m_first;
    QLineEdit *m_second;
};

} // namespace vorta
