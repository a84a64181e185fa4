/*
 * Reads a JSON bill file and enters each bill through the same BillDocument steps an edit window
 * uses. ImportBillFile checks the size, the parse, the sole "bills" key and any duplicate keys,
 * then hands each bill to BillFileReader::enter. enter validates the bill's keys, fills the header
 * and then each goods, money or expense line, saves the bill and, if asked, audits it. Bills name
 * each other as "@ref": m_entered holds the numbers given in this run, and ImportedBill finds refs
 * stored by earlier runs, so a rerun skips bills already entered and audits those left unaudited.
 * Every problem throws Bad, which stops the run at that bill with its position in the text.
 */
#include "bills/purchase_sales/billfile.h"
#include "bills/purchase_sales/tradeoptions.h"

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
#include "platform/numbers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <cmath>
#include <cstring>

namespace vorta {

namespace {

// A kind of bill a file names, with how its lines are taken over.
enum class Family { Goods, Money, Expense };

// Maps a file's kind name to its BillKind and to the flags the line readers need; family defaults
// to Goods, so the six goods rows leave it out.
struct FileKind
{
    const char *kind;
    const BillKind &(*bill)();
    bool sales;
    bool returnOrder; // lines "from" an order are what it received (delivered)
    Family family = Family::Goods;
};

// findKind returns the first row whose name matches exactly, case included; tableOfNumber queries
// the header table of each row.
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

// Header keys given by a code, with the look-up that finds the row (and names it).
struct CodedColumn
{
    const char *column;
    const char *lookup;
};
// Only these header keys are given as codes, and each is applied only when the bill's header has
// that column, so ClientNo on a purchase falls through to the unknown-key refusal.
const CodedColumn codedColumns[] = {
    {"SupplierNo", "supplier"}, {"ClientNo", "client"},         {"StoreNo", "warehouse"},
    {"RePayType", "account"},   {"DepartmentNo", "department"}, {"EmployeeNo", "salesman"},
};

// A bad bill: its message, said with its position by the caller.
struct Bad
{
    QString text;
};

// Bad unwinds to the per-line catch in enter, which prefixes the line number, and then to the
// per-bill catch in ImportBillFile, which prefixes the bill's position and ref.
[[noreturn]] void fail(const QString &text)
{
    throw Bad {text};
}

// A non-empty refusal becomes Bad; the LineMessage overload fails only on Error, so a Hint lets
// the edit stand.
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

// Renders a value as it appears in JSON by wrapping it in an array, serialising compactly and
// cutting off the brackets: the text abc shows as "abc", quotes included.
QString shown(const QJsonValue &v)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray {v}).toJson(QJsonDocument::Compact))
        .mid(1)
        .chopped(1);
}

// Text of the file: a JSON string, never an object or a number read as "", and without NUL,
// which one backend would store and the other refuse.
QString textOf(const QJsonValue &v, const QString &key)
{
    if (!v.isString())
        fail(QStringLiteral("%1 must be text, not %2").arg(key, shown(v)));
    const QString t = v.toString();
    if (t.contains(QChar(0)))
        fail(QStringLiteral("%1 contains a NUL character").arg(key));
    return t;
}

// Only an exact YYYY-MM-DD passes. The pattern rejects times and other layouts before Qt parses,
// and QDate rejects impossible days such as month 13; the result is midnight of that day.
QDateTime dateOf(const QJsonValue &v, const QString &key)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}$"));
    const QString text = v.isString() ? v.toString() : QString();
    const QDate d = pattern.match(text).hasMatch() ? QDate::fromString(text, Qt::ISODate) : QDate();
    if (!d.isValid())
        fail(QStringLiteral("%1 is not a date (YYYY-MM-DD): %2").arg(key, shown(v)));
    return QDateTime(d, QTime(0, 0));
}

// A figure of the file: a JSON number, finite and within the bound.
double numberOf(const QJsonValue &v, const QString &key)
{
    // NumberRefusal decides finiteness and the bound, and its text is passed on as the refusal.
    if (!v.isDouble())
        fail(QStringLiteral("%1 must be a number").arg(key));
    const QString refusal = NumberRefusal(v.toDouble(), key);
    if (!refusal.isEmpty())
        fail(refusal);
    return v.toDouble();
}

