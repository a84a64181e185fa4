#pragma once

#include "forms/TfrmRootDialog.h"
#include "forms/messagesink.h"

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QSpinBox;
class QTimeEdit;

namespace vorta {

class Connection;

// "Auto BackUp": when the book is backed up by itself (every day or on one weekday), into
// which folder, and how many snapshots stay there.
class TfrmAutoBackUp : public TfrmRootDialog
{
    Q_OBJECT
public:
    TfrmAutoBackUp(Connection &book, QWidget *parent = nullptr);
    MessageSink messages;
    QLineEdit *path() const { return m_path; }
    QButtonGroup *frequency() const { return m_type; }
    QButtonGroup *weekday() const { return m_day; }
    QCheckBox *stop() const { return m_stop; }
    // "OK": true when the schedule was saved.
    bool save();

private:
    Connection &m_book;
    QTimeEdit *m_time;
    QLineEdit *m_path;
    QButtonGroup *m_type;
    QButtonGroup *m_day;
    QCheckBox *m_stop;
    QSpinBox *m_keep;
};

} // namespace vorta
