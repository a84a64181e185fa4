/*
 * Tests that turn filter rows into a SQL condition with bound values and a readable explanation,
 * checking each condition by running it against four goods rows rebuilt for every test. init opens
 * the registry on the current profile, creates the "Search" account book, reopens it as "Book" and
 * inserts the rows. cleanup releases that connection and then empties the server, so no test sees
 * another's data. Besides BuildFilterCondition, the tests cover CombineConditions, the input
 * checks, RangeOf and PeriodCondition for fixed periods, and QuickPanelRows for the quick search
 * boxes.
 */
#include "platform/connection.h"
#include "reports/filtercondition.h"
#include "reports/periods.h"
#include "reports/quickpanel.h"
#include "shell/accountbook.h"
#include "support/testenv.h"

#include <QTest>

using namespace vorta;
using namespace vorta::test;

// Needed so that QTest data columns can hold FilterRow and QList<FilterRow> values.
Q_DECLARE_METATYPE(vorta::FilterRow)

// The search conditions that lists, pickers and queries build: SQL with bound values and its
// explanation, run against a small book on both backends.
class TestFilterCondition : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Global data rows make QtTest repeat every test function once for each row added here.
    void initTestCase_data() { addBackendRows(); }
    void init();
    void cleanup();

    void conditionsFindRows_data();
    void conditionsFindRows();
    void explanation();
    void fixedConditionAlwaysHolds();
    void addChecks_data();
    void addChecks();
    void periods_data();
    void periods();
    void periodOnTheDateFields();
    void quickPanelBuildsConditions();

private:
    // Runs a condition as the WHERE clause and returns the matching GoodsCode values in code
    // order, so expectations compare as ordered lists.
    QStringList codes(const QString &where, const Params &params);

    TestEnv m_env;
    ServerProfile m_profile;
    // Owned here and reset in cleanup before the server is emptied.
    std::unique_ptr<Connection> m_book;
};

void TestFilterCondition::init()
{
    VORTA_BACKEND_PROFILE(m_env, m_profile);
    Connection registry("Registry");
    registry.open(m_profile, "MSDB");
    CreateAccountBook(registry, "Search", "Search", "admin pw");
    m_book = std::make_unique<Connection>("Book");
    m_book->open(m_profile, "Search");
    const char *insert = "INSERT INTO JBGoods(GoodsNo, GoodsCode, GoodsName, SRefPrice, "
                         "LastBuyDate) VALUES(:n, :c, :name, :p, :d)";
    // The rows are chosen for edge cases: "%" and "_" in names, a quote in "O'Brien cup", a code
    // "12a" that is not a number, a purchase at 23:59 on 31 January and one at midnight on 1
    // February, and a pot with no date.
    for (const auto &[code, name, price, day] :
         {std::tuple {"10", "Green tea", 12.5, QDateTime(QDate(2024, 1, 1), QTime(8, 0))},
          {"20", "Black Tea 100%", 30.0, QDateTime(QDate(2024, 1, 31), QTime(23, 59))},
          {"30", "O'Brien cup", 5.0, QDateTime(QDate(2024, 2, 1), QTime(0, 0))},
          {"12a", "Tea_pot", 80.0, QDateTime()}})
        m_book->exec(insert,
                     {{"n", code},
                      {"c", code},
                      {"name", name},
                      {"p", price},
                      {"d", day.isValid() ? QVariant(day) : QVariant()}});
}

void TestFilterCondition::cleanup()
{
    // The book's connection is released before emptying the server that holds it.
    m_book.reset();
    emptyServer(m_profile);
}

QStringList TestFilterCondition::codes(const QString &where, const Params &params)
{
    QStringList out;
    // The where text is pasted into the SQL as given; only the values travel as params.
    Query q = m_book->exec(
        "SELECT a.GoodsCode FROM JBGoods a WHERE " + where + " ORDER BY a.GoodsCode", params);
    while (q.next())
        out << q.value(0).toString();
    return out;
}

// The field fills two members and the value fills two, so a test that needs a different caption or
// shown text overwrites cFieldName or cValue afterwards. Going by the rows below, data type 1 is
// text, 2 a number, 3 a date and 5 a key compared as text.
static FilterRow row(const char *field, int dataType, const char *op, const QString &value,
                     const char *andOr = "And", const QString &end = {})
{
    return FilterRow {QLatin1String(field),
                      QLatin1String(field),
                      dataType,
                      1,
                      QString::fromUtf8(op),
                      QLatin1String(andOr),
                      value,
                      end,
                      value};
}