// An option given by a small whole number.
int optionOf(const QJsonValue &v, const QString &key)
{
    const double d = numberOf(v, key);
    if (d != std::floor(d))
        fail(QStringLiteral("%1 must be a whole number").arg(key));
    return int(d);
}

QJsonObject objectOf(const QJsonValue &v, const QString &key)
{
    if (!v.isObject())
        fail(QStringLiteral("%1 must be an object").arg(key));
    return v.toObject();
}

// JSON lets an object name a key twice and readers keep one of the two silently; a bill file
// that does is refused, so no value the sender wrote is dropped. The document is already known
// to be well formed.
class DuplicateKeys
{
public:
    // Scans the raw bytes itself because QJsonDocument keeps only one of two equal keys. It relies
    // on the earlier successful parse for well-formedness and does no syntax checking of its own.
    explicit DuplicateKeys(const QByteArray &json)
        : m_s(json)
    { }

    // The first key named twice in one object, with the bill it is in (-1: outside the bills)
    // and its byte offset; empty when there is none.
    QString find(int *bill, qsizetype *offset)
    {
        // The recursive scan stops at the first duplicate by throwing Found, which is turned into
        // the out-parameters here.
        try {
            value(0, false);
        } catch (const Found &f) {
            *bill = f.bill;
            *offset = f.offset;
            return f.key;
        }
        return {};
    }

private:
    struct Found
    {
        QString key;
        int bill;
        qsizetype offset;
    };

    // Skips only the four JSON whitespace bytes.
    void space()
    {
        while (m_i < m_s.size()
               && (m_s[m_i] == ' ' || m_s[m_i] == '\t' || m_s[m_i] == '\n' || m_s[m_i] == '\r'))
            ++m_i;
    }

    // Entered with m_i on the opening quote and leaves it just past the closing one; a backslash
    // skips the byte after it, so an escaped quote does not end the string. Keys without escapes
    // are taken from the bytes directly, and escaped ones are decoded by Qt, so an escaped and a
    // plain spelling of one key compare equal.
    QString string()
    {
        const qsizetype begin = m_i++;
        bool escaped = false;
        while (m_i < m_s.size() && m_s[m_i] != '"') {
            if (m_s[m_i] == '\\') {
                escaped = true;
                ++m_i;
            }
            ++m_i;
        }
        ++m_i;
        const QByteArray raw = m_s.mid(begin, m_i - begin);
        if (!escaped)
            return QString::fromUtf8(raw.mid(1, raw.size() - 2));
        return QJsonDocument::fromJson('[' + raw + ']').array().at(0).toString();
    }

    // bills: this value is the file's list of bills.
    void value(int depth, bool bills)
    {
        // depth is 0 only for the top value, and bills is true only for the value of the top
        // object's "bills" key. Inside that list m_bill holds each element's index and returns to
        // -1 afterwards, which is what find reports.
        space();
        if (m_i >= m_s.size())
            return;
        const char c = m_s[m_i];
        if (c == '{') {
            ++m_i;
            QSet<QString> keys;
            for (;;) {
                space();
                if (m_s[m_i] == '}') {
                    ++m_i;
                    return;
                }
                // Commas between members are stepped over here; after a key, the single byte
                // skipped is the colon.
                if (m_s[m_i] == ',') {
                    ++m_i;
                    continue;
                }
                // The offset reported is that of the key's opening quote.
                const qsizetype at = m_i;
                const QString key = string();
                if (keys.contains(key))
                    throw Found {key, m_bill, at};
                keys.insert(key);
                space();
                ++m_i; // ':'
                // Each object gets its own key set, so equal keys in different objects or at
                // different depths are not duplicates.
                value(depth + 1, depth == 0 && key == QLatin1String("bills"));
            }
        }
        if (c == '[') {
            ++m_i;
            for (int element = 0;; ++element) {
                space();
                if (m_s[m_i] == ']') {
                    ++m_i;
                    if (bills)
                        m_bill = -1;
                    return;
                }
                // A comma before an element is consumed here, so element counts list positions
                // from 0 for the bill index.
                if (m_s[m_i] == ',') {
                    ++m_i;
                    space();
                }
                if (bills)
                    m_bill = element;
                value(depth + 1, false);
            }
        }
        if (c == '"') {
            string();
            return;
        }
        // Numbers, true, false and null are skipped up to the next delimiter or whitespace.
        while (m_i < m_s.size() && !strchr(",]} \t\r\n", m_s[m_i]))
            ++m_i;
    }

