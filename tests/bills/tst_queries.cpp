/*
 * Runs the purchase and sales query windows against a seeded book, once per backend row, and
 * checks what their statements return. init seeds partners with opening balances, a warehouse, one
 * goods item, an expense and a cash account. Each test imports bills through import, then hands a
 * descriptor and a condition to run. run builds statement and parameters the way the window does
 * and loads the rows through a RowLoader while signal spies wait for it to finish. For descriptors
 * with a balance, run applies the running balance and keeps its total in m_balanceTotal, which the
 * balance test reads straight after each list run.
 */
#include "bills/purchase_sales/billfile.h"
#include "core/dictionary.h"
#include "core/rights.h"
#include "platform/rowloader.h"
#include "reports/querywindow.h"
#include "support/bookfixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace vorta;
using namespace vorta::test;

// The query windows of purchase and sales as data: every shipped statement runs on both
// backends under every search field, a summary's totals are its list's, and the payable and
// receivable lists run to the balances the bills posted.
class TestQueries : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The backend rows are global data, so every test function below runs once for each backend.
    void initTestCase_data() { addBackendRows(); }
    void init();
    void cleanup();

    void everyQueryRunsUnderEverySearchField();
    void receiptSummaryDrillsToItsLinesAndBills();
    void balancesRunToWhatTheBillsPosted_data();
    void balancesRunToWhatTheBillsPosted();
    void billReportListsEveryKind();
    void pieKeepsTheLargestAndAnOther();
    void clientsOpenToTheOperatorOnly();

private:
    // The rows of a window's statement, read as the window reads them.
    std::unique_ptr<DataSet> run(const QueryDescriptor &q, const BuiltCondition &condition,
                                 const QList<QuickBox> &boxes = {}, const Condition &fixed = {});
    void import(const QString &bills);
    static const QueryDescriptor &query(const QString &module);
    static double sum(const DataSet &rows, const QString &column);

    TestEnv m_env;
    ServerProfile m_profile;
    BookFixture m_fx;
    QDate m_today = QDate::currentDate();
    // Only run assigns it, and only for descriptors that name a balance, so after a run of any
    // other window it still holds the previous list's total.
    std::optional<double> m_balanceTotal; // of the last list run
};

void TestQueries::init()
{
    VORTA_BACKEND_PROFILE(m_env, m_profile);
    QVERIFY(m_fx.open(m_profile, "Queries"));
    // These openings feed the balance test: s01 starts with 100 payable, c01 with 50 receivable,
    // and s02 at zero with a quote in its name. Account a01 is the RePayType the payment bills
    // name, and tea's reference price is 10.
    m_fx.book->execBatch(
        "INSERT INTO JBSupplier(SupplierNo, SupplierCode, SupplierName, PreAmount, NeedPay, "
        "AdvanceAmount) VALUES('S1', 's01', 'Tea Farm', 100, 100, 0);"
        "INSERT INTO JBSupplier(SupplierNo, SupplierCode, SupplierName, PreAmount, NeedPay, "
        "AdvanceAmount) VALUES('S2', 's02', 'O''Brien Ltd', 0, 0, 0);"
        "INSERT INTO JBClient(ClientNo, ClientCode, ClientName, PreAmount, NeedRecive, "
        "AdvanceAmount) VALUES('C1', 'c01', 'Corner Shop', 50, 50, 0);"
        "INSERT INTO JBstore(StoreNo, StoreCode, StoreName) VALUES('W1', 'w01', 'Main');"
        "INSERT INTO JBGoods(GoodsNo, GoodsCode, GoodsName, BaseUnit, BRefPrice, StopFlag) "
        "VALUES('G1', 'tea', 'Green tea', 'kg', 10, 0);"
        "INSERT INTO JBExpense(ExpenseNo, ExpenseCode, ExpenseName) VALUES('E1', 'fr', "
        "'Freight');"
        "INSERT INTO JBAccountDetail(AccSubjectNo, AccSubjectCode, AccSubjectName, BeginAmount, "
        "Amount) VALUES('A1', 'a01', 'Cash', 1000, 1000);");
}

void TestQueries::cleanup()
{
    // Pairs with the open in init, which runs again before the next test function and inserts the
    // same keys.
    m_fx.close(m_profile);
}

