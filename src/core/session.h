#pragma once

#include <QString>
#include <QVariantMap>

namespace vorta {

// The session record: who works on which account book with which options. One per running
// application (Session::current()); tests and vortactl make their own, one per simulated
// workstation, and pass them to the routines that read them.
struct Session
{
    QString ConfigFile;
    QString ServerName;
    int AccountNo = 0;
    QString AccountName;
    QString DBName;
    QString DataPath;
    int StorageCountType = 0;
    int GetBillType = 0;
    int OrderNoLength = 0;
    bool MinusStorage = false;
    bool UnderCostSale = false;
    bool PrintPrivew = false;
    bool USeOA = false;
    bool DayAlarm = false;
    bool BirthAlarm = false;
    int AlarmBeforeDay = 0;
    int SGetPriceType = 0;
    int BuyPriceType = 0;
    QString OrgDptNo;
    QString UserNo;
    QString UserCode;
    QString UserName;
    QString ClientRightFilter; // SQL condition for client lists …
    QVariantMap ClientRightParams; // … and the values it binds
    QString DefStoreNo;
    QString DefClientNo;
    QString DefSupplierNo;
    QString HostedDBName;
    QString AppTitle;
    int DialogBorderFlag = 1;
    int ProcessMode = 0;
    QString PendingCondition;
    QString PendingExplain;
    QString BillToOpen;
    QString ChosenTypeNo;
    QString ChosenTypeName;

    bool isLoggedIn() const { return !UserName.isEmpty(); }
    void clearOperator();
    void clearAccount(); // the account-book fields and, with them, the operator

    static Session &current();
};

} // namespace vorta