    const QByteArray &m_s;
    qsizetype m_i = 0;
    int m_bill = -1;
};

// The header table a bill number belongs to, among the kinds a file may give; empty when no
// bill has it.
QString tableOfNumber(Connection &book, const QString &number)
{
    // Builds one UNION ALL with a SELECT per header table, each yielding its own table name as a
    // literal when it holds the number; removeDuplicates makes kinds that share a header table
    // query it once.
    QStringList parts;
    for (const FileKind &k : fileKinds)
        parts << QStringLiteral("SELECT '%1' FROM %1 WHERE OrderNo=:n").arg(k.bill().headerTable);
    parts.removeDuplicates();
    return book.scalar(parts.join(QStringLiteral(" UNION ALL ")), {{QStringLiteral("n"), number}})
        .toString();
}

// Control characters here are codes below 0x20 and DEL; every character above ASCII passes.
bool hasControlCharacter(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    return false;
}

// One reader serves a whole file, so m_entered lets a later bill resolve the ref of an earlier one
// entered in the same run.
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
    QString resolve(const QString &name) const;
    void auditEntered(const FileKind &kind, FileBillResult &r);

    Connection &m_book;
    Connection &m_registry;
    const Session &m_session;
    QHash<QString, QString> m_entered; // ref → number, in this file
};

// "@name": the ref of a bill of this file or entered before, else a bill's own number. A name
// that is both a ref and the number of another bill is refused: which one was meant cannot be
// told.
QString BillFileReader::resolve(const QString &name) const
{
    // Lookup order: refs of this run, then refs recorded by earlier runs through ImportedBill, and
    // otherwise the name is taken unchanged as a bill number. If X was entered as P001 but X is
    // also some bill's number, the name is refused as ambiguous.
    QString byRef = m_entered.value(name);
    if (byRef.isEmpty())
        byRef = ImportedBill(m_book, name);
    if (byRef.isEmpty())
        return name;
    // byRef equal to name lets through a ref whose own number is the same text.
    if (byRef != name && !tableOfNumber(m_book, name).isEmpty())
        fail(QStringLiteral("\"@%1\" names both the bill entered as ref \"%1\" (%2) and the bill "
                            "numbered %1")
                 .arg(name, byRef));
    return byRef;
}

