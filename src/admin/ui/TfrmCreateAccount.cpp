/*
 * A two-page dialog on a stacked widget. Page 1 collects the names, the administrator password and
 * the empty-or-demo choice, and creates a book through the registry connection. Page 2 shows and
 * saves the book's options. suibtNextClick creates the book, opens its own Connection to it (owned
 * by m_newBook) and reaches page 2 through showOptions. editOptions and editOptionsWhenShown
 * instead point at a book that is already open and remember the session; editOptionsWhenShown
 * defers the read to IniForm. suibtSaveClick needs m_book set. It writes the widgets over m_row,
 * saves, and copies the result into the session when one is known.
 */
#include "admin/ui/TfrmCreateAccount.h"

#include "admin/accountoptions.h"
#include "admin/demobook.h"
#include "core/session.h"
#include "forms/TfrmSetPassword.h"
#include "platform/connection.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vorta {

// Builds one price-rule group. Each caption becomes a radio button whose id in group is its index,
// so ids 0 to 3 are the stored price-type values read and written by showOptions and
// suibtSaveClick. The factor gets 4 decimals and the range 0 to 100, and is placed after an "A="
// label.
static QGroupBox *priceRules(const QString &title, const QStringList &captions, QButtonGroup *group,
                             QDoubleSpinBox *factor, QWidget *parent)
{
    auto *box = new QGroupBox(title, parent);
    auto *layout = new QVBoxLayout(box);
    for (int i = 0; i < captions.size(); ++i) {
        auto *b = new QRadioButton(captions[i], box);
        group->addButton(b, i);
        layout->addWidget(b);
    }
    factor->setDecimals(4);
    factor->setRange(0, 100);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("A="), box));
    row->addWidget(factor);
    layout->addLayout(row);
    return box;
}