const QueryDescriptor &TestQueries::query(const QString &module)
{
    const QueryDescriptor *q = FindQueryDescriptor(module);
    // qFatal ends the whole run, so a module with no descriptor fails loudly instead of being
    // dereferenced.
    if (!q)
        qFatal("no query window %s", qPrintable(module));
    return *q;
}

double TestQueries::sum(const DataSet &rows, const QString &column)
{
    double total = 0;
    // A null or non-numeric cell counts as 0, so a sum over no rows is 0.
    for (int i = 0; i < rows.rowCount(); ++i)
        total += rows.value(i, column).toDouble();
    return total;
}

std::unique_ptr<DataSet> TestQueries::run(const QueryDescriptor &q, const BuiltCondition &condition,
                                          const QList<QuickBox> &boxes, const Condition &fixed)
{
    const QString sql = GetDataSql(*m_fx.book, q.dataNo);
    // The loader fills the rows through a pointer; the heap object keeps that address fixed and is
    // handed to the caller whole.
    auto out = std::make_unique<DataSet>();
    DataSet &rows = *out;
    RowLoader loader;
    // Both spies exist before start, so a signal emitted while the load starts is still caught.
    QSignalSpy done(&loader, &RowLoader::finished);
    QSignalSpy failed(&loader, &RowLoader::failed);
    // As the window puts it together: the fixed condition always holds.
    const QString statement
        = QueryStatement(sql, fixed.sql, q.ownSearch ? BuiltCondition() : condition);
    // Windows with their own search read their conditions only from parameters bound from the
    // quick boxes, so the built condition is dropped from the statement and its parameters are not
    // used.
    Params params = q.ownSearch ? QueryParameters(statement, boxes) : condition.params;
    // The fixed condition's parameters are added last, so its placeholders are bound whichever
    // path produced the others.
    for (auto it = fixed.params.cbegin(); it != fixed.params.cend(); ++it)
        params.insert(it.key(), it.value());
    loader.start(m_profile, "Queries", statement, params, &rows);
    // A timeout or failure only warns with the module and the error text; the rows stay empty or
    // partial and the caller's checks are what fail.
    if (!done.wait(30000) || !failed.isEmpty())
        qWarning("%s: %s", qPrintable(q.moduleNo),
                 failed.isEmpty() ? "no answer" : qPrintable(failed.first().first().toString()));
    // Windows without a balance leave m_balanceTotal as it was.
    if (!q.balance.isEmpty())
        m_balanceTotal = ApplyRunningBalance(rows, q.balance);
    return out;
}

void TestQueries::import(const QString &bills)
{
    // Callers pass comma-separated bill objects, which are wrapped into the bills array here; a
    // non-empty return is the reason the import was refused.
    const QString why = ImportBillFile(*m_fx.book, *m_fx.registry, m_fx.session,
                                       QString("{\"bills\": [%1]}").arg(bills).toUtf8(), true,
                                       [](const FileBillResult &) {});
    // QVERIFY2 returns only from this helper: the test is marked failed, but the caller carries
    // on.
    QVERIFY2(why.isEmpty(), qPrintable(why));
}

static QList<QuickBox> monthBoxes(const QString &field, const QDate &today)
{
    // Both boxes search the same field: the first has tag 31 and the month's first day, its copy
    // tag 32 and the month's last. Callers rely on index 0 being the start and index 1 the end.
    const PeriodRange month = RangeOf(Period::ThisMonth, today);
    QuickBox from {field, "Date", 31, 0, {}, {}, {}, {}};
    from.date = month.begin;
    QuickBox to = from;
    to.tag = 32;
    to.date = month.end;
    return {from, to};
}

