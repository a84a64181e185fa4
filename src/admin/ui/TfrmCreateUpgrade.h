#pragma once

#include "forms/TfrmRootDialog.h"
#include "forms/messagesink.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTableWidget;

namespace vorta {

// "制作升级文件": the upgrade package of this program (its template steps and shipped system
// rows) written to a folder as Upgrade.dat, signed with the maker's key file.
class TfrmCreateUpgrade : public TfrmRootDialog
{
    Q_OBJECT
public:
    explicit TfrmCreateUpgrade(QWidget *parent = nullptr);
    MessageSink messages;
    QLineEdit *keyFile() const { return m_key; }
    QLineEdit *folder() const { return m_folder; }
    QTableWidget *steps() const { return m_steps; }
    // "开始制作升级程序": true when the package was written.
    bool make();

private:
    void showStep(int row);

    QTableWidget *m_steps;
    QPlainTextEdit *m_text;
    QLineEdit *m_key;
    QLineEdit *m_folder;
    QLabel *m_label;
};

} // namespace vorta