void BillFileReader::header(BillDocument &bill, const FileKind &kind, const QJsonObject &h)
{
    // check marks headers without SettleTypeFlag, that is, every kind except orders; goods
    // separates receipts and deliveries from money and expense bills.
    const bool check = !bill.dtsMain.hasField(QStringLiteral("SettleTypeFlag"));
    const bool goods = kind.family == Family::Goods;
    // The options first: choosing one clears the boxes it does not use.
    if (h.contains(QLatin1String("InOutTypeNo"))) {
        const int type = optionOf(h.value(QLatin1String("InOutTypeNo")), "InOutTypeNo");
        // InOutTypeNo is accepted only on goods receipts and deliveries, with the value 1 or 2.
        if (!check || !goods || (type != 1 && type != 2))
            fail(QStringLiteral("InOutTypeNo must be 1 or 2, on receipts and deliveries only"));
        bill.setHeader(QStringLiteral("InOutTypeNo"), type);
    }
    if (h.contains(QLatin1String("SettleTypeFlag"))) {
        if (check)
            fail(QStringLiteral("SettleTypeFlag belongs to orders"));
        const int type = optionOf(h.value(QLatin1String("SettleTypeFlag")), "SettleTypeFlag");
        if (type < 0 || type > 3)
            fail(QStringLiteral("SettleTypeFlag must be 0 to 3"));
        need(SetSettlement(bill, type));
    }
    if (h.contains(QLatin1String("PayType"))) {
        const int type = optionOf(h.value(QLatin1String("PayType")), "PayType");
        if (kind.family != Family::Money || type < 1 || type > 5)
            fail(QStringLiteral("PayType must be 1 to 5, on payments and gatherings only"));
        SetPayType(bill, type);
    }
    if (h.contains(QLatin1String("ExpenseType"))) {
        const int type = optionOf(h.value(QLatin1String("ExpenseType")), "ExpenseType");
        if (kind.family != Family::Expense || type < 1 || type > 3)
            fail(QStringLiteral("ExpenseType must be 1, 2 or 3, on expense bills only"));
        // The file gives ExpenseType as 1 to 3, and the header stores the matching entry of the
        // side's type texts, at index type-1.
        const TradeSide &side = kind.sales ? SalesSide() : PurchaseSide();
        bill.setHeader(QStringLiteral("ExpenseType"),
                       QString::fromUtf8(ExpenseTextsOf(side).types[type - 1]));
    }
    if (h.contains(QLatin1String("CollateType"))) {
        if (!check || kind.family == Family::Money)
            fail(QStringLiteral("CollateType belongs to receipts, deliveries and expense bills"));
        const int type = optionOf(h.value(QLatin1String("CollateType")), "CollateType");
        if (type != 0 && type != 1)
            fail(QStringLiteral("CollateType must be 0 or 1"));
        need(SetPaidOnBill(bill, type == 1));
    }
    // The options applied above are skipped here, so key order in the file cannot let an option
    // clear a value that a later key set.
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
        // The code is applied through lookupCode with the look-up's name; a false result refuses
        // the code and names the look-up.
        if (coded && bill.dtsMain.hasField(key)) {
            const QString code = textOf(it.value(), key);
            if (!bill.lookupCode(QLatin1String(coded->lookup), code))
                fail(QStringLiteral("\"%1\" is not the code of any %2")
                         .arg(code, QLatin1String(coded->lookup)));
        } else if (key == QLatin1String("OrderDate")
                   || (key == QLatin1String("DeliveryDate") && bill.dtsMain.hasField(key))) {
            bill.setHeader(key, dateOf(it.value(), key));
        } else if ((key == QLatin1String("PreAmount") && !check)
                   || (key == QLatin1String("Amount") && kind.family == Family::Money)) {
            bill.setHeader(key, numberOf(it.value(), key));
        } else if (key == QLatin1String("Memo")) {
            bill.setHeader(key, textOf(it.value(), key));
        } else {
            // Anything else is refused, including a known column on the wrong kind, such as
            // PreAmount on a receipt or Amount on an order.
            fail(QStringLiteral("%1 is not a header column a %2 takes from a file")
                     .arg(key, QLatin1String(kind.kind)));
        }
    }
}

// Only settles, NowCollated, Adjust and Memo are accepted, and only when the header's PayType
// settles bills. The settled bill must be among the open bills offered to the header's partner,
// narrowed by its PDOrderNo. ImportOpenBills then adds it as the last line, whose proposed
// NowCollated and Adjust the file may override.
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
    const auto m = pattern.match(textOf(l.value(QLatin1String("settles")), "settles"));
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
    // Any hint from the import counts as a refusal here, unlike need(), which lets hints pass.
    const QStringList hints = ImportOpenBills(bill, side, rows, {0});
    if (!hints.isEmpty())
        fail(hints.first());
    int row = bill.dtsDetail.rowCount() - 1;
    for (const char *key : {"NowCollated", "Adjust"})
        if (l.contains(QLatin1String(key)))
            need(bill.editLine(row, QString::fromLatin1(key),
                               numberOf(l.value(QLatin1String(key)), key)));
    if (l.contains(QLatin1String("Memo")))
        need(bill.editLine(row, QStringLiteral("Memo"),
                           textOf(l.value(QLatin1String("Memo")), "Memo")));
}