void TestQueries::everyQueryRunsUnderEverySearchField()
{
    import(R"({"ref": "r1", "kind": "CKJHCheck", "header": {"SupplierNo": "s01", "StoreNo": "w01"},
               "lines": [{"GoodsCode": "tea", "Quantity": 4, "Price": 10}]})");
    // The one receipt imported above gives the lists a row. A bill drill may open only these
    // windows; any other target counts as broken.
    const QStringList billWindows = {
        "frmBuyOrder",  "frmBuyReturnOrder", "frmCKJHOrder", "frmSaleOrder", "frmSaleReturnOrder",
        "frmCKXSOrder", "frmJHPay",          "frmXSPay",     "frmJHExpense", "frmXSExpense"};
    // A lower bound, so an empty registry cannot pass the loop with nothing checked.
    QVERIFY(QueryDescriptors().size() >= 28);
    for (const QueryDescriptor &q : QueryDescriptors()) {
        const QString where = q.moduleNo;
        QString error;
        QVERIFY2(!GetDataSql(*m_fx.book, q.dataNo, &error).isEmpty(), qPrintable(where));
        const QList<DictColumn> columns = OpenDataFields(*m_fx.book, q.dataNo, &error);
        QVERIFY2(!columns.isEmpty(), qPrintable(where));
        // Where a row leads is a window that exists.
        const QueryDrill &d = q.drill;
        // List and box drills must name another query window that exists; bill drills and every
        // entry in targets must name a bill window.
        if (d.kind == QueryDrill::Kind::List || d.kind == QueryDrill::Kind::Boxes)
            QVERIFY2(FindQueryDescriptor(d.target), qPrintable(where + " -> " + d.target));
        if (d.kind == QueryDrill::Kind::Bill)
            QVERIFY2(billWindows.contains(d.target), qPrintable(where));
        for (const QString &target : d.targets)
            QVERIFY2(billWindows.contains(target), qPrintable(where + " -> " + target));

        const QList<FilterField> fields = LoadFilterFields(*m_fx.book, q.moduleNo);
        QVERIFY2(!fields.isEmpty(), qPrintable(where));
        // Every dictionary column and every sum or masked-cost field the descriptor names must
        // come back from each run.
        const auto check = [&](const DataSet &rows, const QString &how) {
            QVERIFY2(rows.fieldCount() > 0, qPrintable(where + " " + how));
            for (const DictColumn &c : columns)
                QVERIFY2(rows.hasField(c.SqFieldName),
                         qPrintable(where + " lacks " + c.SqFieldName));
            for (const QString &s : q.sumFields + q.maskedCost)
                QVERIFY2(rows.hasField(s), qPrintable(where + " lacks " + s));
        };
        // These windows ignore the built condition. They run once with the month's dates, then
        // again with a text box of value "s" added for every field whose typeValue is not 2. The
        // dialog path below is then skipped.
        if (q.ownSearch) {
            QList<QuickBox> boxes = monthBoxes("OrderDate", m_today);
            check(*run(q, {}, boxes), "dates");
            for (const FilterField &f : fields)
                if (f.typeValue != 2)
                    boxes << QuickBox {f.fieldsName, f.cFieldName, 23, 0, "s", {}, {}, {}};
            check(*run(q, {}, boxes), "every box");
            continue;
        }
        check(*run(q, DefaultQueryCondition(m_fx.book->dialect(), q, m_today)), "default");
        // Every field the window offers, one at a time, as the condition dialog builds it.
        for (const FilterField &f : fields) {
            FilterRow r;
            r.fieldsName = f.fieldsName;
            r.cFieldName = f.cFieldName;
            r.dataType = f.dataType;
            // The operator is the data type's preselected one; value gives an empty entry if that
            // index is outside the list.
            r.op = FilterOperators(f.dataType).value(PreselectedOperator(f.dataType)).word;
            // A value fitting each type: 2 takes a number, 3 a date, and any other the text S1.
            // The second value serves operators that take two.
            r.cValue1 = f.dataType == 2 ? "1" : f.dataType == 3 ? "2026-01-01" : "S1";
            r.cValue2 = "2026-12-31";
            check(*run(q, BuildFilterCondition(m_fx.book->dialect(), {r})), f.fieldsName);
        }
    }
}

