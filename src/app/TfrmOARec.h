#pragma once

#include "core/officemessages.h"
#include "forms/TfrmRootDialog.h"

namespace vorta {

// "OA Msg": one message between operators, sliding up from the bottom of the screen.
class TfrmOARec : public TfrmRootDialog
{
    Q_OBJECT
public:
    explicit TfrmOARec(const OfficeMessage &message, QWidget *parent = nullptr);
    void slideIn();
};

} // namespace vorta