void TestFilterCondition::conditionsFindRows_data()
{
    QTest::addColumn<QList<FilterRow>>("rows");
    QTest::addColumn<QStringList>("found");
    // "TEA" matches Green tea, Black Tea 100% and Tea_pot regardless of case, giving 10, 12a and
    // 20 in code order.
    QTest::newRow("containing, any case") << QList<FilterRow> {row("a.GoodsName", 1, "包含", "TEA")}
                                          << QStringList {"10", "12a", "20"};
    // The Or joins the rows: "green" picks 10, and a code greater than 25 picks 30.
    QTest::newRow("name containing or code greater")
        << QList<FilterRow> {row("a.GoodsName", 1, "包含", "green"),
                             row("a.GoodsCode", 2, "大于", "25", "Or")}
        << QStringList {"10", "30"};
    QTest::newRow("left containing: the value ends the text")
        << QList<FilterRow> {row("a.GoodsName", 1, "左包含", "cup")} << QStringList {"30"};
    QTest::newRow("right containing: the value starts it")
        << QList<FilterRow> {row("a.GoodsName", 1, "右包含", "black")} << QStringList {"20"};
    // The quote goes through as a bound value, so the name must match exactly as written.
    QTest::newRow("a quote in the value")
        << QList<FilterRow> {row("a.GoodsName", 1, "等于", "O'Brien cup")} << QStringList {"30"};
    // Wildcards match only themselves: "100%" finds only Black Tea 100%, and "a_p" finds Tea_pot.
    QTest::newRow("% and _ match themselves")
        << QList<FilterRow> {row("a.GoodsName", 1, "包含", "100%"),
                             row("a.GoodsName", 1, "包含", "a_p", "Or")}
        << QStringList {"12a", "20"};
    QTest::newRow("not containing")
        << QList<FilterRow> {row("a.GoodsName", 1, "不包含", "tea")} << QStringList {"30"};
    // The two rows are joined by And: prices 12.5 and 30 fall within 12.5 <= price < 80, while 5
    // and 80 do not.
    QTest::newRow("numbers") << QList<FilterRow> {row("a.SRefPrice", 2, "大于等于", "12.5"),
                                                  row("a.SRefPrice", 2, "小于", "80")}
                             << QStringList {"10", "20"};
    // The end date covers 23:59 on 31 January, which finds 20, but not midnight on 1 February
    // (30); the pot's NULL date never matches.
    QTest::newRow("a date range takes its whole last day")
        << QList<FilterRow> {row("a.LastBuyDate", 3, "属于", "2024-01-01", "And", "2024-01-31")}
        << QStringList {"10", "20"};
    // With type 5 the key is compared as text, so "12a" works as a value.
    QTest::newRow("key as text") << QList<FilterRow> {row("a.GoodsNo", 5, "等于", "12a")}
                                 << QStringList {"12a"};
}

void TestFilterCondition::conditionsFindRows()
{
    QFETCH(QList<FilterRow>, rows);
    QFETCH(QStringList, found);
    // The SQL is built for the dialect of the book's own backend.
    const BuiltCondition c = BuildFilterCondition(m_book->dialect(), rows);
    QCOMPARE(codes(c.sql, c.params), found);
}

void TestFilterCondition::explanation()
{
    FilterRow name = row("a.GoodsName", 1, "包含", "tea");
    name.cFieldName = "Goods Name";
    FilterRow code = row("a.GoodsCode", 2, "大于", "15", "Or");
    code.cFieldName = "Code";
    FilterRow price = row("a.SRefPrice", 2, "大于等于", "5");
    price.cFieldName = "Price";
    FilterRow day = row("a.LastBuyDate", 3, "属于", "2024-01-01", "And", "2024-01-31");
    day.cValue = "2024-01-01 To 2024-01-31";
    // The first row's joint mark is not printed, each later row is preceded by its own, the date
    // row shows its cValue, and the whole text starts and ends with a space.
    QCOMPARE(BuildFilterCondition(m_book->dialect(), {name, code, price, day}).explain,
             QString(" [Goods Name containing tea] Or [Code greater than 15] And [Price greater "
                     "than or egual 5] And [Time: 2024-01-01 To 2024-01-31] "));
    // With no rows at all, the result is empty.
    QVERIFY(BuildFilterCondition(m_book->dialect(), {}).isEmpty());
}

