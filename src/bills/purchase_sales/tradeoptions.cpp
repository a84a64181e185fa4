/*
 * Adds the settlement and paid options to the trade bill kinds: SetSettlement and SetPaidOnBill
 * change the header while a bill is entered, and each asks for its right first. AddTradeColumns
 * wires a kind so that each save rewrites the paid amount and asks for the options' rights again
 * through optionRights.
 */
#include "bills/purchase_sales/tradeoptions.h"

#include "bills/billdocument.h"
#include "platform/money.h"

namespace vorta {

namespace {

// Read only for settlements 1 to 3; every caller skips the lookup for flag 0, which needs no
// right.
const char *const settlementRights[] = {nullptr, "bGoods", "bMoney", "bGoodsNMoney"};

// Asked again at save: the window's boxes may have been set before a right was withdrawn,
// and vortactl has no boxes at all. An option left as stored needs no right.
QString optionRights(const BillDocument &bill)
{
    const int settle = bill.header(QStringLiteral("SettleTypeFlag")).toInt();
    // Only a changed, non-zero settlement is checked: a bill loaded with 2 and saved unchanged
    // asks for nothing, while one moved from 0 to 3 asks for bGoodsNMoney.
    if (settle != 0 && settle != bill.loadedHeader(QStringLiteral("SettleTypeFlag")).toInt()) {
        if (settle < 1 || settle > 3)
            return QStringLiteral("Unknown settlement type %1").arg(settle);
        if (const QString why = bill.needRight(settlementRights[settle]); !why.isEmpty())
            return why;
    }
    // Only switching the paid option on since loading asks for bCollate; switching it off or
    // keeping it asks for nothing.
    if (bill.header(QStringLiteral("CollateType")).toInt() == 1
        && bill.loadedHeader(QStringLiteral("CollateType")).toInt() != 1)
        return bill.needRight("bCollate", CollateRightMessage);
    return {};
}

} // namespace

QString SetSettlement(BillDocument &bill, int flag)
{
    // With intEdit 0 nothing is set, and the answer is still empty, as on success.
    if (bill.intEdit == 0)
        return {};
    if (flag < 0 || flag > 3)
        return QStringLiteral("Unknown settlement type %1").arg(flag);
    if (flag != 0)
        if (const QString why = bill.needRight(settlementRights[flag]); !why.isEmpty())
            return why;
    bill.setHeader(QStringLiteral("SettleTypeFlag"), flag);
    // Settlement 0 or 1 clears the repayment type and name, and 2 or 3 clears PreAmount, so each
    // valid flag clears exactly one group.
    if (flag == 0 || flag == 1) {
        bill.setHeader(QStringLiteral("RePayType"), QVariant());
        bill.setHeader(QStringLiteral("RePayName"), QVariant());
    }
    if (flag == 2 || flag == 3)
        bill.setHeader(QStringLiteral("PreAmount"), QVariant());
    return {};
}

QString SetPaidOnBill(BillDocument &bill, bool paid)
{
    if (bill.intEdit == 0)
        return {};
    // The right is asked for when clearing the option as well as when setting it.
    if (const QString why = bill.needRight("bCollate", CollateRightMessage); !why.isEmpty())
        return why;
    bill.setHeader(QStringLiteral("CollateType"), paid ? 1 : 0);
    bill.setHeader(QStringLiteral("PatchAmount"),
                   RoundMoney(paid ? bill.lineSum(QStringLiteral("Amount")) : 0.0));
    if (!paid) {
        bill.setHeader(QStringLiteral("RePayType"), QVariant());
        bill.setHeader(QStringLiteral("RePayName"), QVariant());
    }
    return {};
}

void AddTradeColumns(BillKind &k)
{
    const auto add = [](QStringList &list, std::initializer_list<const char *> columns) {
        // Columns already listed are skipped, so a kind passed through here more than once gets no
        // duplicates.
        for (const char *c : columns)
            if (!list.contains(QLatin1String(c)))
                list << QLatin1String(c);
    };
    add(k.redHeader, {"PatchAmount"});
    add(k.redLines, {"PatchAmount"});
    add(k.keptOnSave, {"JHPayOrderNo", "XSReceiveOrderNo"});
    add(k.copyClears, {"JHPayOrderNo", "XSReceiveOrderNo", "CollateType", "PatchAmount"});
    // Line columns are added only to a kind that already clears some lines on copy.
    if (!k.copyClearsLines.isEmpty())
        add(k.copyClearsLines, {"PatchPrice", "PatchAmount"});
    // A kind's own settlement default is kept, while CollateType always starts at 0.
    if (!k.newHeader.contains(QStringLiteral("SettleTypeFlag")))
        k.newHeader.insert(QStringLiteral("SettleTypeFlag"), 0);
    k.newHeader.insert(QStringLiteral("CollateType"), 0);
    // Paid on the bill: the whole of its lines.
    k.beforeSave = [](BillDocument &b) {
        if (b.header(QStringLiteral("CollateType")).toInt() == 1)
            b.setHeader(QStringLiteral("PatchAmount"),
                        RoundMoney(b.lineSum(QStringLiteral("Amount"))));
    };
    k.saveRights = optionRights;
}

} // namespace vorta
