#pragma once

#include "platform/schema.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace vorta {

// What the program knows of a kind of bill without its behaviour: its tables, names and what
// its audit moves. Verify, the book's views, the desktop and every list of kinds read this;
// the behaviour (checks, postings, windows) registers beside it from the bill subsystems.
// The shipped kinds come from data/kinds; RegisterBillKindInfo adds more.
struct BillLineTableInfo
{
    QString table, dataNo;
    QString lineKey = QStringLiteral("GoodsNo"); // a line counts when this has a value
    QString role; // goods, settles, expenses, …
};

// A stock leg of an audited bill: each line with goods moves Quantity × sign into store, on
// the ledger's leg. Expressions over the header h and the line d.
struct BillStockTerm
{
    QString lineTable, legSql, signSql, storeSql = QStringLiteral("h.StoreNo");
};

// What an audited bill adds to a balance: to table.column of the row whose rowKey equals
// the bill's billKey, amountSql over the bill's header b.
struct BillBalanceTerm
{
    QString table, column, rowKey, billKey, amountSql;
};

struct BillKindInfo
{
    QString name; // OrderType in V_JXCAllOrder, vortactl's --kind
    QString caption;
    QString headerTable, headerDataNo;
    QString key = QStringLiteral("OrderNo");
    QList<BillLineTableInfo> lines;
    QString numbering; // the JBBill kind of its numbers; empty: it takes none
    QString moduleNo; // rights, log and print templates
    // pending: counted by the desktop and the bill report; used: its rows keep an
    // organisation in use; business: its rows fix the costing method; file: entered by
    // vortactl bill.
    QStringList flags;
    QStringList figures, requiredFigures; // header columns verify wants finite (and not NULL)
    QList<BillStockTerm> stock;
    QList<BillBalanceTerm> balances;

    bool has(const char *flag) const { return flags.contains(QLatin1String(flag)); }
    // "Purchase bill": the caption as verify's report names a row.
    QString rowName() const;
};

// Throws std::invalid_argument when the name or the header table is taken already: two
// kinds over one table would post it twice.
void RegisterBillKindInfo(const BillKindInfo &info);
// Every kind, the shipped ones first, then the registered in order.
const QList<BillKindInfo> &BillKindInfos();
const BillKindInfo *FindBillKindInfo(const QString &name);
const BillKindInfo *FindBillKindInfoByTable(const QString &headerTable);
// Counts registrations, so that what is made from the list knows when to be made again.
int BillKindGeneration();

// A file of data/kinds, built into the program (ShippedRows, "\\N" for none).
ShippedRows ReadKindFile(const QString &name);

// The views over every kind whose header table `present` says the book has: V_JXCAllOrder
// (each pending kind's bills with kind, caption, date and audit state) and V_CheckUsedFlag
// (every number in use).
QList<ViewDef> BillKindViews(const std::function<bool(const QString &table)> &present);

// The sum of every registered term on table.column for the row p (keyed by rowKey), as SQL.
QString BalanceTermsSql(const QString &table, const QString &column);

} // namespace vorta