// ExpenseCode and Amount are both required: a missing key reads as an undefined value and fails
// textOf or numberOf. Memo goes through SetLineValue, so it is written only when the line has a
// Memo column.
void BillFileReader::expenseLine(BillDocument &bill, const QJsonObject &l)
{
    for (auto it = l.begin(); it != l.end(); ++it)
        if (it.key() != QLatin1String("ExpenseCode") && it.key() != QLatin1String("Amount")
            && it.key() != QLatin1String("Memo"))
            fail(QStringLiteral("%1 is not a key of an expense line").arg(it.key()));
    const QString code = textOf(l.value(QLatin1String("ExpenseCode")), "ExpenseCode");
    const double amount = numberOf(l.value(QLatin1String("Amount")), "Amount");
    const int row = bill.appendLine();
    if (!SetExpenseItem(bill, row, code))
        fail(QStringLiteral("\"%1\" is not the code of any expense or income item").arg(code));
    SetExpenseAmount(bill, row, amount);
    if (l.contains(QLatin1String("Memo"))) {
        BillLine line = bill.line(row);
        SetLineValue(line, QStringLiteral("Memo"), textOf(l.value(QLatin1String("Memo")), "Memo"));
        bill.setLine(row, line);
    }
}

// A goods line names its goods by exactly one of GoodsCode, BarCode or from. Every figure is
// validated first, then the row is built, then edits follow in a fixed order: quantity, price,
// discount, tax rate, memo. The price comes before the discount because setting a price resets
// Discount to 100.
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
    // Every figure is checked before anything is looked up: the refusal names it.
    std::optional<double> quantity, price, taxRate, discount;
    // Zero is refused, and so is any quantity too small for MovesStock; the message shows the
    // value with 17 significant digits.
    if (l.contains(QLatin1String("Quantity"))) {
        quantity = numberOf(l.value(QLatin1String("Quantity")), "Quantity");
        if (*quantity == 0)
            fail(QString::fromUtf8(QuantityZeroMessage));
        if (!MovesStock(*quantity))
            fail(QString::fromUtf8(QuantityBelowStepMessage).arg(*quantity, 0, 'g', 17));
    }
    if (l.contains(QLatin1String("Price"))) {
        price = numberOf(l.value(QLatin1String("Price")), "Price");
        if (*price < 0)
            fail(QStringLiteral("Price must not be negative"));
    }
    if (l.contains(QLatin1String("TaxRate"))) {
        taxRate = numberOf(l.value(QLatin1String("TaxRate")), "TaxRate");
        // TaxRate is accepted from 0 to 100, both ends included.
        if (*taxRate < 0 || *taxRate > 100)
            fail(QStringLiteral("TaxRate must be from 0 to 100"));
    }
    if (l.contains(QLatin1String("Discount")))
        discount = numberOf(l.value(QLatin1String("Discount")), "Discount");
    const QString memo = l.contains(QLatin1String("Memo"))
        ? textOf(l.value(QLatin1String("Memo")), "Memo")
        : QString();
    int row = -1;
    bool baseUnit = true;
    if (l.contains(QLatin1String("from"))) {
        static const QRegularExpression pattern(QStringLiteral("^@([^#]+)#([1-9][0-9]*)$"));
        const auto m = pattern.match(textOf(l.value(QLatin1String("from")), "from"));
        if (!m.hasMatch())
            fail(QStringLiteral("from must read \"@ref#line\""));
        // A taken-over line keeps its source's unit and price; only its quantity, discount, tax
        // rate and memo may be given.
        if (l.contains(QLatin1String("Unit")) || price)
            fail(QStringLiteral("a line taken over keeps its source's unit and price"));
        const TradeSide &side = kind.sales ? SalesSide() : PurchaseSide();
        need(TakeOverLine(bill, side, resolve(m.captured(1)), m.captured(2).toInt(),
                          kind.returnOrder, &row));
        const BillLine taken = bill.line(row);
        // baseUnit decides whether a given quantity edits Quantity or UnitQuantity, and a source
        // line with UnitRate exactly 1 counts as base.
        baseUnit = LineNumber(taken, QStringLiteral("UnitRate")) == 1.0;
    } else {
        std::optional<GoodsFound> found;
        const QString barCode = l.contains(QLatin1String("BarCode"))
            ? textOf(l.value(QLatin1String("BarCode")), "BarCode")
            : QString();
        if (l.contains(QLatin1String("GoodsCode"))) {
            const QString code = textOf(l.value(QLatin1String("GoodsCode")), "GoodsCode");
            // ReadGoodsList is keyed by code, so an absent code yields an empty map and the
            // refusal.
            QVariantMap goods = ReadGoodsList(m_book, {code}, true).value(code);
            if (goods.isEmpty())
                fail(QStringLiteral("\"%1\" is not the code of any goods").arg(code));
            // A goods given by code has unitType 0, so only an explicit Unit moves it off the base
            // unit.
            found = GoodsFound {std::move(goods), QString(), 0};
        } else {
            found = FindGoodsForScan(m_book, barCode);
            if (!found || found->goods.isEmpty())
                fail(QString::fromUtf8(BarCodeNotFoundMessage));
        }
        // A quantity is required when the goods are named, but not for a from line.
        if (!quantity)
            fail(QStringLiteral("the line has no Quantity"));
        row = bill.appendLine();
        bill.fillLineFromGoods(row, found->goods, barCode.trimmed());
        QString unit = l.contains(QLatin1String("Unit"))
            ? textOf(l.value(QLatin1String("Unit")), "Unit").trimmed()
            : QString();
        // Without a Unit, a bar code of a small or packing unit selects that unit; for example,
        // unitType 2 selects the packing unit.
        if (unit.isEmpty() && found->unitType != 0)
            unit = UnitOfType(bill.line(row), found->unitType);
        // Naming the base unit explicitly keeps baseUnit true and makes no unit change.
        if (!unit.isEmpty()
            && unit != LineValue(bill.line(row), QStringLiteral("BaseUnit")).toString()) {
            need(bill.setLineUnit(row, unit));
            baseUnit = false;
        }
    }
    // Quantity and price count in the line's unit.
    if (quantity)
        need(bill.editLine(row,
                           baseUnit ? QStringLiteral("Quantity") : QStringLiteral("UnitQuantity"),
                           *quantity));
    if (price) {
        // A price given is the original price; a discount given applies to it. Nothing the
        // file gives is replaced by a price the book would propose.
        need(bill.editLine(row, baseUnit ? QStringLiteral("Price") : QStringLiteral("UnitPrice"),
                           *price));
        // OrigPrice is copied from the edited line's Price and Discount is set to 100 with
        // SetLineValue, which bypasses EditLine, so the amounts the price edit computed stay as
        // they are.
        BillLine priced = bill.line(row);
        SetLineValue(priced, QStringLiteral("OrigPrice"),
                     LineNumber(priced, QStringLiteral("Price")));
        SetLineValue(priced, QStringLiteral("Discount"), 100.0);
        bill.setLine(row, priced);
    }
    if (discount) {
        const LineMessage m = bill.editLine(row, QStringLiteral("Discount"), *discount);
        // A goods that takes no discount keeps its price: the discount given is refused, not
        // dropped.
        if (m.kind != LineMessage::None)
            fail(m.text);
    }
    if (taxRate)
        need(bill.editLine(row, QStringLiteral("TaxRate"), *taxRate));
    if (l.contains(QLatin1String("Memo")))
        need(bill.editLine(row, QStringLiteral("Memo"), memo));
}

