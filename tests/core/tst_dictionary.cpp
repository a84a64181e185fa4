/*
 * Checks the data dictionary calls against a small book that is rebuilt for every test. init
 * applies the schema without template rows and inserts one group, two list entries and three field
 * rows for frmGoodsList; cleanup drops the book again. Each test reads or rewrites those rows
 * through the dictionary calls and reads them back with OpenDataFields, so every check depends on
 * the seeded columns: GoodsNo is key and fixed, GoodsName has its own client caption and width,
 * and StopFlag has no client caption or width and is hidden. The last test instead creates a full
 * account book through the registry and inspects the tree it ships.
 */
#include "core/dictionary.h"
#include "platform/dbserver.h"
#include "shell/accountbook.h"
#include "shell/template.h"
#include "support/testenv.h"

#include <QTest>

using namespace vorta;
using namespace vorta::test;

// The data dictionary over a template book, once per backend.
class TestDictionary : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // QtTest runs every test function once per global data row added here, with init and cleanup
    // around each of those runs.
    void initTestCase_data() { addBackendRows(); }
    void init();
    void cleanup();

    void lookups();
    void fillDataSql_data();
    void fillDataSql();
    void saveGridColumns();
    void settingsAreOnlyFilledWhereMissing();
    void settingsWindowRows();
    void newBookHasTheSettingsTree();

private:
    // Renders frmGoodsList's columns as SerialNo:SqFieldName:ClientWidth in the order
    // OpenDataFields returns them, so a column with no client width shows 0.
    QStringList storedOrder();

    TestEnv m_env;
    ServerProfile m_profile;
    // Held by pointer so cleanup can release it before the book is dropped; each init opens a new
    // one.
    std::unique_ptr<Connection> m_conn;
};

void TestDictionary::init()
{
    VORTA_BACKEND_PROFILE(m_env, m_profile);
    // Starts from an empty book of this name on the current backend, so no rows survive from the
    // previous test.
    TestEnv::recreateBook(m_profile, "Dict");
    m_conn = std::make_unique<Connection>("PADOConnetion1");
    m_conn->open(m_profile, "Dict");
    m_conn->runCommand([](Connection &c) {
        // Schema only, without template rows, so the dictionary holds just the rows inserted
        // below, and counts such as three columns or one tree group are exact.
        ApplySchema(c, BookSchema(), {});
        // The entries below carry this row's Name, Basic Data, as their DataType, and
        // DictionaryTree is expected to return this row as its only group.
        c.exec("INSERT INTO XTSqlData(DataNo, Name, DataType, ClientUseFlag) VALUES('BasicData', "
               "'Basic Data', '0', 0)");
        // Open to users (ClientUseFlag 1), with a %s slot in its SQL where a condition can be
        // filled in.
        c.exec("INSERT INTO XTSqlData(DataNo, Name, DataType, DataSql, ClientUseFlag) "
               "VALUES('frmGoodsList', "
               "'Goods list', 'Basic Data', 'Select GoodsNo, GoodsName, StopFlag From JBGoods "
               "Where %s', 1)");
        // Closed to users and given no field rows, so the negative cases of the lookups and of the
        // tree use it.
        c.exec("INSERT INTO XTSqlData(DataNo, Name, DataType, DataSql, ClientUseFlag) "
               "VALUES('frmHidden', "
               "'Hidden list', 'Basic Data', 'Select 1', 0)");
        const char *insert
            = "INSERT INTO XTSqlField(DataNo, SerialNo, SqFieldName, SqCFieldName, FieldWidth, "
              "KeyFlag, FixFlag, CClientName, ClientWidth, ClientVisibleFlag) "
              "VALUES(:d, :s, :f, :c, :w, :k, :x, :cc, :cw, :cv)";
        // GoodsNo is the only key and the only fixed column, so GetKeyField finds it and
        // SettableColumns leaves it out.
        c.exec(insert,
               {{"d", "frmGoodsList"},
                {"s", 1},
                {"f", "GoodsNo"},
                {"c", "Number"},
                {"w", 80},
                {"k", 1},
                {"x", 1},
                {"cc", "Number"},
                {"cw", 80},
                {"cv", 1}});
        // GoodsName has a dictionary width of 0, a client width of 150 and a client caption that
        // differs from its dictionary caption, so a restore shows whether the defaults are copied
        // back.
        c.exec(insert,
               {{"d", "frmGoodsList"},
                {"s", 2},
                {"f", "GoodsName"},
                {"c", "Name"},
                {"w", 0},
                {"k", 0},
                {"x", 0},
                {"cc", "货品名称"},
                {"cw", 150},
                {"cv", 1}});
        // StopFlag is hidden and has a null client caption and width, which is the case
        // FillMissingColumnSettings fills from SqCFieldName and FieldWidth.
        c.exec(insert,
               {{"d", "frmGoodsList"},
                {"s", 3},
                {"f", "StopFlag"},
                {"c", "Stopped"},
                {"w", 60},
                {"k", 0},
                {"x", 0},
                {"cc", QVariant()},
                {"cw", QVariant()},
                {"cv", 0}});
    });
}

