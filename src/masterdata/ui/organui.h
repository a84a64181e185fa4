#pragma once

#include "forms/TfrmRootDialog.h"
#include "masterdata/organ.h"

class QLineEdit;

namespace vorta {

// "Company Info": the company record and its organisation code (four digits, 1000 to 1999),
// which cannot change once the book holds business data.
class TfrmOrgan : public TfrmRootDialog
{
    Q_OBJECT
public:
    explicit TfrmOrgan(QWidget *parent = nullptr);
    void IniForm() override;
    void accept() override;
    QLineEdit *organNo, *organCode, *organName, *telephone, *fax, *legMan, *address, *email, *url,
        *memo;
};

} // namespace vorta