void TestQueries::receiptSummaryDrillsToItsLinesAndBills()
{
    import(R"({"ref": "r1", "kind": "CKJHCheck", "header": {"SupplierNo": "s01", "StoreNo": "w01"},
               "lines": [{"GoodsCode": "tea", "Quantity": 4, "Price": 10},
                         {"GoodsCode": "tea", "Quantity": 1, "Price": 12}]},
              {"ref": "r2", "kind": "CKJHCheck", "header": {"SupplierNo": "s02", "StoreNo": "w01"},
               "lines": [{"GoodsCode": "tea", "Quantity": 2, "Price": 11}]},
              {"ref": "r3", "kind": "CKJHCheck",
               "header": {"SupplierNo": "s01", "StoreNo": "w01", "InOutTypeNo": 2},
               "lines": [{"GoodsCode": "tea", "Quantity": 1, "Price": 10}]})");
    // Three receipts: r1 from s01 with 4×10 and 1×12, r2 from s02 with 2×11, and r3 from s01 with
    // InOutTypeNo 2, a return of 1×10.
    const QueryDescriptor &summary = query("frmQryCKJHCheckTotal");
    QCOMPARE(summary.viewFormType(), 1);
    // Tea Farm this month, as the quick panel builds it: its chooser's key and the date range.
    QList<QuickBox> boxes = monthBoxes("a.OrderDate", m_today);
    // The chooser box carries the shown name and the key S1 in separate slots; the condition is
    // built on the key.
    QuickBox supplier {"a.SupplierNo", "Supplier", 21, 0, "Tea Farm", {}, "S1", {}};
    boxes << supplier;
    const BuiltCondition condition
        = BuildFilterCondition(m_fx.book->dialect(), QuickPanelRows(boxes));
    const auto rowsOf = run(summary, condition);
    const DataSet &rows = *rowsOf;
    // Only r1 and r3 belong to S1; r2 is another supplier's and drops out.
    QCOMPARE(rows.rowCount(), 2);
    // The return takes away: 4×10 + 1×12 − 1×10.
    QCOMPARE(sum(rows, "Quantity"), 4.0);
    QCOMPARE(sum(rows, "Amount"), 42.0);
    // The return is the second row of the summary.
    QCOMPARE(rows.value(1, "InOutType").toString(), QString("Purchase return"));

    const QueryDescriptor &list = query(summary.drill.target);
    for (int i = 0; i < rows.rowCount(); ++i) {
        // Each summary row narrows the same condition by its own OrderNo, so all its lines must
        // carry that number and add up to the row's totals.
        const BuiltCondition narrowed
            = DrillCondition(condition, summary.drill, rows.value(i, "OrderNo"));
        const auto linesOf = run(list, narrowed);
        const DataSet &lines = *linesOf;
        QVERIFY(lines.rowCount() > 0);
        for (int l = 0; l < lines.rowCount(); ++l)
            QCOMPARE(lines.value(l, "OrderNo"), rows.value(i, "OrderNo"));
        // Every sum field but the first is compared, line total against row value.
        for (const QString &total : summary.sumFields.mid(1))
            QCOMPARE(sum(lines, total), rows.value(i, total).toDouble());
        QCOMPARE(list.viewFormType(), 2);
        // The list's first line opens the receipt bill window.
        QCOMPARE(DrillBillModule(list.drill, lines, 0), QString("frmCKJHOrder"));
    }
    // A name with a quote is a value like any other.
    FilterRow byName;
    byName.fieldsName = "b.SupplierName";
    byName.dataType = 1;
    byName.op = "等于";
    byName.cValue1 = "O'Brien Ltd";
    // Matched by the literal name with its quote; only r2 qualifies, and 2×11 = 22.
    const auto obrienOf = run(summary, BuildFilterCondition(m_fx.book->dialect(), {byName}));
    const DataSet &obrien = *obrienOf;
    QCOMPARE(obrien.rowCount(), 1);
    QCOMPARE(obrien.value(0, "Amount").toDouble(), 22.0);
}

