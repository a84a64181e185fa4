/*
 * Exercises DataSet, an in-memory table with edit states and change tracking, together with the
 * free routines that filter, pad, clean and search it, and with DataSetModel, which shows it to Qt
 * views. Most tests start from fillGoods, whose four accepted rows carry nulls, empty text, a
 * quote and negative numbers. They read the visible order back through keys as a comma list of
 * GoodsNo values. The filter tests pin down the expression language: case rules, Null handling,
 * operator precedence and the errors it raises. The other tests check what each routine leaves in
 * the current row, the row states and the list of deleted rows.
 */
#include "platform/datasetmodel.h"
#include "platform/datasetroutines.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace vorta;

namespace {

// Four goods with the awkward values a filter meets: nulls, empty text, a quote, negatives.
void fillGoods(DataSet &ds)
{
    // Column order matters because tests address Qty as field 2, Price as 3 and OrderDate as 4 by
    // index; only Name has a display label, which the model shows as its header.
    ds.setFields({{"GoodsNo", {}, FieldType::String},
                  {"Name", "Goods Name", FieldType::String},
                  {"Qty", {}, FieldType::Integer},
                  {"Price", {}, FieldType::Float},
                  {"OrderDate", {}, FieldType::DateTime},
                  {"Memo", {}, FieldType::String}});
    const QList<QVariantList> rows = {
        {"001", "Apple", 10, 2.5, QDateTime(QDate(2024, 3, 1), QTime(9, 0)), QVariant()},
        {"002", "apple pie", 0, 12.0, QDateTime(QDate(2024, 3, 5), QTime(10, 0)), ""},
        {"003", "O'Neil tea", -3, QVariant(), QVariant(), "gift"},
        {"004", "Banana", 7, 0.5, QDateTime(QDate(2024, 4, 1), QTime(0, 0)), "50%"},
    };
    for (const QVariantList &r : rows) {
        ds.append();
        for (int f = 0; f < r.size(); ++f)
            ds.setValue(ds.currentRow(), f, r[f]);
        ds.post();
    }
    // Accepting the changes makes all four rows Unchanged, so the edits and deletions in each test
    // count from a clean start.
    ds.acceptChanges();
    ds.first();
}

// Lists column 0 of the rows left visible by filter and sort, e.g. "001,004" after filtering on
// Qty > 0; when no row is visible the result is an empty string.
QString keys(const DataSet &ds)
{
    QStringList out;
    for (int r = 0; r < ds.rowCount(); ++r)
        out << ds.value(r, 0).toString();
    return out.join(',');
}

} // namespace

class TestDataSet : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void filter_data();
    void filter();
    void filterCaseInsensitive();
    void badFilter_data();
    void badFilter();
    void deleteBlankRows();
    void clearDataSetRecordsDeletions();
    void padRows_data();
    void padRows();
    void setFlagAllRows();
    void copyRowValues();
    void maxFieldValue();
    void hasDuplicate();
    void sortSeveralColumns();
    void changeTracking();
    void cancelRestores();
    void cancelAfterSortTouchesOnlyItsRow();
    void modelFollowsDataSet();
    void largeDataSet();
};

void TestDataSet::filter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty shows all") << ""
                                     << "001,002,003,004";
    QTest::newRow("greater") << "Qty > 0"
                             << "001,004";
    QTest::newRow("and") << "Qty >= 0 and Price < 5"
                         << "001,004";
    QTest::newRow("quote in text") << "Name = 'O''Neil tea'"
                                   << "003";
    // 'apple%' misses "Apple" because of its capital A, so only 002 matches while case folding is
    // off.
    QTest::newRow("like is case-sensitive") << "Name Like 'apple%'"
                                            << "002";
    QTest::newRow("like with one-character wildcard") << "GoodsNo Like '00_'"
                                                      << "001,002,003,004";
    // Only "Apple" lacks a lowercase a; "apple pie", "O'Neil tea" and "Banana" all contain one.
    QTest::newRow("not like") << "Name Not Like '%a%'"
                              << "001";
    // = Null acts as Is Null: only 001 has a null memo, while the empty text in 002 counts as a
    // value.
    QTest::newRow("= Null") << "Memo = Null"
                            << "001";
    QTest::newRow("<> Null") << "Memo <> Null"
                             << "002,003,004";
    QTest::newRow("is not null") << "Memo Is Not Null"
                                 << "002,003,004";
    QTest::newRow("empty text is not null") << "Memo = ''"
                                            << "002";
    // 003 has a null price, so it drops out even though its price is not 2.5; 001 drops out
    // because its price equals 2.5.
    QTest::newRow("null never compares") << "Price <> 2.5"
                                         << "002,004";
    QTest::newRow("or") << "Price = Null or Qty < 0"
                        << "003";
    QTest::newRow("not and parentheses") << "not (Qty > 0)"
                                         << "002,003";
    // Read as Qty > 0 or (Qty < 0 and Memo = 'x'): 003 has Qty -3 but the memo "gift", so only the
    // two positive rows remain.
    QTest::newRow("and binds tighter than or") << "Qty > 0 or Qty < 0 and Memo = 'x'"
                                               << "001,004";
    // The text is taken as a date at midnight, so 002 at 10:00 on that day passes and the null
    // date of 003 does not.
    QTest::newRow("date against text") << "OrderDate >= '2024-03-05'"
                                       << "002,004";
    QTest::newRow("fraction against integer") << "Qty > 6.5"
                                              << "001,004";
    QTest::newRow("bracketed name") << "[GoodsNo] <> '001'"
                                    << "002,003,004";
    QTest::newRow("percent as text") << "Memo = '50%'"
                                     << "004";
    // 002 has Qty 0 but an empty, not null, memo, and 003 has a memo, so nothing matches and the
    // current row becomes -1.
    QTest::newRow("names in any case") << "qty < 1 AND memo IS NULL"
                                       << "";
}

