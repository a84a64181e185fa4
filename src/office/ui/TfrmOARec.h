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

// Slides each of the operator's unread messages in, marking it read once it shows (another
// workstation of the operator that showed it first keeps it). Returns the pop-ups shown.
QList<TfrmOARec *> ShowUnreadOfficeMessages(Connection &book, const QString &userNo);

} // namespace vorta