void TestQueries::balancesRunToWhatTheBillsPosted_data()
{
    // total and list are the summary and list windows, partner the partner's code, open the
    // partner-table column holding what is owed, and bills the import.
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("partner");
    QTest::addColumn<QString>("open");
    QTest::addColumn<QString>("bills");
    // Payable: the old bill of 10×10 lies before this month and joins the opening. This month has
    // r1 of 5×10, a return of 1×10, and a payment settling r1 with 45 plus an adjustment of 5. It
    // also has an advance of 30 and two freight expenses of 7 and 3 with different ExpenseTypes.
    QTest::newRow("payable") << "frmQryPayTotal"
                             << "frmQryPayDetail"
                             << "s01"
                             << "NeedPay"
                             << R"(
        {"ref": "old", "kind": "CKJHCheck", "header": {"OrderDate": "2020-01-10", "SupplierNo": "s01", "StoreNo": "w01"},
         "lines": [{"GoodsCode": "tea", "Quantity": 10, "Price": 10}]},
        {"ref": "r1", "kind": "CKJHCheck", "header": {"SupplierNo": "s01", "StoreNo": "w01"},
         "lines": [{"GoodsCode": "tea", "Quantity": 5, "Price": 10}]},
        {"ref": "ret", "kind": "CKJHCheck", "header": {"SupplierNo": "s01", "StoreNo": "w01", "InOutTypeNo": 2},
         "lines": [{"GoodsCode": "tea", "Quantity": 1, "Price": 10}]},
        {"ref": "pay", "kind": "JHPay", "header": {"SupplierNo": "s01", "RePayType": "a01"},
         "lines": [{"settles": "@r1", "NowCollated": 45, "Adjust": 5}]},
        {"ref": "adv", "kind": "JHPay", "header": {"SupplierNo": "s01", "PayType": 2, "RePayType": "a01", "Amount": 30}},
        {"ref": "e1", "kind": "JHExpense", "header": {"SupplierNo": "s01", "ExpenseType": 1},
         "lines": [{"ExpenseCode": "fr", "Amount": 7}]},
        {"ref": "e2", "kind": "JHExpense", "header": {"SupplierNo": "s01", "ExpenseType": 2},
         "lines": [{"ExpenseCode": "fr", "Amount": 3}]})";
    // The receivable mirrors it on client c01. The first receipt, from s02, puts 50 tea in stock
    // so the deliveries can go out.
    QTest::newRow("receivable") << "frmQryRecTotal"
                                << "frmQryRecDetail"
                                << "c01"
                                << "NeedRecive"
                                << R"(
        {"ref": "in", "kind": "CKJHCheck", "header": {"OrderDate": "2020-01-01", "SupplierNo": "s02", "StoreNo": "w01"},
         "lines": [{"GoodsCode": "tea", "Quantity": 50, "Price": 1}]},
        {"ref": "old", "kind": "CKXSCheck", "header": {"OrderDate": "2020-01-10", "ClientNo": "c01", "StoreNo": "w01"},
         "lines": [{"GoodsCode": "tea", "Quantity": 10, "Price": 10}]},
        {"ref": "d1", "kind": "CKXSCheck", "header": {"ClientNo": "c01", "StoreNo": "w01"},
         "lines": [{"GoodsCode": "tea", "Quantity": 5, "Price": 10}]},
        {"ref": "ret", "kind": "CKXSCheck", "header": {"ClientNo": "c01", "StoreNo": "w01", "InOutTypeNo": 2},
         "lines": [{"GoodsCode": "tea", "Quantity": 1, "Price": 10}]},
        {"ref": "got", "kind": "XSReceive", "header": {"ClientNo": "c01", "RePayType": "a01"},
         "lines": [{"settles": "@d1", "NowCollated": 45, "Adjust": 5}]},
        {"ref": "adv", "kind": "XSReceive", "header": {"ClientNo": "c01", "PayType": 2, "RePayType": "a01", "Amount": 30}},
        {"ref": "e1", "kind": "XSExpens", "header": {"ClientNo": "c01", "ExpenseType": 1},
         "lines": [{"ExpenseCode": "fr", "Amount": 7}]},
        {"ref": "e2", "kind": "XSExpens", "header": {"ClientNo": "c01", "ExpenseType": 2},
         "lines": [{"ExpenseCode": "fr", "Amount": 3}]})";
}

