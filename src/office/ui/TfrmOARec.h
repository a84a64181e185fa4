#pragma once

#include "forms/TfrmRootDialog.h"
#include "office/officemessages.h"

namespace vorta {

// "OA Msg": one message between operators, sliding up from the bottom of the screen.
class TfrmOARec : public TfrmRootDialog
{
    Q_OBJECT
public:
    explicit TfrmOARec(const OfficeMessage &message, QWidget *parent = nullptr);
    void slideIn();
};

// Takes the operator's unread messages and slides each one in, once.
void ShowUnreadOfficeMessages(Connection &book, const QString &userNo);

} // namespace vorta