void TestFilterCondition::fixedConditionAlwaysHolds()
{
    // The operator's Or cannot reach past the window's own condition.
    const BuiltCondition c = BuildFilterCondition(
        m_book->dialect(),
        {row("a.GoodsName", 1, "包含", "green"), row("a.GoodsName", 1, "包含", "cup", "Or")});
    // The two Or rows alone match 10 and 30; only 10 remaining shows that the price test applies
    // to both, since 30 costs 5.
    QCOMPARE(codes(CombineConditions("a.SRefPrice > 10", c.sql), c.params), QStringList {"10"});
    // An empty user condition leaves the fixed one unchanged.
    QCOMPARE(CombineConditions("a.SRefPrice > 10", {}), QString("a.SRefPrice > 10"));
}

void TestFilterCondition::addChecks_data()
{
    QTest::addColumn<FilterRow>("row");
    QTest::addColumn<int>("entry"); // 0 text box, 1 list, 2 dates
    QTest::addColumn<QString>("message");
    // The messages are compared exactly, trailing spaces included.
    QTest::newRow("no field") << FilterRow {} << 0 << "Please choose the Condition name! ";
    // r is reused: each step repairs the previous fault and breaks the next one, which checks that
    // field, operator, value and joint mark are tested in that order.
    FilterRow r = row("a.GoodsName", 1, "", "x");
    QTest::newRow("no operator") << r << 0 << "Please choose the Comparison code! ";
    r.op = "包含";
    r.cValue1.clear();
    QTest::newRow("no value") << r << 0 << "The  Condition data can not be empty!";
    r.cValue1 = "x";
    r.andOr.clear();
    QTest::newRow("no joint mark") << r << 0 << "Please choose the Joint mark! ";
    QTest::newRow("not a number") << row("a.SRefPrice", 2, "大于", "12x") << 0
                                  << "You did not input figure! Please input figure! ";
    // An empty choice from a list gets its own message, separate from the one for the text box.
    QTest::newRow("nothing chosen in the list")
        << row("a.Kind", 1, "等于", "") << 1 << "The  Condition data can not be empty!! ";
    QTest::newRow("dates missing")
        << row("a.LastBuyDate", 3, "属于", "") << 2 << "Plese input beginning-ending Date";
    QTest::newRow("fine") << row("a.SRefPrice", 2, "大于", "12.5") << 0 << "";
}

void TestFilterCondition::addChecks()
{
    QFETCH(FilterRow, row);
    QFETCH(int, entry);
    QFETCH(QString, message);
    QCOMPARE(CheckFilterRow(row, entry == 1, entry == 2, {}, QDate(2024, 1, 1)), message);
    // A field whose last member is true must appear among the rows; checking it against no rows
    // reports it by its field name.
    const QList<FilterField> fields {{"a.GoodsName", "Goods Name", 1, 1, true}};
    QCOMPARE(CheckDemandedFields(fields, {}),
             QString("Query condition [a.GoodsName] must be an adding condition! \n please add "
                     "it into query condition!"));
}

void TestFilterCondition::periods_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<int>("period");
    QTest::addColumn<QDate>("begin");
    QTest::addColumn<QDate>("end");
    QTest::addColumn<QString>("explain");
    // 13 December 2026 is a Sunday, and these rows expect weeks to run from Sunday to Saturday.
    const QDate sunday(2026, 12, 13), saturday(2026, 12, 19);
    QTest::newRow("today") << sunday << int(Period::Today) << sunday << sunday << "[Time: Today]";
    QTest::newRow("this week on its Sunday")
        << sunday << int(Period::ThisWeek) << sunday << saturday << "[Time: This week]";
    QTest::newRow("this week on its Saturday")
        << saturday << int(Period::ThisWeek) << sunday << saturday << "[Time: This week]";
    // From Wednesday 16 December, last week is the Sunday-to-Saturday span 6-12 December.
    QTest::newRow("last week") << QDate(2026, 12, 16) << int(Period::LastWeek) << QDate(2026, 12, 6)
                               << QDate(2026, 12, 12) << "[Time: Last week]";
    QTest::newRow("this month, February of a leap year")
        << QDate(2028, 2, 10) << int(Period::ThisMonth) << QDate(2028, 2, 1) << QDate(2028, 2, 29)
        << "[Time: This month]";
    QTest::newRow("last month across the year")
        << QDate(2027, 1, 31) << int(Period::LastMonth) << QDate(2026, 12, 1) << QDate(2026, 12, 31)
        << "[Time: Last month]";
    QTest::newRow("this year") << QDate(2026, 6, 1) << int(Period::ThisYear) << QDate(2026, 1, 1)
                               << QDate(2026, 12, 31) << "[Time: Thie year]";
    QTest::newRow("last year") << QDate(2026, 6, 1) << int(Period::LastYear) << QDate(2025, 1, 1)
                               << QDate(2025, 12, 31) << "[Time: Last year]";
}