TfrmCreateAccount::TfrmCreateAccount(Connection &registry, QWidget *parent)
    : TfrmRootDialog(QStringLiteral("frmCreateAccount"), parent)
    , messages(MessageSink::boxes(this))
    , suiedtAccountName(new QLineEdit(this))
    , suiedtDBName(new QLineEdit(this))
    , password(new QLineEdit(this))
    , confirm(new QLineEdit(this))
    , suichkEmpty(new QRadioButton(QStringLiteral("Empty data"), this))
    , suichkDemo(new QRadioButton(QStringLiteral("Demo data"), this))
    , minusStorage(new QCheckBox(QStringLiteral("Allow minus stock"), this))
    , posBook(new QCheckBox(QStringLiteral("This account book is POS account-book"), this))
    , suicmbStoreType(new QComboBox(this))
    , suicmbGetBillType(new QComboBox(this))
    , m_registry(registry)
    , m_pages(new QStackedWidget(this))
    , m_useOA(new QCheckBox(QStringLiteral("Using OA Msg"), this))
    , m_underCost(new QCheckBox(QStringLiteral("Reveal cost price when billing purchase"), this))
    , m_preview(new QCheckBox(QStringLiteral("Previewing before print"), this))
    , m_birth(new QCheckBox(QStringLiteral("客户生日提醒"), this))
    , m_birthDays(new QSpinBox(this))
    , m_salePrice(new QButtonGroup(this))
    , m_saleFactor(new QDoubleSpinBox(this))
    , m_buyPrice(new QButtonGroup(this))
    , m_buyFactor(new QDoubleSpinBox(this))
    , m_billLength(new QSpinBox(this))
{
    setWindowTitle(QStringLiteral("Account-book parameter "));
    suiedtAccountName->setObjectName(QStringLiteral("edtAccountName"));
    suiedtDBName->setObjectName(QStringLiteral("edtDBName"));
    password->setObjectName(QStringLiteral("edtPassword"));
    confirm->setObjectName(QStringLiteral("edtConfirm"));
    // The database name is capped at 31 characters as it is typed.
    suiedtDBName->setMaxLength(31);
    password->setEchoMode(QLineEdit::Password);
    confirm->setEchoMode(QLineEdit::Password);
    // Empty data is preselected, so the demo content is filled only when chosen.
    suichkEmpty->setChecked(true);

    // Page 1: the new book.
    auto *create = new QWidget(m_pages);
    auto *createForm = new QFormLayout(create);
    createForm->addRow(QStringLiteral("Account-book Name"), suiedtAccountName);
    createForm->addRow(QStringLiteral("Database Name"), suiedtDBName);
    createForm->addRow(QStringLiteral("Administrator Password"), password);
    createForm->addRow(QStringLiteral("Confirm Password"), confirm);
    auto *content = new QHBoxLayout;
    content->addWidget(suichkEmpty);
    content->addWidget(suichkDemo);
    createForm->addRow(content);
    auto *next = new QPushButton(QStringLiteral("Next"), create);
    auto *cancel1 = new QPushButton(QStringLiteral("Cancel"), create);
    connect(next, &QPushButton::clicked, this, &TfrmCreateAccount::suibtNextClick);
    connect(cancel1, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons1 = new QHBoxLayout;
    buttons1->addStretch();
    buttons1->addWidget(next);
    buttons1->addWidget(cancel1);
    createForm->addRow(buttons1);
    m_pages->addWidget(create);

    // Page 2: the book's options.
    auto *options = new QWidget(m_pages);
    auto *grid = new QVBoxLayout(options);
    auto *flags = new QGroupBox(options);
    auto *flagsLayout = new QFormLayout(flags);
    flagsLayout->addRow(minusStorage);
    flagsLayout->addRow(m_useOA);
    flagsLayout->addRow(m_underCost);
    flagsLayout->addRow(m_preview);
    // The day count of the m_birth option is held between 0 and 365.
    m_birthDays->setRange(0, 365);
    auto *birth = new QHBoxLayout;
    birth->addWidget(m_birth);
    birth->addWidget(new QLabel(QStringLiteral("生日前"), flags));
    birth->addWidget(m_birthDays);
    birth->addWidget(new QLabel(QStringLiteral("天提醒"), flags));
    flagsLayout->addRow(birth);
    flagsLayout->addRow(posBook);
    // The item index is the stored StorageCountType value, 0 to 3. showOptions clamps a stored
    // value into that range.
    suicmbStoreType->addItems({QStringLiteral("加权平均"), QStringLiteral("先进先出"),
                               QStringLiteral("后进先出"), QStringLiteral("最后进价")});
    // Index 0 or 1 is what gets saved as GetBillType.
    suicmbGetBillType->addItems({QStringLiteral("date+Number"), QStringLiteral("Number")});
    // Bill number length is 1 to 12. showOptions shows 6 when the stored length is 0 or less.
    m_billLength->setRange(1, 12);
    flagsLayout->addRow(QStringLiteral("Cost method"), suicmbStoreType);
    flagsLayout->addRow(QStringLiteral("Bill number"), suicmbGetBillType);
    flagsLayout->addRow(QStringLiteral("Length of Bill"), m_billLength);
    grid->addWidget(flags);
    auto *rules = new QHBoxLayout;
    rules->addWidget(priceRules(QStringLiteral("rule of selling price"),
                                {QStringLiteral("standard selling  price"),
                                 QStringLiteral("The latest selling  price to client"),
                                 QStringLiteral("According to the client's selling price levels"),
                                 QStringLiteral("Cost prices multiply coefficient A")},
                                m_salePrice, m_saleFactor, options));
    rules->addWidget(
        priceRules(QStringLiteral("rule of purchase price"),
                   {QStringLiteral("standard purchase price"),
                    QStringLiteral("The latest purchase  price to supplier"),
                    QStringLiteral("According to the supplier's purchase  price levels"),
                    QStringLiteral("Cost prices multiply coefficient A")},
                   m_buyPrice, m_buyFactor, options));
    grid->addLayout(rules);
    auto *ok = new QPushButton(QStringLiteral("OK"), options);
    auto *cancel2 = new QPushButton(QStringLiteral("Cancel"), options);
    // The dialog closes only when the save succeeds. A refusal or an unconfirmed cost-method
    // change keeps it open.
    connect(ok, &QPushButton::clicked, this, [this] {
        if (suibtSaveClick())
            accept();
    });
    connect(cancel2, &QPushButton::clicked, this, [this] {
        // A book just made stays made: cancelling only leaves its options as they are.
        if (m_created)
            accept();
        else
            reject();
    });
    auto *buttons2 = new QHBoxLayout;
    buttons2->addStretch();
    buttons2->addWidget(ok);
    buttons2->addWidget(cancel2);
    grid->addLayout(buttons2);
    m_pages->addWidget(options);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_pages);
}