void TestDataSet::filter()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    DataSet ds;
    fillGoods(ds);
    SetDataSetFilter(ds, text);
    QCOMPARE(keys(ds), expected);
    // Setting a filter moves to the first visible row, or to -1 when no row is left.
    QCOMPARE(ds.currentRow(), expected.isEmpty() ? -1 : 0);
    // An empty filter text removes the filter and brings every row back.
    SetDataSetFilter(ds, QString());
    QCOMPARE(ds.rowCount(), 4);
}

void TestDataSet::filterCaseInsensitive()
{
    DataSet ds;
    fillGoods(ds);
    ds.setFilterCaseInsensitive(true);
    SetDataSetFilter(ds, "Name Like 'apple%'");
    // With case folding on, the same pattern that matched only 002 above also matches "Apple".
    QCOMPARE(keys(ds), QString("001,002"));
}

void TestDataSet::badFilter_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("missing operand") << "Qty >";
    QTest::newRow("unknown field") << "Nope = 1";
    QTest::newRow("open text") << "Name = 'open";
    QTest::newRow("open parenthesis") << "(Qty > 1";
    // = Null and <> Null are accepted, but an ordering comparison against Null is an error.
    QTest::newRow("order against null") << "Qty < Null";
    // Like needs a quoted pattern on its right, not a field name.
    QTest::newRow("like without pattern") << "Name Like Qty";
}

void TestDataSet::badFilter()
{
    QFETCH(QString, text);
    DataSet ds;
    fillGoods(ds);
    SetDataSetFilter(ds, "Qty > 0");
    QVERIFY_THROWS_EXCEPTION(DataSetError, SetDataSetFilter(ds, text));
    // The earlier filter showed 2 rows and all 4 show after the throw, so a rejected text leaves
    // no filter in place, not even the old one.
    QCOMPARE(ds.rowCount(), 4); // filter left off, nothing lost
}

void TestDataSet::deleteBlankRows()
{
    DataSet ds;
    fillGoods(ds);
    SetDataSetFilter(ds, "Qty > 100"); // an earlier filter must not hide blank rows
    // The null memo of 001 and the empty memo of 002 both count as blank; both are found although
    // the filter showed no row, and the filter is gone afterwards because 003 and 004 are visible.
    QCOMPARE(DeleteBlankRows(ds, "Memo"), 2);
    QCOMPARE(keys(ds), QString("003,004"));
    QCOMPARE(ds.currentRow(), 0);
    // Both rows were accepted when they were loaded, so each one leaves a deletion record.
    QCOMPARE(ds.deletedRows().size(), 2);
    // A number 0 is a value, not a blank.
    QCOMPARE(DeleteBlankRows(ds, "Qty"), 0);
    QCOMPARE(ds.rowCount(), 2);
}

void TestDataSet::clearDataSetRecordsDeletions()
{
    DataSet ds;
    fillGoods(ds);
    ds.append(); // a new row vanishes without a trace
    ds.setFieldValue("GoodsNo", "005");
    ds.post();
    QSignalSpy resets(&ds, &DataSet::reset);
    // The four loaded rows go to deletedRows and the inserted 005 leaves nothing, so the count is
    // 4, not 5; listeners see a single reset signal.
    ClearDataSet(ds);
    QVERIFY(ds.isEmpty());
    QCOMPARE(resets.count(), 1);
    QCOMPARE(ds.deletedRows().size(), 4);
    QVERIFY(ds.hasChanges());
}

void TestDataSet::padRows_data()
{
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("expected");
    QTest::newRow("pads up") << 7 << 7;
    QTest::newRow("exactly as many") << 4 << 4;
    // Asking for fewer rows than exist removes none.
    QTest::newRow("more rows than asked") << 2 << 4;
}

