#pragma once

#include "forms/TfrmRootDialog.h"
#include "forms/messagesink.h"
#include "shell/accountbook.h"

#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QStackedWidget;

namespace vorta {

class Connection;
struct Session;

// "Account-book parameter ": page 1 makes a new book from the template (empty or with the
// demonstration month), page 2 edits a book's options. Opened on page 2 for the book a
// session has open.
class TfrmCreateAccount : public TfrmRootDialog
{
    Q_OBJECT
public:
    TfrmCreateAccount(Connection &registry, QWidget *parent = nullptr);
    ~TfrmCreateAccount() override;
    // The options of the open book; the session takes what was saved.
    void editOptions(Connection &book, Session &session);
    // The same, read when the window shows, once the operator's right to it was checked.
    void editOptionsWhenShown(Connection &book, Session &session);
    MessageSink messages;
    int createdAccountNo() const { return m_created; }
    int page() const;

    QLineEdit *suiedtAccountName;
    QLineEdit *suiedtDBName;
    QLineEdit *password;
    QLineEdit *confirm;
    QRadioButton *suichkEmpty;
    QRadioButton *suichkDemo;
    QCheckBox *minusStorage;
    QCheckBox *posBook;
    QComboBox *suicmbStoreType;
    QComboBox *suicmbGetBillType;

    // "Next" on page 1: creates the book and shows its options; false when refused.
    bool suibtNextClick();
    // "OK" on page 2: saves the options; false when refused.
    bool suibtSaveClick();

protected:
    void IniForm() override;

private:
    void showOptions(const AccountRow &row);

    Connection &m_registry;
    Connection *m_book = nullptr;
    std::unique_ptr<Connection> m_newBook;
    Session *m_session = nullptr;
    Connection *m_openBook = nullptr; // the open book whose options the window edits when shown
    AccountRow m_row;
    int m_created = 0;
    QStackedWidget *m_pages;
    QCheckBox *m_useOA;
    QCheckBox *m_underCost;
    QCheckBox *m_preview;
    QCheckBox *m_birth;
    QSpinBox *m_birthDays;
    QButtonGroup *m_salePrice;
    QDoubleSpinBox *m_saleFactor;
    QButtonGroup *m_buyPrice;
    QDoubleSpinBox *m_buyFactor;
    QSpinBox *m_billLength;
};

} // namespace vorta