TfrmCreateAccount::~TfrmCreateAccount() = default;

// One-based: 1 for the creation page, 2 for the options page.
int TfrmCreateAccount::page() const
{
    return m_pages->currentIndex() + 1;
}

// The options are read through the registry by the session's AccountNo; book is only remembered
// for saving. On a DbError the message is shown and the page and m_row stay as they were.
void TfrmCreateAccount::editOptions(Connection &book, Session &session)
{
    m_book = &book;
    m_session = &session;
    try {
        showOptions(ReadAccountOptions(m_registry, session.AccountNo));
    } catch (const DbError &e) {
        messages.error(e.message());
    }
}

// Only remembers book and session and switches to page 2. The options are read later by IniForm,
// which passes m_openBook to editOptions.
void TfrmCreateAccount::editOptionsWhenShown(Connection &book, Session &session)
{
    m_openBook = &book;
    m_session = &session;
    m_pages->setCurrentIndex(1);
}

void TfrmCreateAccount::IniForm()
{
    // Without a prior editOptionsWhenShown nothing is read, and the window keeps page 1.
    if (m_openBook)
        editOptions(*m_openBook, *m_session);
}

// Keeps the whole row in m_row, so fields without a widget are saved back unchanged. Stored
// indexes are clamped into the widgets' ranges: a StorageCountType of 7 shows as index 3, and a
// negative GetBillType as 0.
void TfrmCreateAccount::showOptions(const AccountRow &row)
{
    m_row = row;
    minusStorage->setChecked(row.MinusStorage);
    m_useOA->setChecked(row.UseOA);
    m_underCost->setChecked(row.UnderCostSale);
    m_preview->setChecked(row.PrintPrivew);
    m_birth->setChecked(row.BirthAlarm);
    m_birthDays->setValue(row.AlarmBeforeDay);
    posBook->setChecked(row.PosFlag);
    suicmbStoreType->setCurrentIndex(qBound(0, row.StorageCountType, 3));
    suicmbGetBillType->setCurrentIndex(qBound(0, row.GetBillType, 1));
    m_billLength->setValue(row.OrderNoLength > 0 ? row.OrderNoLength : 6);
    // After clamping, the id is always one of the four buttons priceRules added, so button() has a
    // target.
    m_salePrice->button(qBound(0, row.SGetPriceType, 3))->setChecked(true);
    m_buyPrice->button(qBound(0, row.BuyPriceType, 3))->setChecked(true);
    // CPriceY belongs to the selling rule and CPriceX to the purchase rule; saving maps them back
    // the same way.
    m_saleFactor->setValue(row.CPriceY);
    m_buyFactor->setValue(row.CPriceX);
    m_pages->setCurrentIndex(1);
}

// Names and password are checked before anything is created, so a refusal leaves no book behind.
// Any exception, whether from creation, the demo fill or reading options, is reported and returns
// false.
bool TfrmCreateAccount::suibtNextClick()
{
    try {
        const QString refusal
            = CheckNewBookNames(m_registry, suiedtAccountName->text(), suiedtDBName->text());
        if (!refusal.isEmpty()) {
            // Focus goes to the account-name field only when the refusal text contains
            // "account-book name"; every other refusal focuses the database name.
            messages.hint(refusal);
            (refusal.contains(QLatin1String("account-book name")) ? suiedtAccountName
                                                                  : suiedtDBName)
                ->setFocus();
            return false;
        }
        const QString why = TfrmSetPassword::problem(password->text(), confirm->text());
        if (!why.isEmpty()) {
            messages.hint(why);
            password->setFocus();
            return false;
        }
        TfrmShowMessage wait(
            QStringLiteral("Setting up the account book, please wait for a moment......"), this);
        wait.show();
        // Lets the wait window paint before the blocking creation starts.
        QApplication::processEvents();
        const QString dbName = suiedtDBName->text().trimmed();
        // From here on m_created holds the new book's account number, which createdAccountNo
        // returns and which makes Cancel on page 2 accept.
        m_created
            = CreateAccountBook(m_registry, suiedtAccountName->text(), dbName, password->text());
        const AccountRow row = ReadAccountOptions(m_registry, m_created);
        // The dialog owns this connection to the new book. m_book points at it for the demo fill
        // and for later saves.
        m_newBook = std::make_unique<Connection>(QStringLiteral("CreatedBook"));
        m_newBook->open(m_registry.profile(), dbName);
        m_book = m_newBook.get();
        if (suichkDemo->isChecked()) {
            // A throwaway administrator session built from the new book's row, with user 001
            // "system", used only by the demo fill.
            Session admin;
            LoadAccountIntoSession(row, admin, QString());
            admin.UserNo = QStringLiteral("001");
            admin.UserCode = QStringLiteral("system");
            admin.UserName = QStringLiteral("Administrator");
            EnsureOrganCode(*m_book, m_registry, admin);
            FillDemoBook(*m_book, m_registry, admin, m_book->serverClock().date());
        }
        wait.close();
        // Declining closes the window and still counts as success. Accepting reads the options
        // afresh, after any demo fill, and shows page 2.
        if (!messages.ask(
                QStringLiteral("Congratulations! Saving the account book has "
                               "succeeded.\n\rDo you set the Account-book parameters?"))) {
            close();
            return true;
        }
        showOptions(ReadAccountOptions(m_registry, m_created));
    } catch (const std::exception &e) {
        // A DbError gives its own message; any other std::exception gives its what() text.
        const auto *db = dynamic_cast<const DbError *>(&e);
        messages.error(QStringLiteral("Setting up the account book has failed!The reason:")
                       + (db ? db->message() : QString::fromUtf8(e.what())));
        return false;
    }
    return true;
}

