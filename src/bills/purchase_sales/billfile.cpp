#include "bills/purchase_sales/billfile.h"

#include "bills/billdocument.h"
#include "bills/billentry.h"
#include "bills/purchase_sales/checkbill.h"
#include "bills/purchase_sales/expensebill.h"
#include "bills/purchase_sales/moneybill.h"
#include "bills/purchase_sales/orderbill.h"
#include "bills/purchase_sales/takeover.h"
#include "core/dbroutines.h"
#include "core/dictionary.h"
#include "platform/connection.h"
#include "platform/dataset.h"
#include "platform/money.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace vorta {

namespace {

// A kind of bill a file names, with how its lines are taken over.
enum class Family { Goods, Money, Expense };

struct FileKind
{
    const char *kind;
    const BillKind &(*bill)();
    bool sales;
    bool returnOrder; // lines "from" an order are what it received (delivered)
    Family family = Family::Goods;
};

const FileKind fileKinds[] = {
    {"JHOrder", PurchaseOrderKind, false, false},
    {"JHReOrder", PurchaseReturnOrderKind, false, true},
    {"CKJHCheck", PurchaseReceiptKind, false, false},
    {"XSOrder", SalesOrderKind, true, false},
    {"XSReOrder", SalesReturnOrderKind, true, true},
    {"CKXSCheck", SalesDeliveryKind, true, false},
    {"JHPay", PaymentKind, false, false, Family::Money},
    {"XSReceive", GatheringKind, true, false, Family::Money},
    {"JHExpense", PurchaseExpenseKind, false, false, Family::Expense},
    {"XSExpens", SalesExpenseKind, true, false, Family::Expense},
};

const FileKind *findKind(const QString &kind)
{
    for (const FileKind &k : fileKinds)
        if (kind == QLatin1String(k.kind))
            return &k;
    return nullptr;
}

// Header keys given by a code, with the look-up that finds the row and what it is called.
struct CodedColumn
{
    const char *column;
    int tag;
    const char *what;
};
const CodedColumn codedColumns[] = {
    {"SupplierNo", 1, "supplier"}, {"ClientNo", 2, "client"},         {"StoreNo", 3, "warehouse"},
    {"RePayType", 4, "account"},   {"DepartmentNo", 5, "department"}, {"EmployeeNo", 6, "salesman"},
};

// A bad bill: its message, said with its position by the caller.
struct Bad
{
    QString text;
};

[[noreturn]] void fail(const QString &text)
{
    throw Bad {text};
}

void need(const QString &refusal)
{
    if (!refusal.isEmpty())
        fail(refusal);
}

void need(const LineMessage &m)
{
    if (m.kind == LineMessage::Error)
        fail(m.text);
}

QDateTime dateOf(const QJsonValue &v, const QString &key)
{
    const QDate d = QDate::fromString(v.toString(), Qt::ISODate);
    if (!d.isValid())
        fail(QStringLiteral("%1 is not a date (YYYY-MM-DD): %2")
                 .arg(key,
                      QString::fromUtf8(
                          QJsonDocument(QJsonArray {v}).toJson(QJsonDocument::Compact))));
    return QDateTime(d, QTime(0, 0));
}

double numberOf(const QJsonValue &v, const QString &key)
{
    if (!v.isDouble())
        fail(QStringLiteral("%1 must be a number").arg(key));
    return v.toDouble();
}

class BillFileReader
{
public:
    BillFileReader(Connection &book, Connection &registry, const Session &session)
        : m_book(book)
        , m_registry(registry)
        , m_session(session)
    { }

    FileBillResult enter(const QJsonObject &o, bool audit);

private:
    void header(BillDocument &bill, const FileKind &kind, const QJsonObject &h);
    void line(BillDocument &bill, const FileKind &kind, const QJsonObject &l);
    void moneyLine(BillDocument &bill, const FileKind &kind, const QJsonObject &l);
    void expenseLine(BillDocument &bill, const QJsonObject &l);
    QString resolve(const QString &ref) const;

