/*
 * Registers every purchase and sales bill kind with the bill registry, once per process.
 */
#include "bills/purchase_sales/kinds.h"

#include "bills/billdocument.h"
#include "bills/purchase_sales/checkbill.h"
#include "bills/purchase_sales/expensebill.h"
#include "bills/purchase_sales/moneybill.h"
#include "bills/purchase_sales/orderbill.h"

#include <mutex>

namespace vorta {

void RegisterPurchaseSalesKinds()
{
    static std::once_flag once;
    // call_once makes concurrent or repeated callers register once. Calling each accessor also
    // builds its lazily made static kind.
    std::call_once(once, [] {
        for (const BillKind *k :
             {&PurchaseOrderKind(), &PurchaseReturnOrderKind(), &PurchaseReceiptKind(),
              &SalesOrderKind(), &SalesReturnOrderKind(), &SalesDeliveryKind(), &PaymentKind(),
              &GatheringKind(), &PurchaseExpenseKind(), &SalesExpenseKind()})
            RegisterBillKind(*k);
    });
}

} // namespace vorta