void TestQueries::balancesRunToWhatTheBillsPosted()
{
    QFETCH(QString, total);
    QFETCH(QString, list);
    QFETCH(QString, partner);
    QFETCH(QString, open);
    QFETCH(QString, bills);
    import(bills);
    // The opening column tells which side is under test, and that side picks the partner table and
    // its code column.
    const bool sales = open == "NeedRecive";
    const QString table = sales ? "JBClient" : "JBSupplier";
    const QString code = sales ? "ClientCode" : "SupplierCode";
    // What the partner owes or is owed, net of advances, as the postings left it.
    const double owed
        = m_fx.book
              ->scalar(QString("SELECT COALESCE(%1,0)-COALESCE(AdvanceAmount,0) FROM %2 WHERE "
                               "%3=:c")
                           .arg(open, table, code),
                       {{"c", partner}})
              .toDouble();
    QList<QuickBox> boxes = monthBoxes("OrderDate", m_today);
    // The partner box searches by code with tag 23, beside the month's two date boxes.
    boxes << QuickBox {code, "Code", 23, 0, partner, {}, {}, {}};

    const auto summaryOf = run(query(total), {}, boxes);
    const DataSet &summary = *summaryOf;
    QCOMPARE(summary.rowCount(), 1);
    // The opening is the partner's own opening amount and the bill of 2020.
    QCOMPARE(summary.value(0, "BeAmount").toDouble(), (sales ? 50.0 : 100.0) + 100.0);
    QCOMPARE(summary.value(0, "EnAmount").toDouble(), owed);
    QCOMPARE(summary.value(0, "HKAmount").toDouble(), 40.0);

    const auto rowsOf = run(query(list), {}, boxes);
    const DataSet &rows = *rowsOf;
    // The opening row plus at least six movements.
    QVERIFY(rows.rowCount() >= 7);
    QCOMPARE(rows.value(0, "Type").toString(),
             QString(sales ? "Beginning receivable" : "Beginning payable"));
    QCOMPARE(rows.value(rows.rowCount() - 1, "EnAmount").toDouble(), owed);
    // The total of the running balance from this same run must agree.
    QCOMPARE(m_balanceTotal, std::optional<double>(owed));
    // Over every partner the footer's balance is where each partner's balance ends.
    const double allOwed
        = m_fx.book
              ->scalar(QString("SELECT SUM(COALESCE(%1,0)-COALESCE(AdvanceAmount,0)) FROM %2")
                           .arg(open, table))
              .toDouble();
    // This run overwrites m_balanceTotal, which must now be the sum over every row of the partner
    // table.
    const auto everyoneOf = run(query(list), {}, monthBoxes("OrderDate", m_today));
    QVERIFY(everyoneOf->rowCount() >= rows.rowCount());
    QCOMPARE(m_balanceTotal, std::optional<double>(allOwed));
    // On one day the goods come before the expenses and the money that settles them.
    QCOMPARE(rows.value(1, "Type").toString(),
             QString(sales ? "Sales deliver" : "Purchase receiving"));
    QCOMPARE(rows.value(rows.rowCount() - 1, "Type").toString(),
             QString(sales ? "Advance gathering" : "Advance payment"));
    // Each movement opens its own bill window.
    const QueryDrill &d = query(list).drill;
    // Row 0 is the opening and opens no bill; every later row must open one.
    for (int i = 1; i < rows.rowCount(); ++i)
        QVERIFY2(!DrillBillModule(d, rows, i).isEmpty(),
                 qPrintable(rows.value(i, "Type").toString()));
    QVERIFY(DrillBillModule(d, rows, 0).isEmpty());
    // Before any bill, the list starts from the opening amount alone.
    QList<QuickBox> early = boxes;
    // Both date boxes move to a range before every bill, so only the opening row is left, ending
    // at the partner's own opening amount.
    early[0].date = QDate(2019, 1, 1);
    early[1].date = QDate(2019, 12, 31);
    const auto beforeOf = run(query(list), {}, early);
    const DataSet &before = *beforeOf;
    QCOMPARE(before.rowCount(), 1);
    QCOMPARE(before.value(0, "EnAmount").toDouble(), sales ? 50.0 : 100.0);
}

void TestQueries::billReportListsEveryKind()
{
    import(R"({"ref": "o1", "kind": "JHOrder", "header": {"SupplierNo": "s01", "StoreNo": "w01"},
               "lines": [{"GoodsCode": "tea", "Quantity": 1}]},
              {"ref": "r1", "kind": "CKJHCheck", "header": {"SupplierNo": "s01", "StoreNo": "w01"},
               "lines": [{"GoodsCode": "tea", "Quantity": 1, "Price": 2}]})");
    // An order and a receipt were imported; the report must list both kinds, each in the Audited
    // state and each drilling to a bill.
    const QueryDescriptor &q = query("frmQryAllOrderMsg");
    const auto rowsOf = run(q, DefaultQueryCondition(m_fx.book->dialect(), q, m_today));
    const DataSet &rows = *rowsOf;
    QCOMPARE(rows.rowCount(), 2);
    QStringList kinds;
    for (int i = 0; i < rows.rowCount(); ++i) {
        kinds << rows.value(i, "BillKind").toString();
        QCOMPARE(rows.value(i, "CheckState").toString(), QString("Audited"));
        QVERIFY(!DrillBillModule(q.drill, rows, i).isEmpty());
    }
    kinds.sort();
    QCOMPARE(kinds, QStringList({"Purchase Bill", "Purchase Order"}));
    QCOMPARE(q.explain, QString("[ Time:This month ]"));
}