void TestDataSet::padRows()
{
    QFETCH(int, asked);
    QFETCH(int, expected);
    DataSet ds;
    fillGoods(ds);
    // Starting away from row 0 shows that PadRows moves back to the first row.
    ds.setCurrentRow(3);
    PadRows(ds, asked);
    QCOMPARE(ds.rowCount(), expected);
    QCOMPARE(ds.currentRow(), 0);
    QCOMPARE(ds.state(), EditState::Browse);
    if (expected > 4)
        QVERIFY(isNullValue(ds.value(expected - 1, "GoodsNo")));
}

void TestDataSet::setFlagAllRows()
{
    DataSet ds;
    fillGoods(ds);
    SetFlagAllRows(ds, 1, "Qty");
    for (int r = 0; r < 4; ++r)
        QCOMPARE(ds.value(r, "Qty").toInt(), 1);
    // A flag of 7 is written as 0; among the values tried here, only 1 sets the field to 1.
    SetFlagAllRows(ds, 7, "Qty");
    for (int r = 0; r < 4; ++r)
        QCOMPARE(ds.value(r, "Qty").toInt(), 0);
}

void TestDataSet::copyRowValues()
{
    DataSet source;
    fillGoods(source);
    DataSet target;
    target.setFields({{"GoodsNo", {}, FieldType::String},
                      {"Price", {}, FieldType::Float},
                      {"Other", {}, FieldType::String}});
    target.append();
    target.setFieldValue("Other", "kept");
    target.post();
    // CopyRowValues acts only while the target is in edit state; in Browse state it copies
    // nothing.
    CopyRowValues(source, target); // browsing: nothing happens
    QVERIFY(isNullValue(target.fieldValue("GoodsNo")));
    target.edit();
    // Fields are matched by name. GoodsNo and Price arrive with the values of row 004, even though
    // the source's current row after fillGoods is 001. Other, which the source lacks, keeps its
    // value.
    CopyRowValues(source, target);
    QCOMPARE(target.fieldValue("GoodsNo").toString(), QString("004"));
    QCOMPARE(target.fieldValue("Price").toDouble(), 0.5);
    QCOMPARE(target.fieldValue("Other").toString(), QString("kept"));
}

void TestDataSet::maxFieldValue()
{
    DataSet ds;
    fillGoods(ds);
    ds.setCurrentRow(2);
    // Qty holds 10, 0, -3 and 7, so the maximum is 10, and the current row stays at 2.
    QCOMPARE(MaxFieldValue(ds, "Qty"), 10);
    QCOMPARE(ds.currentRow(), 2);
    SetDataSetFilter(ds, "Qty < 0");
    // With only -3 visible the result is 0, so the maximum starts from 0 and counts only the
    // visible rows.
    QCOMPARE(MaxFieldValue(ds, "Qty"), 0); // none larger than 0
}

void TestDataSet::hasDuplicate()
{
    DataSet ds;
    fillGoods(ds);
    QVERIFY(!HasDuplicate(ds, "GoodsNo", "002"));
    ds.setValue(3, "GoodsNo", "002");
    // A duplicate means the value occurs in more than one row: 002 alone was not one, but two rows
    // holding it are.
    QVERIFY(HasDuplicate(ds, "GoodsNo", "002"));
    QVERIFY(!HasDuplicate(ds, "GoodsNo", "009"));
}

void TestDataSet::sortSeveralColumns()
{
    DataSet ds;
    fillGoods(ds);
    ds.setValue(3, "Price", 2.5);
    // true means descending here; 001 and 004 now tie at 2.5, and the second key puts 001 first.
    ds.setSort({{3, true}, {0, false}}); // price descending, then number
    QCOMPARE(keys(ds), QString("002,001,004,003")); // null price last when descending
    ds.setSort({{4, false}});
    QCOMPARE(keys(ds), QString("003,001,002,004")); // null date first
}

void TestDataSet::changeTracking()
{
    DataSet ds;
    fillGoods(ds);
    QVERIFY(!ds.hasChanges());
    ds.setValue(1, "Qty", 5);
    QCOMPARE(ds.rowState(1), RowState::Modified);
    // Index 2 of the original values is Qty, loaded as 0.
    QCOMPARE(ds.originalValues(1).at(2).toInt(), 0);
    ds.setValue(1, "Qty", 6);
    QCOMPARE(ds.originalValues(1).at(2).toInt(), 0); // the first original is kept
    ds.append();
    ds.setFieldValue("GoodsNo", "005");
    ds.post();
    QCOMPARE(ds.rowState(4), RowState::Inserted);
    // Rows 1 and 4 are the modified and the inserted row; unchanged rows are not listed.
    QCOMPARE(ds.changedRows(), (QList<int> {1, 4}));
    ds.deleteRow(4); // an inserted row leaves no deletion behind
    ds.deleteRow(1); // a modified one leaves its original values
    QCOMPARE(ds.deletedRows().size(), 1);
    QCOMPARE(ds.deletedRows().first().at(2).toInt(), 0);
    // Accepting clears every kind of change, including the deletion record, as hasChanges shows.
    ds.acceptChanges();
    QVERIFY(!ds.hasChanges());
}

