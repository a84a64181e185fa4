#pragma once

#include "forms/baselist.h"
#include "forms/recordedit.h"

namespace vorta {

class TfrmSelect;
class TfrmTypeBase;

// The partner and other base lists: each is a list window over its descriptor with an edit
// dialog made from its field table and its checks.
TfrmBaseList *NewClientInfo(QWidget *parent = nullptr);
TfrmBaseList *NewSupplierInfo(QWidget *parent = nullptr);
TfrmBaseList *NewEmployeeInfo(QWidget *parent = nullptr);
TfrmBaseList *NewStoreInfo(QWidget *parent = nullptr);
TfrmBaseList *NewExpenseInfo(QWidget *parent = nullptr);
TfrmBaseList *NewRePayTypeInfo(QWidget *parent = nullptr);
TfrmBaseList *NewBalanceType(QWidget *parent = nullptr);
TfrmBaseList *NewClientLevelInfo(QWidget *parent = nullptr);
TfrmBaseList *NewInOutTypeInfo(QWidget *parent = nullptr);

// The pickers other windows take partners, employees, warehouses, expense items and payment
// accounts with. The employee picker offers salesmen only when asked.
TfrmSelect *NewClientPicker(QWidget *parent = nullptr);
TfrmSelect *NewSupplierPicker(QWidget *parent = nullptr);
TfrmSelect *NewEmployeePicker(bool salesmenOnly, QWidget *parent = nullptr);
TfrmSelect *NewStorePicker(QWidget *parent = nullptr);
TfrmSelect *NewExpensePicker(QWidget *parent = nullptr);
TfrmSelect *NewRePayPicker(QWidget *parent = nullptr);

// Registers the lists, the category trees and the condition choosers.
void RegisterPartnerWindows();

} // namespace vorta