void TestQueries::pieKeepsTheLargestAndAnOther()
{
    DataSet rows;
    rows.setFields({Field {"Name", {}, FieldType::String}, Field {"Amount", {}, FieldType::Float}});
    // Names p1 to p12 carry amounts 1 to 12.
    for (int i = 1; i <= 12; ++i) {
        rows.append();
        rows.setFieldValue("Name", QString("p%1").arg(i));
        rows.setFieldValue("Amount", double(i));
        rows.post();
    }
    QCOMPARE(ChartPoints(rows, "Name", "Amount").size(), 12);
    // With a limit of 10, the nine largest are kept in falling order, p12 down to p4 at index 8.
    // The tenth point, Other, sums the rest: 1 + 2 + 3 = 6.
    const QList<ChartPoint> pie = ChartPoints(rows, "Name", "Amount", 10);
    QCOMPARE(pie.size(), 10);
    QCOMPARE(pie.first().label, QString("p12"));
    QCOMPARE(pie[8].label, QString("p4"));
    QCOMPARE(pie.last().label, QString("Other"));
    QCOMPARE(pie.last().value, 1.0 + 2 + 3);
}

void TestQueries::clientsOpenToTheOperatorOnly()
{
    // Corner Shop is open to everyone; Far Shop belongs to another salesman's operator.
    m_fx.book->execBatch(
        "INSERT INTO JBClient(ClientNo, ClientCode, ClientName, OperatorRight) VALUES('C2', "
        "'c02', 'Far Shop', 'P005P');");
    import(R"({"ref": "in", "kind": "CKJHCheck", "header": {"SupplierNo": "s01", "StoreNo": "w01"},
               "lines": [{"GoodsCode": "tea", "Quantity": 50, "Price": 1}]},
              {"ref": "d1", "kind": "CKXSCheck", "header": {"ClientNo": "c01", "StoreNo": "w01"},
               "lines": [{"GoodsCode": "tea", "Quantity": 1, "Price": 10}]},
              {"ref": "d2", "kind": "CKXSCheck", "header": {"ClientNo": "c02", "StoreNo": "w01"},
               "lines": [{"GoodsCode": "tea", "Quantity": 2, "Price": 10}]})");
    // The clerk's visible clients are computed from its number and code and stored on the session,
    // where QueryFixedCondition reads them.
    Session clerk;
    clerk.UserNo = "099";
    clerk.UserCode = "clerk";
    const Condition visible = ClientRightCondition(*m_fx.book, clerk.UserNo, clerk.UserCode);
    clerk.ClientRightFilter = visible.sql;
    clerk.ClientRightParams = visible.params;
    const QueryDescriptor &sales = query("frmQryCKXSCheckTotal");
    const BuiltCondition month = DefaultQueryCondition(m_fx.book->dialect(), sales, m_today);
    // Without a fixed condition both deliveries show; with the clerk's condition only c01's
    // delivery does.
    QCOMPARE(run(sales, month)->rowCount(), 2);
    const auto seen = run(sales, month, {}, QueryFixedCondition(sales, clerk));
    QCOMPARE(seen->rowCount(), 1);
    QCOMPARE(seen->value(0, "ClientName").toString(), QString("Corner Shop"));
    // The parameterised receivable holds it too; purchases know no clients.
    const QueryDescriptor &receivable = query("frmQryRecTotal");
    const QList<QuickBox> boxes = monthBoxes("OrderDate", m_today);
    // The receivable window applies the restriction through its parameters too: one row with it,
    // two without.
    QCOMPARE(run(receivable, {}, boxes, QueryFixedCondition(receivable, clerk))->rowCount(), 1);
    QCOMPARE(run(receivable, {}, boxes)->rowCount(), 2);
    // Purchase windows get no client filter, so their fixed condition is empty.
    QVERIFY(QueryFixedCondition(query("frmQryCKJHCheckTotal"), clerk).sql.isEmpty());
}

QTEST_GUILESS_MAIN(TestQueries)
#include "tst_queries.moc"