// Refuses when no book is known. Otherwise it starts from m_row and overwrites only the fields
// that page 2 shows.
bool TfrmCreateAccount::suibtSaveClick()
{
    if (!m_book)
        return false;
    AccountRow o = m_row;
    o.MinusStorage = minusStorage->isChecked();
    o.UseOA = m_useOA->isChecked();
    o.UnderCostSale = m_underCost->isChecked();
    o.PrintPrivew = m_preview->isChecked();
    o.BirthAlarm = m_birth->isChecked();
    o.AlarmBeforeDay = m_birthDays->value();
    o.PosFlag = posBook->isChecked();
    o.StorageCountType = suicmbStoreType->currentIndex();
    o.GetBillType = suicmbGetBillType->currentIndex();
    o.OrderNoLength = m_billLength->value();
    o.SGetPriceType = m_salePrice->checkedId();
    o.BuyPriceType = m_buyPrice->checkedId();
    o.CPriceY = m_saleFactor->value();
    o.CPriceX = m_buyFactor->value();
    try {
        // Only a change of cost method on a book that already holds business data asks first.
        // Declining leaves everything unsaved.
        if (o.StorageCountType != m_row.StorageCountType && BookHoldsBusinessData(*m_book)
            && !messages.ask(QStringLiteral(
                "This account book already holds business data. With another cost method the "
                "goods in stock keep the cost the old method gave them, and only new movements "
                "follow the new one. Change the cost method?")))
            return false;
        // An empty result means saved; any other text is a refusal that is shown while the dialog
        // stays open.
        const QString refusal = SaveAccountOptions(m_registry, *m_book, o);
        if (!refusal.isEmpty()) {
            messages.hint(refusal);
            return false;
        }
    } catch (const DbError &e) {
        messages.error(e.message());
        return false;
    }
    // m_row takes the saved values, so a second save compares the cost method against what is now
    // stored.
    m_row = o;
    if (m_session) {
        // What the session keeps of the book's options; the operator stays logged in.
        m_session->StorageCountType = o.StorageCountType;
        m_session->GetBillType = o.GetBillType;
        m_session->OrderNoLength = o.OrderNoLength;
        m_session->MinusStorage = o.MinusStorage;
        m_session->UnderCostSale = o.UnderCostSale;
        m_session->BirthAlarm = o.BirthAlarm;
        m_session->AlarmBeforeDay = o.AlarmBeforeDay;
        m_session->SGetPriceType = o.SGetPriceType;
        m_session->BuyPriceType = o.BuyPriceType;
        m_session->PrintPrivew = o.PrintPrivew;
        // The session takes eleven of the saved fields; PosFlag, CPriceY and CPriceX are saved to
        // the book but not copied here.
        m_session->USeOA = o.UseOA;
    }
    messages.hint(QStringLiteral("Congratulations! Saving the account book has succeeded."));
    return true;
}

} // namespace vorta
