#pragma once

#include "core/session.h"
#include "platform/connection.h"

#include <optional>

namespace vorta {

// One row of the registry's AccountInfo.
struct AccountRow
{
    int AccountNo = 0;
    QString AccountName;
    QString DBName;
    QString SqlPath;
    int VersionFlag = 9;
    bool PosFlag = false;
    bool UseOA = false;
    int StorageCountType = 0;
    int GetBillType = 0;
    int OrderNoLength = 6;
    bool MinusStorage = false;
    bool UnderCostSale = false;
    bool PrintPrivew = false;
    bool BirthAlarm = false;
    int AlarmBeforeDay = 0;
    bool DayAlarm = false;
    int SGetPriceType = 0;
    double CPriceY = 1; // the coefficient of the selling rule "Cost prices multiply coefficient A"
    int BuyPriceType = 0;
    double CPriceX = 1; // the same for the purchase rule
    QString OrgDptNo;
    bool HideFlag = false;
    int Statues = 0;
};

// The row a query over AccountInfo's columns stands on (names matched regardless of case).
AccountRow AccountRowFrom(const Query &query);

inline constexpr int BookVersionFlag = 9;
inline constexpr const char *DefaultBookDBName = "Quob9";
inline constexpr const char *DefaultBookName = "Business(Default)";

// Creates AccountInfo in the registry when it is missing. True when it was created.
bool EnsureRegistry(Connection &registry);
// The books of this system that the account list shows: VersionFlag 9, not hidden, and only
// the hosted book when the server name fixed one.
QList<AccountRow> ListAccounts(Connection &registry, const QString &hostedDbName = {});
std::optional<AccountRow> FindAccount(Connection &registry, const QString &dbName);

// The book's current version (the largest XTUpgrade.CurrVersion), empty when unknown.
QString BookVersion(Connection &book);

// The message that refuses a new book's names, or empty when they may be used.
QString CheckNewBookNames(Connection &registry, const QString &accountName, const QString &dbName);

// Makes a book from the template and registers it; an empty password leaves the
// administrator without one (it is set at the first login). On failure nothing is left
// behind: the new database is dropped again. Throws DbError. Returns the AccountNo.
int CreateAccountBook(Connection &registry, const QString &accountName, const QString &dbName,
                      const QString &adminPassword = {});

// On a server without books of this system, the default book "Business(Default)" in the
// database "Quob9". True when it made it; false when there was nothing to do or it failed
// (*error then holds "Created the Default Account has failed! Reason:" and the reason).
bool CreateDemoAccount(Connection &registry, QString *error = nullptr,
                       const QString &adminPassword = {});

// The account choice: the book's fields and options into the session, the workstation
// defaults from [Select] of ConfigServer.ini.
void LoadAccountIntoSession(const AccountRow &row, Session &session, const QString &home);

// The organisation code of a new book (and of an older one that has none).
inline constexpr const char *DefaultOrganCode = "1111";
// Makes sure the book has an organisation code and the registry knows it.
void EnsureOrganCode(Connection &book, Connection &registry, Session &session);
// The book's own options row (what posting obeys) takes the costing method and the negative
// stock option from the registry's AccountInfo the first time the book is opened after the
// upgrade that added it; afterwards the book's row is the one that counts.
void AdoptBookOptions(Connection &book, const Session &session);

// Hides or shows books in the list.
void SetAccountHidden(Connection &registry, int accountNo, bool hidden);
void ShowAllAccounts(Connection &registry);

// Deletes a book after a backup to backupFolder: the registry row goes only when the
// database was dropped. Returns the backup file. Throws DbError or std::runtime_error.
QString DeleteAccountBook(Connection &registry, const AccountRow &row, const QString &backupFolder);

} // namespace vorta