// A bill of the file entered before, by a run that ended before its audit: audited now, so
// that running the file again completes what a killed run left.
void BillFileReader::auditEntered(const FileKind &kind, FileBillResult &r)
{
    // The stored bill is opened by number, and one that is not shown or is already audited needs
    // nothing. Otherwise it is audited and auditedNow is set; a failed audit becomes a Bad that
    // carries the number.
    BillDocument bill(m_book, m_registry, m_session, kind.bill());
    need(bill.OpenBill(r.number));
    if (!bill.isShown() || bill.isAudited())
        return;
    const QString why = bill.AuditBill();
    if (!why.isEmpty())
        fail(QStringLiteral("entered before as %1, not audited: %2").arg(r.number, why));
    r.auditedNow = true;
}

FileBillResult BillFileReader::enter(const QJsonObject &o, bool audit)
{
    // Checks the bill's keys and ref, then looks the ref up: a ref already stored returns its
    // number, auditing the bill if asked, without reading its header or lines again. A new bill is
    // opened, started, given its header and then its lines, saved carrying importRef, recorded in
    // m_entered and, if asked, audited.
    static const QStringList known
        = {QStringLiteral("ref"), QStringLiteral("kind"), QStringLiteral("header"),
           QStringLiteral("lines"), QStringLiteral("settles")};
    for (auto it = o.begin(); it != o.end(); ++it)
        if (!known.contains(it.key()))
            fail(QStringLiteral("%1 is not a key of a bill").arg(it.key()));
    FileBillResult r;
    if (!o.contains(QLatin1String("ref")))
        fail(QStringLiteral("the bill has no ref"));
    r.ref = textOf(o.value(QLatin1String("ref")), "ref").trimmed();
    if (r.ref.isEmpty())
        fail(QStringLiteral("the bill has no ref"));
    // The length is checked after trimming, against MaxRefLength characters.
    if (r.ref.size() > MaxRefLength)
        fail(QStringLiteral("the ref is longer than %1 characters").arg(MaxRefLength));
    // A ref is printed as "ref<TAB>number": a tab or a line break in it would break that line.
    if (hasControlCharacter(r.ref))
        fail(QStringLiteral("the ref contains a control character (a tab, a line break …)"));
    const QString kindName = textOf(o.value(QLatin1String("kind")), "kind");
    const FileKind *kind = findKind(kindName);
    if (!kind)
        fail(QStringLiteral("\"%1\" is not a kind of bill a file can give").arg(kindName));
    // The kind is checked before this lookup, so even a ref already entered must give a kind the
    // file accepts.
    r.number = ImportedBill(m_book, r.ref);
    if (!r.number.isEmpty()) {
        r.alreadyEntered = true;
        m_entered.insert(r.ref, r.number);
        if (audit)
            auditEntered(*kind, r);
        return r;
    }
    // A ref that is some bill's number would make "@ref" name two bills.
    if (!tableOfNumber(m_book, r.ref).isEmpty())
        fail(QStringLiteral("the ref \"%1\" is the number of a bill already in the book")
                 .arg(r.ref));
    QJsonArray lines;
    if (o.contains(QLatin1String("lines"))) {
        if (!o.value(QLatin1String("lines")).isArray())
            fail(QStringLiteral("lines must be a list"));
        lines = o.value(QLatin1String("lines")).toArray();
    }
    // A bill-level settles is appended as one more line after any lines given, with no NowCollated
    // or Adjust, so the amounts ImportOpenBills proposes apply.
    if (o.contains(QLatin1String("settles"))) {
        if (kind->family != Family::Money)
            fail(QStringLiteral("a %1 settles no bills").arg(QLatin1String(kind->kind)));
        // One bill settled in full: the shorthand of a single line.
        lines.append(QJsonObject {{QStringLiteral("settles"), o.value(QLatin1String("settles"))}});
    }
    const QJsonObject head = o.contains(QLatin1String("header"))
        ? objectOf(o.value(QLatin1String("header")), "header")
        : QJsonObject();
    BillDocument bill(m_book, m_registry, m_session, kind->bill());
    need(bill.OpenBill());
    need(bill.NewBill());
    header(bill, *kind, head);
    // A line's error is rewrapped with its 1-based position, and the bill-level catch then adds
    // the bill's.
    for (int i = 0; i < lines.size(); ++i) {
        try {
            line(bill, *kind, objectOf(lines.at(i), QStringLiteral("a line")));
        } catch (const Bad &b) {
            fail(QStringLiteral("line %1: %2").arg(i + 1).arg(b.text));
        }
    }
    // A payment that settles bills pays what its lines settle, unless the file says otherwise.
    if (kind->family == Family::Money && !head.contains(QLatin1String("Amount"))
        && PayTypeSettles(bill.header(QStringLiteral("PayType")).toInt()))
        bill.setHeader(QStringLiteral("Amount"),
                       RoundMoney(bill.lineSum(QStringLiteral("Amount"))));
    // The ref is set before saving so that the stored bill carries it, which is what ImportedBill
    // finds on a later run.
    bill.importRef = r.ref;
    need(bill.SaveBill());
    r.number = bill.strMTableIDValue;
    m_entered.insert(r.ref, r.number);
    // A failed audit after a successful save reports the saved number; on a rerun ImportedBill
    // finds the ref and auditEntered tries the audit again.
    if (audit) {
        const QString why = bill.AuditBill();
        if (!why.isEmpty())
            fail(QStringLiteral("saved as %1, not audited: %2").arg(r.number, why));
    }
    return r;
}

} // namespace