void TestFilterCondition::periods()
{
    QFETCH(QDate, today);
    QFETCH(int, period);
    QFETCH(QDate, begin);
    QFETCH(QDate, end);
    QFETCH(QString, explain);
    // The period is stored as an int in the data table and cast back here.
    const PeriodRange r = RangeOf(Period(period), today);
    QCOMPARE(r.begin, begin);
    QCOMPARE(r.end, end);
    QCOMPARE(r.explain, explain);
}

void TestFilterCondition::periodOnTheDateFields()
{
    // January 2024 takes the bill of its last minute and leaves the one of 1 February out.
    const QList<FilterField> fields {{"a.GoodsName", "Name", 1, 1, false},
                                     {"a.LastBuyDate", "Bought", 3, 2, false}};
    const BuiltCondition c = PeriodCondition(fields, RangeOf(Period::ThisMonth, QDate(2024, 1, 9)));
    QCOMPARE(c.explain, QString("[Time: This month]"));
    QCOMPARE(codes(c.sql, c.params), (QStringList {"10", "20"}));
    // Without a date field there is nothing to restrict, and the condition is empty.
    QVERIFY(PeriodCondition(fields.mid(0, 1), RangeOf(Period::Today, QDate(2024, 1, 9))).isEmpty());
}

void TestFilterCondition::quickPanelBuildsConditions()
{
    // Boxes become filter rows; an empty condition becomes "1=1", so a query made of empty boxes
    // returns every row.
    const auto found = [&](const QList<QuickBox> &boxes, QString *explain = nullptr) {
        const BuiltCondition c = BuildFilterCondition(m_book->dialect(), QuickPanelRows(boxes));
        if (explain)
            *explain = c.explain;
        return codes(c.isEmpty() ? "1=1" : c.sql, c.params);
    };
    QuickBox name {"a.GoodsName", "Goods Name", 23};
    QuickBox price {"a.SRefPrice", "Price", 15};
    QuickBox from {"a.LastBuyDate", "Bought", 31};
    QuickBox to {"a.LastBuyDate", "Bought", 32};
    QuickBox type {"a.GoodsName", "Goods type", 21, 10};
    name.text = "tea";
    price.text = "12.5";
    from.date = QDate(2024, 1, 1);
    to.date = QDate(2024, 1, 31);
    QString explain;
    // Only 10 and 20 pass all four boxes: 30 falls outside January, and the pot has no date.
    QCOMPARE(found({name, price, from, to}, &explain), (QStringList {"10", "20"}));
    QVERIFY2(explain.contains("Time: 2024-01-01 To 2024-01-31"), qPrintable(explain));
    // Empty boxes and a type box without a chosen path add nothing; a range with one end is
    // open on the other side, and the explanation says which.
    QuickBox empty = name;
    // Text made only of spaces counts as an empty box.
    empty.text = "  ";
    type.text = "Cups";
    QCOMPARE(found({empty, type}), (QStringList {"10", "12a", "20", "30"}));
    // With only a start date, 30 (1 February) is included and the pot's NULL date is still
    // excluded.
    QCOMPARE(found({empty, from, type}, &explain), (QStringList {"10", "20", "30"}));
    QVERIFY2(explain.contains("[Time: From 2024-01-01]"), qPrintable(explain));
    // With only an end date, the whole of 31 January counts, giving 10 and 20.
    QCOMPARE(found({to}, &explain), (QStringList {"10", "20"}));
    QVERIFY2(explain.contains("[Time: To 2024-01-31]"), qPrintable(explain));
    // Names as they are, and the operator of the tag.
    name.tag = 21;
    name.text = "O'Brien cup";
    QCOMPARE(found({name}), QStringList {"30"});
    name.tag = 26; // starts with
    name.text = "tea";
    // Only Tea_pot starts with "tea"; the other tea names have it later in the text.
    QCOMPARE(found({name}), QStringList {"12a"});
    type.path = "Tea";
    QCOMPARE(found({type}), QStringList {"12a"});
}

QTEST_GUILESS_MAIN(TestFilterCondition)
#include "tst_filtercondition.moc"