    Connection &m_book;
    Connection &m_registry;
    const Session &m_session;
    QHash<QString, QString> m_entered; // ref → number, in this file
};

QString BillFileReader::resolve(const QString &ref) const
{
    if (m_entered.contains(ref))
        return m_entered.value(ref);
    const QString imported = ImportedBill(m_book, ref);
    return imported.isEmpty() ? ref : imported; // else an existing bill's own number
}

void BillFileReader::header(BillDocument &bill, const FileKind &kind, const QJsonObject &h)
{
    const bool check = !bill.dtsMain.hasField(QStringLiteral("SettleTypeFlag"));
    const bool goods = kind.family == Family::Goods;
    // The options first: choosing one clears the boxes it does not use.
    if (h.contains(QLatin1String("InOutTypeNo"))) {
        const int type = int(numberOf(h.value(QLatin1String("InOutTypeNo")), "InOutTypeNo"));
        if (!check || !goods || (type != 1 && type != 2))
            fail(QStringLiteral("InOutTypeNo must be 1 or 2, on receipts and deliveries only"));
        bill.setHeader(QStringLiteral("InOutTypeNo"), type);
    }
    if (h.contains(QLatin1String("SettleTypeFlag"))) {
        if (check)
            fail(QStringLiteral("SettleTypeFlag belongs to orders"));
        need(bill.setSettleType(
            int(numberOf(h.value(QLatin1String("SettleTypeFlag")), "SettleTypeFlag"))));
    }
    if (h.contains(QLatin1String("PayType"))) {
        const int type = int(numberOf(h.value(QLatin1String("PayType")), "PayType"));
        if (kind.family != Family::Money || type < 1 || type > 5)
            fail(QStringLiteral("PayType must be 1 to 5, on payments and gatherings only"));
        SetPayType(bill, type);
    }
    if (h.contains(QLatin1String("ExpenseType"))) {
        const int type = int(numberOf(h.value(QLatin1String("ExpenseType")), "ExpenseType"));
        if (kind.family != Family::Expense || type < 1 || type > 3)
            fail(QStringLiteral("ExpenseType must be 1, 2 or 3, on expense bills only"));
        const TradeSide &side = kind.sales ? SalesSide() : PurchaseSide();
        bill.setHeader(QStringLiteral("ExpenseType"),
                       QString::fromUtf8(ExpenseTextsOf(side).types[type - 1]));
    }
    if (h.contains(QLatin1String("CollateType"))) {
        if (!check || kind.family == Family::Money)
            fail(QStringLiteral("CollateType belongs to receipts, deliveries and expense bills"));
        need(bill.setPaid(numberOf(h.value(QLatin1String("CollateType")), "CollateType") == 1));
    }
    for (auto it = h.begin(); it != h.end(); ++it) {
        const QString key = it.key();
        if (key == QLatin1String("InOutTypeNo") || key == QLatin1String("SettleTypeFlag")
            || key == QLatin1String("CollateType") || key == QLatin1String("PayType")
            || key == QLatin1String("ExpenseType"))
            continue;
        const CodedColumn *coded = nullptr;
        for (const CodedColumn &c : codedColumns)
            if (key == QLatin1String(c.column))
                coded = &c;
        if (coded && bill.dtsMain.hasField(key)) {
            if (!bill.lookupCode(coded->tag, it.value().toString()))
                fail(QStringLiteral("\"%1\" is not the code of any %2")
                         .arg(it.value().toString(), QLatin1String(coded->what)));
        } else if (key == QLatin1String("OrderDate")
                   || (key == QLatin1String("DeliveryDate") && bill.dtsMain.hasField(key))) {
            bill.setHeader(key, dateOf(it.value(), key));
        } else if ((key == QLatin1String("PreAmount") && !check)
                   || (key == QLatin1String("Amount") && kind.family == Family::Money)) {
            bill.setHeader(key, numberOf(it.value(), key));
        } else if (key == QLatin1String("Memo")) {
            bill.setHeader(key, it.value().toString());
        } else {
            fail(QStringLiteral("%1 is not a header column a %2 takes from a file")
                     .arg(key, QLatin1String(kind.kind)));
        }
    }
}

void BillFileReader::moneyLine(BillDocument &bill, const FileKind &kind, const QJsonObject &l)
{
    const TradeSide &side = kind.sales ? SalesSide() : PurchaseSide();
    for (auto it = l.begin(); it != l.end(); ++it)
        if (it.key() != QLatin1String("settles") && it.key() != QLatin1String("NowCollated")
            && it.key() != QLatin1String("Adjust") && it.key() != QLatin1String("Memo"))
            fail(QStringLiteral("%1 is not a key of a payment's line").arg(it.key()));
    if (!PayTypeSettles(bill.header(QStringLiteral("PayType")).toInt()))
        fail(QString::fromUtf8(NoLinesForTypeMessage));
    static const QRegularExpression pattern(QStringLiteral("^@(.+)$"));
    const auto m = pattern.match(l.value(QLatin1String("settles")).toString());
    if (!m.hasMatch())
        fail(QStringLiteral("settles must read \"@ref\""));
    const QString number = resolve(m.captured(1));
    // The bill as the open-bill list offers it to this partner, and only then.
    BuiltCondition c = OpenBillsCondition(side, bill.header(side.partnerKey).toString());
    c.sql += QStringLiteral(" AND a.PDOrderNo=:settled");
    c.params.insert(QStringLiteral("settled"), number);
    DataSet rows;
    OpenDataSet(m_book, rows, FillDataSql(GetDataSql(m_book, OpenBillsDataNo(side)), c.sql),
                c.params);
    if (rows.isEmpty())
        fail(QString::fromUtf8(NotSettleableMessage).arg(number));
    const QStringList hints = ImportOpenBills(bill, side, rows, {0});
    if (!hints.isEmpty())
        fail(hints.first());
    int row = bill.dtsDetail.rowCount() - 1;
    for (const char *key : {"NowCollated", "Adjust"})
        if (l.contains(QLatin1String(key)))
            need(bill.editLine(row, QString::fromLatin1(key),
                               numberOf(l.value(QLatin1String(key)), key)));
    if (l.contains(QLatin1String("Memo")))
        need(bill.editLine(row, QStringLiteral("Memo"), l.value(QLatin1String("Memo")).toString()));
}

void BillFileReader::expenseLine(BillDocument &bill, const QJsonObject &l)
{
    for (auto it = l.begin(); it != l.end(); ++it)
        if (it.key() != QLatin1String("ExpenseCode") && it.key() != QLatin1String("Amount")
            && it.key() != QLatin1String("Memo"))
            fail(QStringLiteral("%1 is not a key of an expense line").arg(it.key()));
    const QString code = l.value(QLatin1String("ExpenseCode")).toString();
    const int row = bill.appendLine();
    if (!SetExpenseItem(bill, row, code))
        fail(QStringLiteral("\"%1\" is not the code of any expense or income item").arg(code));
    SetExpenseAmount(bill, row, numberOf(l.value(QLatin1String("Amount")), "Amount"));
    if (l.contains(QLatin1String("Memo"))) {
        BillLine line = bill.line(row);
        SetLineValue(line, QStringLiteral("Memo"), l.value(QLatin1String("Memo")).toString());
        bill.setLine(row, line);
    }
}

void BillFileReader::line(BillDocument &bill, const FileKind &kind, const QJsonObject &l)
{
    if (kind.family == Family::Money)
        return moneyLine(bill, kind, l);
    if (kind.family == Family::Expense)
        return expenseLine(bill, l);
    static const QStringList known
        = {QStringLiteral("GoodsCode"), QStringLiteral("BarCode"), QStringLiteral("Unit"),
           QStringLiteral("Quantity"),  QStringLiteral("Price"),   QStringLiteral("TaxRate"),
           QStringLiteral("Discount"),  QStringLiteral("Memo"),    QStringLiteral("from")};
    for (auto it = l.begin(); it != l.end(); ++it)
        if (!known.contains(it.key()))
            fail(QStringLiteral("%1 is not a line key").arg(it.key()));
    const int given = int(l.contains(QLatin1String("GoodsCode")))
        + int(l.contains(QLatin1String("BarCode"))) + int(l.contains(QLatin1String("from")));
    if (given != 1)
        fail(QStringLiteral("a line gives its goods by one of GoodsCode, BarCode or from"));
    int row = -1;
    bool baseUnit = true;
    if (l.contains(QLatin1String("from"))) {
        static const QRegularExpression pattern(QStringLiteral("^@([^#]+)#([1-9][0-9]*)$"));
        const auto m = pattern.match(l.value(QLatin1String("from")).toString());
        if (!m.hasMatch())
            fail(QStringLiteral("from must read \"@ref#line\""));
        if (l.contains(QLatin1String("Unit")) || l.contains(QLatin1String("Price")))
            fail(QStringLiteral("a line taken over keeps its source's unit and price"));
        const TradeSide &side = kind.sales ? SalesSide() : PurchaseSide();
        need(TakeOverLine(bill, side, resolve(m.captured(1)), m.captured(2).toInt(),
                          kind.returnOrder, &row));
        const BillLine taken = bill.line(row);
        baseUnit = LineNumber(taken, QStringLiteral("UnitRate")) == 1.0;
    } else {
        std::optional<GoodsFound> found;
        if (l.contains(QLatin1String("GoodsCode"))) {
            const QString code = l.value(QLatin1String("GoodsCode")).toString();
            const QString goodsNo = m_book
                                        .scalar(QStringLiteral("SELECT GoodsNo FROM JBGoods "
                                                               "WHERE GoodsCode=:c"),
                                                {{QStringLiteral("c"), code}})
                                        .toString();
            if (goodsNo.isEmpty())
                fail(QStringLiteral("\"%1\" is not the code of any goods").arg(code));
            found = GoodsFound {ReadGoods(m_book, goodsNo), QString(), 0};
        } else {
            found = FindGoodsForScan(m_book, l.value(QLatin1String("BarCode")).toString());
            if (!found || found->goods.isEmpty())
                fail(QString::fromUtf8(BarCodeNotFoundMessage));
        }
        if (!l.contains(QLatin1String("Quantity")))
            fail(QStringLiteral("the line has no Quantity"));
        row = bill.appendLine();
        bill.fillLineFromGoods(row, found->goods,
                               l.value(QLatin1String("BarCode")).toString().trimmed());
        QString unit = l.value(QLatin1String("Unit")).toString().trimmed();
        if (unit.isEmpty() && found->unitType != 0)
            unit = UnitOfType(bill.line(row), found->unitType);
        if (!unit.isEmpty()
            && unit != LineValue(bill.line(row), QStringLiteral("BaseUnit")).toString()) {
            need(bill.setLineUnit(row, unit));
            baseUnit = false;
        }
    }
    // Quantity and price count in the line's unit.
    if (l.contains(QLatin1String("Quantity"))
        && numberOf(l.value(QLatin1String("Quantity")), "Quantity") == 0)
        fail(QString::fromUtf8(QuantityZeroMessage));
    if (l.contains(QLatin1String("Quantity")))
        need(bill.editLine(row,
                           baseUnit ? QStringLiteral("Quantity") : QStringLiteral("UnitQuantity"),
                           numberOf(l.value(QLatin1String("Quantity")), "Quantity")));
    if (l.contains(QLatin1String("Price")))
        need(bill.editLine(row, baseUnit ? QStringLiteral("Price") : QStringLiteral("UnitPrice"),
                           numberOf(l.value(QLatin1String("Price")), "Price")));
    for (const char *key : {"Discount", "TaxRate"})
        if (l.contains(QLatin1String(key)))
            need(bill.editLine(row, QString::fromLatin1(key),
                               numberOf(l.value(QLatin1String(key)), key)));
    if (l.contains(QLatin1String("Memo")))
        need(bill.editLine(row, QStringLiteral("Memo"), l.value(QLatin1String("Memo")).toString()));
}

FileBillResult BillFileReader::enter(const QJsonObject &o, bool audit)
{
    static const QStringList known
        = {QStringLiteral("ref"), QStringLiteral("kind"), QStringLiteral("header"),
           QStringLiteral("lines"), QStringLiteral("settles")};
    for (auto it = o.begin(); it != o.end(); ++it)
        if (!known.contains(it.key()))
            fail(QStringLiteral("%1 is not a key of a bill").arg(it.key()));
    FileBillResult r;
    r.ref = o.value(QLatin1String("ref")).toString().trimmed();
    if (r.ref.isEmpty())
        fail(QStringLiteral("the bill has no ref"));
    const FileKind *kind = findKind(o.value(QLatin1String("kind")).toString());
    if (!kind)
        fail(QStringLiteral("\"%1\" is not a kind of bill a file can give")
                 .arg(o.value(QLatin1String("kind")).toString()));
    r.number = ImportedBill(m_book, r.ref);
    if (!r.number.isEmpty()) {
        r.alreadyEntered = true;
        m_entered.insert(r.ref, r.number);
        return r;
    }
    QJsonArray lines = o.value(QLatin1String("lines")).toArray();
    if (o.contains(QLatin1String("settles"))) {
        if (kind->family != Family::Money)
            fail(QStringLiteral("a %1 settles no bills").arg(QLatin1String(kind->kind)));
        // One bill settled in full: the shorthand of a single line.
        lines.append(QJsonObject {{QStringLiteral("settles"), o.value(QLatin1String("settles"))}});
    }
    BillDocument bill(m_book, m_registry, m_session, kind->bill());
    need(bill.OpenBill());
    need(bill.NewBill());
    header(bill, *kind, o.value(QLatin1String("header")).toObject());
    for (int i = 0; i < lines.size(); ++i) {
        try {
            line(bill, *kind, lines.at(i).toObject());
        } catch (const Bad &b) {
            fail(QStringLiteral("line %1: %2").arg(i + 1).arg(b.text));
        }
    }
    // A payment that settles bills pays what its lines settle, unless the file says otherwise.
    if (kind->family == Family::Money
        && !o.value(QLatin1String("header")).toObject().contains(QLatin1String("Amount"))
        && PayTypeSettles(bill.header(QStringLiteral("PayType")).toInt()))
        bill.setHeader(QStringLiteral("Amount"),
                       RoundMoney(bill.lineSum(QStringLiteral("Amount"))));
    bill.importRef = r.ref;
    need(bill.SaveBill());
    r.number = bill.strMTableIDValue;
    m_entered.insert(r.ref, r.number);
    if (audit) {
        const QString why = bill.AuditBill();
        if (!why.isEmpty())
            fail(QStringLiteral("saved as %1, not audited: %2").arg(r.number, why));
    }
    return r;
}

} // namespace