void TestDictionary::cleanup()
{
    // Released before the drop, so the book is not dropped while this test still holds a
    // connection to it.
    m_conn.reset();
    DbServer(m_profile).drop("Dict");
}

QStringList TestDictionary::storedOrder()
{
    QStringList out;
    for (const DictColumn &c : OpenDataFields(*m_conn, "frmGoodsList"))
        out << QStringLiteral("%1:%2:%3").arg(c.SerialNo).arg(c.SqFieldName).arg(c.ClientWidth);
    return out;
}

void TestDictionary::lookups()
{
    QString error;
    // DataNo is matched without regard to case: upper case here, and lower case below for
    // GetKeyField.
    QVERIFY(GetDataSql(*m_conn, "FRMGOODSLIST", &error).startsWith("Select GoodsNo"));
    // An unknown entry yields empty SQL and sets the error to NoSqlMessage.
    QVERIFY(GetDataSql(*m_conn, "frmNone", &error).isEmpty());
    QCOMPARE(error, QString(NoSqlMessage));
    QCOMPARE(GetKeyField(*m_conn, "frmgoodslist"), QString("GoodsNo"));
    error.clear();
    // frmHidden has no field rows, so there is no key column to find.
    QCOMPARE(GetKeyField(*m_conn, "frmHidden", &error), QString());
    QCOMPARE(error, QString(NoKeyMessage));
    const QList<DictColumn> columns = OpenDataFields(*m_conn, "frmGoodsList");
    QCOMPARE(columns.size(), 3);
    // caption() gives the client caption when one is set.
    QCOMPARE(columns[1].caption(), QString("货品名称"));
    QCOMPARE(columns[2].shownWidth(), 90); // no width in force shows 90 pixels
    QVERIFY(!columns[2].ClientVisibleFlag);
    error.clear();
    // frmHidden stores SQL text, yet it is expected to give an empty column list together with the
    // no-SQL message.
    QVERIFY(OpenDataFields(*m_conn, "frmHidden", &error).isEmpty());
    QCOMPARE(error, QString(NoSqlMessage));
}

void TestDictionary::fillDataSql_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("expected");
    // Only the first %s takes the condition, and %% collapses to a single %, so '%%x%%' becomes
    // '%x%'. In 'Where %s Or %s' the second slot is left as literal text, and SQL without a slot
    // comes back unchanged.
    QTest::newRow("slot") << "Select * From T Where %s"
                          << "Select * From T Where a=:a";
    QTest::newRow("percent sign") << "Select * From T Where b Like '%%x%%' And %s"
                                  << "Select * From T Where b Like '%x%' And a=:a";
    QTest::newRow("one slot only") << "Where %s Or %s"
                                   << "Where a=:a Or %s";
    QTest::newRow("no slot") << "Select 1"
                             << "Select 1";
}

void TestDictionary::fillDataSql()
{
    QFETCH(QString, sql);
    QFETCH(QString, expected);
    QCOMPARE(FillDataSql(sql, "a=:a"), expected);
}

void TestDictionary::saveGridColumns()
{
    // The operator swapped the first two columns, widened one, added a column the
    // dictionary does not know and hid nothing; StopFlag was not shown at all.
    const QString error = SaveGridColumns(*m_conn, "FRMGOODSLIST",
                                          {{"goodsname", 200}, {"Extra", 50}, {"GoodsNo", 70}});
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Serial numbers follow the positions in the saved list, and unknown names are skipped.
    // GoodsName, given as goodsname, becomes 1 at width 200; Extra takes no number; GoodsNo
    // becomes 2 at 70. StopFlag, absent from the list, is appended as 3 with its width still
    // missing.
    QCOMPARE(storedOrder(), (QStringList {"1:GoodsName:200", "2:GoodsNo:70", "3:StopFlag:0"}));
    const QList<DictColumn> columns = OpenDataFields(*m_conn, "frmGoodsList");
    // After the reorder, columns[0] is GoodsName and columns[1] is GoodsNo.
    QCOMPARE(columns[0].CClientName, QString("货品名称")); // everything else is kept
    QVERIFY(columns[1].KeyFlag);
    // An entry unknown to the dictionary is refused with NoDictionaryMessage.
    QCOMPARE(SaveGridColumns(*m_conn, "frmNone", {{"GoodsNo", 10}}), QString(NoDictionaryMessage));
    // A column left unshown keeps its missing width, so the tidy-up can still fill it.
    FillMissingColumnSettings(*m_conn);
    // StopFlag, now at position 3, takes its FieldWidth of 60.
    QCOMPARE(OpenDataFields(*m_conn, "frmGoodsList")[2].ClientWidth, 60);
    // A second save after the order changed goes by column, not by the old numbers.
    QVERIFY(SaveGridColumns(*m_conn, "frmGoodsList",
                            {{"GoodsNo", 71}, {"StopFlag", 61}, {"GoodsName", 201}})
                .isEmpty());
    // Matching goes by field name: GoodsNo, stored as serial 2 after the first save, moves to 1
    // with width 71, and the other columns follow the list.
    QCOMPARE(storedOrder(), (QStringList {"1:GoodsNo:71", "2:StopFlag:61", "3:GoodsName:201"}));
}

