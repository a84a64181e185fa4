#pragma once

#include "core/mastertable.h"

namespace vorta {

// The partner and other base lists: what each one is (its descriptor), what its edit dialog
// checks beyond the framework, and the saves that differ.
const MasterTable &ClientTable();
const MasterTable &SupplierTable();
const MasterTable &EmployeeTable();
const MasterTable &StoreTable();
const MasterTable &ExpenseTable();
const MasterTable &AccountTable(); // payment accounts
const MasterTable &BalanceTypeTable(); // the payment-method list over the same accounts
const MasterTable &ClientLevelTable();
const MasterTable &InOutTypeTable();

const TypeTable &ClientTypeTable();
const TypeTable &SupplierTypeTable();
const TypeTable &DepartmentTable();
const TypeTable &ExpenseTypeTable();
const TypeTable &AccountObjTable();

// The first message that refuses the values, empty when none does.
QString CheckClient(const QVariantMap &values);
QString CheckSupplier(const QVariantMap &values);
QString CheckEmployee(const QVariantMap &values);
QString CheckStore(const QVariantMap &values);
QString CheckExpense(const QVariantMap &values);
QString CheckAccount(const QVariantMap &values);
QString CheckClientLevel(const QVariantMap &values);
QString CheckInOutType(const QVariantMap &values);

// The columns posting keeps (balances and running figures): no dialog writes them.
const QStringList &PostingColumns();

// Partners and payment accounts are saved through the common save, with their checks, and:
// - the posting columns stay as stored;
// - the opening balance (PreAmount, BeginAmount) moves the running one (NeedRecive, NeedPay,
//   Amount) by the difference only, decided on the stored opening inside the save, so a
//   posting made meanwhile by another workstation is never overwritten;
// - a new client is granted to the operator who adds it.
SaveResult SaveClient(Connection &book, const Session &session, const QVariantMap &values,
                      const QString &key);
SaveResult SaveSupplier(Connection &book, const Session &session, const QVariantMap &values,
                        const QString &key);
SaveResult SaveAccount(Connection &book, const Session &session, const QVariantMap &values,
                       const QString &key);

// The accounting objects a payment account may be typed by: those under "货币资金".
inline constexpr const char *AccountTypesSql
    = "Select TypeNo, TypeName From JBAccountObj Where ParentNo In (Select TypeNo From "
      "JBAccountObj Where TypeName='货币资金') Order By TypeCode";

} // namespace vorta