// Returns the address of the kind's BillKind, or null for a name that fileKinds does not list.
const BillKind *FileBillKind(const QString &kind)
{
    const FileKind *k = findKind(kind);
    return k ? &k->bill() : nullptr;
}

// Returns an empty string when every bill was entered, and otherwise the text of the first
// failure. entered, when set, is called after each bill that succeeds, including bills already
// entered by an earlier run.
QString ImportBillFile(Connection &book, Connection &registry, const Session &session,
                       const QByteArray &json, bool audit,
                       const std::function<void(const FileBillResult &)> &entered)
{
    if (json.size() > MaxBillFileBytes)
        return QString::fromUtf8(BillFileTooLargeMessage);
    QJsonParseError parse {};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parse);
    if (doc.isNull())
        return QStringLiteral("The file is not JSON: %1 at byte %2")
            .arg(parse.errorString())
            .arg(parse.offset);
    // top is read before the isObject check; for an array document doc.object() is empty, so the
    // combined test still refuses it.
    const QJsonObject top = doc.object();
    if (!doc.isObject() || !top.value(QLatin1String("bills")).isArray())
        return QStringLiteral("The file holds no \"bills\" list.");
    for (auto it = top.begin(); it != top.end(); ++it)
        if (it.key() != QLatin1String("bills"))
            return QStringLiteral("%1 is not a key of the file: it holds \"bills\" only.")
                .arg(it.key());
    int duplicateBill = -1;
    qsizetype duplicateAt = 0;
    // The duplicate scan runs only after the parse has succeeded, since the scanner assumes
    // well-formed input.
    const QString duplicate = DuplicateKeys(json).find(&duplicateBill, &duplicateAt);
    if (!duplicate.isEmpty())
        return QStringLiteral("%1the key \"%2\" is given twice in one object (byte %3).")
            .arg(duplicateBill >= 0 ? QStringLiteral("bill %1: ").arg(duplicateBill + 1)
                                    : QStringLiteral("The file: "),
                 duplicate)
            .arg(duplicateAt);
    const QJsonArray bills = top.value(QLatin1String("bills")).toArray();
    BillFileReader reader(book, registry, session);
    for (int i = 0; i < bills.size(); ++i) {
        // o is taken before the isObject check so the catch can still look for a ref; a non-object
        // gives an empty o and an unnamed message.
        const QJsonObject o = bills.at(i).toObject();
        try {
            if (!bills.at(i).isObject())
                fail(QStringLiteral("a bill must be an object"));
            const FileBillResult r = reader.enter(o, audit);
            if (entered)
                entered(r);
        } catch (const Bad &b) {
            const QJsonValue ref = o.value(QLatin1String("ref"));
            // The ref is echoed in the message only when it is a non-empty string without control
            // characters and within MaxRefLength, so a malformed ref is never quoted.
            const bool named = ref.isString() && !ref.toString().isEmpty()
                && !hasControlCharacter(ref.toString()) && ref.toString().size() <= MaxRefLength;
            return QStringLiteral("bill %1%2: %3")
                .arg(i + 1)
                .arg(named ? QStringLiteral(" (ref \"%1\")").arg(ref.toString()) : QString(),
                     b.text);
        }
    }
    return {};
}

} // namespace vorta