void TestDictionary::settingsAreOnlyFilledWhereMissing()
{
    // Gives GoodsName a client width while its FieldWidth is 0, so a fill that overwrote the width
    // would leave 0.
    m_conn->exec(
        "UPDATE XTSqlField SET ClientWidth = 175 WHERE SerialNo = 2"); // FieldWidth is 0 there
    FillMissingColumnSettings(*m_conn);
    QList<DictColumn> columns = OpenDataFields(*m_conn, "frmGoodsList");
    QCOMPARE(columns[1].ClientWidth, 175); // an operator's width survives
    // StopFlag's null caption and width are filled from SqCFieldName and FieldWidth, but its
    // visibility of 0 is a value rather than a gap, so the column stays hidden.
    QCOMPARE(columns[2].CClientName, QString("Stopped"));
    QCOMPARE(columns[2].ClientWidth, 60);
    QVERIFY(!columns[2].ClientVisibleFlag);
    // Takes the entry name in any case and puts the columns back to their dictionary caption and
    // width, visible. GoodsName returns to Name and 0, and its 175 is discarded.
    RestoreDefaultColumns(*m_conn, "frmgoodslist");
    columns = OpenDataFields(*m_conn, "frmGoodsList");
    QCOMPARE(columns[1].CClientName, QString("Name"));
    QCOMPARE(columns[1].ClientWidth, 0);
    QVERIFY(columns[2].ClientVisibleFlag);
}

void TestDictionary::settingsWindowRows()
{
    QList<DictColumn> rows = SettableColumns(*m_conn, "frmGoodsList");
    QCOMPARE(rows.size(), 2); // the fixed key column is not offered
    // rows[0] is GoodsName and rows[1] is StopFlag, because GoodsNo is skipped; in the
    // OpenDataFields result these same columns sit at indexes 1 and 2.
    rows[0].CClientName = "Goods";
    rows[0].ClientWidth = 123;
    rows[1].ClientVisibleFlag = true;
    SaveColumnSettings(*m_conn, rows);
    const QList<DictColumn> columns = OpenDataFields(*m_conn, "frmGoodsList");
    QCOMPARE(columns[1].CClientName, QString("Goods"));
    QCOMPARE(columns[1].ClientWidth, 123);
    QVERIFY(columns[2].ClientVisibleFlag);
    // frmHidden has no field rows, so it offers none.
    QVERIFY(SettableColumns(*m_conn, "frmHidden").isEmpty());
    const QList<DictEntry> tree = DictionaryTree(*m_conn);
    // Only the seeded group row becomes a top-level node.
    QCOMPARE(tree.size(), 1);
    QCOMPARE(tree[0].children.size(), 1); // entries closed to users stay out
    QCOMPARE(tree[0].children[0].DataNo, QString("frmGoodsList"));
}

void TestDictionary::newBookHasTheSettingsTree()
{
    // "Set Columns" starts from the group rows: a new book ships them, with its lists below.
    Connection registry("Registry");
    // CreateAccountBook works through a connection to the registry database MSDB and builds the
    // Tree book with its shipped dictionary rows, unlike the schema-only Dict book.
    registry.open(m_profile, "MSDB");
    CreateAccountBook(registry, "Tree", "Tree", "admin pw");
    Connection book("Tree");
    book.open(m_profile, "Tree");
    QStringList groups, entries;
    for (const DictEntry &g : DictionaryTree(book)) {
        groups << g.Name;
        for (const DictEntry &e : g.children)
            entries << e.DataNo;
    }
    // Group names are compared as a whole and in order, so an added or moved group fails here,
    // while entries are only checked for presence.
    QCOMPARE(groups, QStringList({"Basic Data", "Bill", "Choose Data", "Report"}));
    for (const char *entry : {"SQLGoods", "SQLBrand", "SQLUser"})
        QVERIFY2(entries.contains(entry), entry);
}

QTEST_GUILESS_MAIN(TestDictionary)
#include "tst_dictionary.moc"
