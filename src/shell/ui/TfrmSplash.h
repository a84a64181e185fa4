#pragma once

#include "forms/TfrmRootDialog.h"

class QLabel;
class QTimer;

namespace vorta {

// Shown while the first connection is made.
class TfrmSplash : public TfrmRootDialog
{
    Q_OBJECT
public:
    explicit TfrmSplash(QWidget *parent = nullptr);

private:
    void tick();
    QLabel *m_clock;
    QTimer *m_timer;
};

} // namespace vorta