const BillKind *FileBillKind(const QString &kind)
{
    const FileKind *k = findKind(kind);
    return k ? &k->bill() : nullptr;
}

QString ImportBillFile(Connection &book, Connection &registry, const Session &session,
                       const QByteArray &json, bool audit,
                       const std::function<void(const FileBillResult &)> &entered)
{
    QJsonParseError parse {};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parse);
    if (doc.isNull())
        return QStringLiteral("The file is not JSON: %1 at byte %2")
            .arg(parse.errorString())
            .arg(parse.offset);
    if (!doc.isObject() || !doc.object().value(QLatin1String("bills")).isArray())
        return QStringLiteral("The file holds no \"bills\" list.");
    const QJsonArray bills = doc.object().value(QLatin1String("bills")).toArray();
    BillFileReader reader(book, registry, session);
    for (int i = 0; i < bills.size(); ++i) {
        const QJsonObject o = bills.at(i).toObject();
        try {
            const FileBillResult r = reader.enter(o, audit);
            if (entered)
                entered(r);
        } catch (const Bad &b) {
            const QString ref = o.value(QLatin1String("ref")).toString();
            return QStringLiteral("bill %1%2: %3")
                .arg(i + 1)
                .arg(ref.isEmpty() ? QString() : QStringLiteral(" (ref \"%1\")").arg(ref), b.text);
        }
    }
    return {};
}

} // namespace vorta