void TestDataSet::cancelRestores()
{
    DataSet ds;
    fillGoods(ds);
    ds.setCurrentRow(2);
    ds.edit();
    ds.setFieldValue("Name", "changed");
    ds.cancel();
    QCOMPARE(ds.fieldValue("Name").toString(), QString("O'Neil tea"));
    // Cancel returns the row to its loaded values and its Unchanged state, not just to Browse.
    QCOMPARE(ds.rowState(2), RowState::Unchanged);
    ds.append();
    // Cancelling an append removes the new row and leaves neither an inserted row nor a deletion.
    ds.cancel();
    QCOMPARE(ds.rowCount(), 4);
    QVERIFY(!ds.hasChanges());
}

void TestDataSet::cancelAfterSortTouchesOnlyItsRow()
{
    DataSet ds;
    fillGoods(ds);
    ds.setCurrentRow(0); // 001 Apple
    ds.edit();
    ds.setFieldValue("Name", "changed");
    ds.setSort({{0, true}}); // a click on a title posts the edit
    ds.setCurrentRow(3);
    // The descending sort moved 001 to the last position, 3, and the posted edit moved with it.
    QCOMPARE(ds.fieldValue("GoodsNo").toString(), QString("001"));
    QCOMPARE(ds.fieldValue("Name").toString(), QString("changed"));
    ds.cancel(); // nothing to cancel any more
    // A cancel after the post changes neither the edited 001 nor Banana, now at row 0.
    QCOMPARE(ds.value(0, "Name").toString(), QString("Banana"));
    // An insert posted by a sort stays, and no loaded row is lost by the late cancel.
    ds.append();
    // This sort posts the new empty row, so the cancel that follows has nothing pending.
    ds.setSort({{0, false}});
    ds.cancel();
    QCOMPARE(ds.rowCount(), 5);
    QCOMPARE(ds.deletedRows().size(), 0);
}

void TestDataSet::modelFollowsDataSet()
{
    DataSet ds;
    fillGoods(ds);
    DataSetModel model(&ds);
    // The tester checks the model's signals and indexes on every change below and fails the test
    // on any inconsistency.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.rowCount(), 4);
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QString("Goods Name"));
    // The model shows date-time values as yyyy-MM-dd hh:mm:ss.
    QCOMPARE(model.data(model.index(0, 4)).toString(), QString("2024-03-01 09:00:00"));
    QVERIFY(model.setData(model.index(0, 2), 11));
    QCOMPARE(ds.value(0, "Qty").toInt(), 11);
    ds.append();
    QCOMPARE(model.rowCount(), 5);
    // Row 4 is the row just appended, so deleting it leaves the four loaded rows.
    ds.deleteRow(4);
    SetDataSetFilter(ds, "Qty > 0");
    // With Qty now 11 in row 0, the rows with Qty > 0 are 001 and 004.
    QCOMPARE(model.rowCount(), 2);
    // Sorting through the model sorts the data set behind it.
    model.sort(0, Qt::DescendingOrder);
    QCOMPARE(model.data(model.index(0, 0)).toString(), QString("004"));
    ClearDataSet(ds);
    QCOMPARE(model.rowCount(), 0);
}

void TestDataSet::largeDataSet()
{
    DataSet ds;
    ds.setFields({{"No", {}, FieldType::Integer}, {"Name", {}, FieldType::String}});
    DataSetModel model(&ds);
    // Controls are disabled so the model is not told of each of the 100,000 inserts;
    // enableControls brings it up to date, as the row count shows.
    ds.disableControls();
    for (int i = 0; i < 100000; ++i) {
        ds.append();
        ds.setValue(i, 0, i);
        ds.setValue(i, 1, QStringLiteral("goods %1").arg(i % 100));
    }
    ds.post();
    ds.enableControls();
    QCOMPARE(model.rowCount(), 100000);
    SetDataSetFilter(ds, "Name = 'goods 7' and No >= 50000");
    // 'goods 7' holds where i % 100 == 7, and from 50000 to 99999 that gives 500 rows, the first
    // of them 50007.
    QCOMPARE(ds.rowCount(), 500);
    QCOMPARE(model.rowCount(), 500);
    QCOMPARE(model.data(model.index(0, 0)).toString(), QString("50007"));
}

QTEST_GUILESS_MAIN(TestDataSet)
#include "tst_dataset.moc"
