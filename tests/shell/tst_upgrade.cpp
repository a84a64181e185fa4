/*
 * Tests that account books written by an earlier release are upgraded correctly, by restoring a
 * committed 9.01 fixture into each backend and checking the result against a book that
 * CreateAccountBook makes today. Before each test, init fills m_profile for the current backend
 * and opens the registry database MSDB. After each test, cleanup drops that connection and empties
 * the server, so every test starts from a bare server. Books are compared in two ways: describe
 * turns their schemas into sorted lines, and rows or bookContent flatten query results into
 * strings. Upgrade tests extend BuiltInSteps with steps from ParseUpgradeStep, numbered after the
 * built-in ones, and run them through UpgradeBook. A failed upgrade must leave the content, the
 * version and, on an embedded backend, the file's bytes unchanged.
 */
#include "core/bookverify.h"
#include "core/dbroutines.h"
#include "core/rights.h"
#include "platform/catalog.h"
#include "platform/dbserver.h"
#include "shell/accountbook.h"
#include "shell/backup.h"
#include "shell/menutable.h"
#include "shell/template.h"
#include "shell/upgrade.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

using namespace vorta;
using namespace vorta::test;

// Account books made by earlier versions of the program: the committed book of version 9.01
// restored into each backend and upgraded must equal a book made by this program, keep its
// own rows and its operators' rights; steps run in order, all in one transaction.
class TestUpgrade : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // QTest runs every test function once for each global row added here, so each check in this
    // class is repeated for every backend row.
    void initTestCase_data() { addBackendRows(); }
    void init();
    void cleanup();

    void fixtureUpgradesToTheTemplate();
    void olderLedgerRowsGetTheirLegs();
    void snapshotOfAnUpgradedBookRestores();
    void stepsRunInOrderInOneTransaction();
    void aConflictingTableLeavesTheBookAsItWas();
    void majorAndNewerAreRefused();
    void malformedSteps_data();
    void malformedSteps();
    void moduleIdsComeFromTheMenuTable();
    void registryGainsWhatItLacks();

private:
    // The support directory is a compile-time macro pasted onto the literal, so the path is fixed
    // when the test is built; name is appended unchanged.
    static QString fixture(const QString &name)
    {
        return QStringLiteral(VORTA_TEST_SUPPORT_DIR "/books/") + name;
    }
    QStringList rows(Connection &c, const QString &sql);

    // Owns the test's home directory, used for backups and for a snapshot path that does not
    // exist.
    TestEnv m_env;
    // Filled anew for the current backend row in init; every connection and restore in the tests
    // goes through it.
    ServerProfile m_profile;
    // Connection to the registry database, owned here and reset in cleanup before the server is
    // emptied.
    std::unique_ptr<Connection> m_registry;
};

void TestUpgrade::init()
{
    VORTA_BACKEND_PROFILE(m_env, m_profile);
    // CreateAccountBook, EnsureRegistry and FindAccount all work through this connection named
    // "Registry".
    m_registry = std::make_unique<Connection>("Registry");
    m_registry->open(m_profile, "MSDB");
}

void TestUpgrade::cleanup()
{
    // Released first, so no connection of this test still holds the registry when emptyServer
    // clears the server.
    m_registry.reset();
    emptyServer(m_profile);
}

// Turns each result row into its cells as text joined by '|', in the query's column order, so
// callers compare with literal lists such as "Opening|24|36.25|90". A NULL cell and empty text
// both come out empty, which is why queries that must tell them apart use COALESCE.
QStringList TestUpgrade::rows(Connection &c, const QString &sql)
{
    QStringList out;
    Query q = c.exec(sql);
    while (q.next()) {
        QStringList cells;
        for (int i = 0; i < q.record().count(); ++i)
            cells << q.value(i).toString();
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

// A schema as comparable lines: names in lower case, columns in any order.
static QStringList describe(const Schema &s)
{
    // Each column becomes one lower-cased line of its table, name, type, flags, default and
    // reference, for example "jbgoods.goodsname text default= ref=()". Sorting at the end makes
    // column and table order irrelevant, so two schemas compare equal when they hold the same
    // definitions.
    QStringList out;
    for (const TableDef &t : s.tables)
        for (const ColumnDef &c : t.columns)
            out << QStringLiteral("%1.%2 %3%4%5%6 default=%7 ref=%8(%9)")
                       .arg(t.name, c.name, c.type, c.key ? " key" : "",
                            c.notNull ? " notnull" : "", c.unique ? " unique" : "", c.defaultValue,
                            c.refTable, c.refColumn)
                       .toLower();
    for (const IndexDef &i : s.indexes)
        out << QStringLiteral("index %1 %2(%3)%4")
                   .arg(i.name, i.table, i.columns.join(','), i.unique ? " unique" : "")
                   .toLower();
    // Only the view's name is lower-cased; its SQL text must match exactly.
    for (const ViewDef &v : s.views)
        out << QStringLiteral("view %1: %2").arg(v.name.toLower(), v.sql);
    out.sort();
    return out;
}

// What one schema has and the other lacks, for the failure message.
static QString differences(const QStringList &upgraded, const QStringList &made)
{
    // Lists each line found in one description but not the other. The result is empty when every
    // line of each list occurs in the other, and COMPARE_SCHEMAS passes only on that empty string;
    // the heading is added only when something differs.
    QStringList out;
    for (const QString &line : upgraded)
        if (!made.contains(line))
            out << "only the upgraded book: " + line;
    for (const QString &line : made)
        if (!upgraded.contains(line))
            out << "only a new book: " + line;
    if (!out.isEmpty())
        out.prepend("the template changed without its upgrade step (data/upgrade/NNN.step):");
    return out.join('\n');
}

// Wrapped in do/while(false) so it acts as one statement. QVERIFY2 returns from the calling test
// function on failure and prints every differing line.
#define COMPARE_SCHEMAS(upgraded, made)                                                            \
    do {                                                                                           \
        const QString diff_                                                                        \
            = differences(describe(ReadSchema(upgraded)), describe(ReadSchema(made)));             \
        QVERIFY2(diff_.isEmpty(), qPrintable(diff_));                                              \
    } while (false)

void TestUpgrade::fixtureUpgradesToTheTemplate()
{
    // A restore runs the upgrade, so the 9.01 book below is expected to carry the template's
    // version already.
    RestoreSnapshot(m_profile, fixture("book-9.01.sqlite"), "Old");
    CreateAccountBook(*m_registry, "Fresh", "Fresh", "admin pw");
    Connection old("Old"), fresh("Fresh");
    old.open(m_profile, "Old");
    fresh.open(m_profile, "Fresh");

    // Both the version number and its comparison must agree that the restored book is current.
    QCOMPARE(BookVersionNumber(old), TemplateVersion());
    QCOMPARE(CompareBookVersion(old), BookAge::Current);
    // A change to the template without its step shows here as a difference.
    COMPARE_SCHEMAS(old, fresh);

    // The shipped system rows, by their identity.
    for (const char *sql :
         {"SELECT GroupNo, ParentNo, GropName, AutoCode FROM XTModuleGroup ORDER BY GroupNo",
          "SELECT ModuleId, ModuleNo, ModuleName, IsMain, GroupNo FROM XTModule ORDER BY ModuleId",
          "SELECT RightTypeNo, AsRightName, RightTypeName, SysFlag FROM XTSysRight "
          "ORDER BY RightTypeNo",
          "SELECT GroupNo, RightTypeNo FROM XTGroupRight ORDER BY GroupNo, RightTypeNo",
          "SELECT DataNo, Name, DataType, DataSql FROM XTSqlData ORDER BY DataNo",
          "SELECT DataNo, SqFieldName, SqCFieldName, FieldWidth, VisibleFlag FROM XTSqlField "
          "ORDER BY DataNo, SqFieldName",
          "SELECT BillName FROM JBBill ORDER BY BillName",
          "SELECT ModuleNo, ReportName FROM XTReport WHERE IsDefault=1 ORDER BY ModuleNo, "
          "ReportName",
          "SELECT CurrVersion FROM XTUpgrade ORDER BY CurrVersion"})
        QVERIFY2(rows(old, sql) == rows(fresh, sql), sql);

    // The book's own rows survived, and what its administrator set.
    QCOMPARE(rows(old,
                  "SELECT GoodsName, COALESCE(CostPrice, -1), COALESCE(BarCode, '-') "
                  "FROM JBGoods ORDER BY GoodsNo"),
             QStringList({"Longjing 250g|36.25|6901234567892", "Gift set|-1|-"}));
    // The apostrophe in the third name checks that text with a quote comes through the restore
    // intact.
    QCOMPARE(rows(old, "SELECT UserName FROM JBUser ORDER BY UserNo"),
             QStringList({"Administrator", "Clerk", "O'Neil"}));
    QCOMPARE(old.scalar("SELECT OperatorRight FROM JBClient").toString(), QString("P002P"));
    QCOMPARE(old.scalar("SELECT COUNT(*) FROM XTUserLog").toInt(), 2);
    QCOMPARE(old.scalar("SELECT Quantity FROM CKCurrStore").toDouble(), 24.0);
    // Stock on hand before the ledger existed is its opening, at the cost price: the
    // upgraded book verifies clean.
    QCOMPARE(rows(old, "SELECT BillTable, Quantity, UnitCost, JXFlag FROM CKStockLedger"),
             QStringList({"Opening|24|36.25|90"}));
    QCOMPARE(old.scalar("SELECT QtyLeft FROM CKCostLayer").toDouble(), 24.0);
    QCOMPARE(VerifyBook(old), QStringList());
    // The highest bill number the fixture held is still 7 after the upgrade.
    QCOMPARE(old.scalar("SELECT MAX(OrderNo) FROM JBBill").toInt(), 7);
    QCOMPARE(rows(old,
                  "SELECT CClientName, ClientWidth, ClientVisibleFlag FROM XTSqlField "
                  "WHERE CClientName='Own caption'"),
             QStringList {"Own caption|222|0"});
    QCOMPARE(old.scalar("SELECT COUNT(*) FROM XTReport WHERE ReportName='My goods list'").toInt(),
             1);

    // Operators keep their rights on the same windows.
    QVERIFY(HasRight(old, "002", "frmGoodsInfo", "bAdd"));
    QVERIFY(HasRight(old, "002", "frmGoodsInfo", "bEdit"));
    QVERIFY(!HasRight(old, "002", "frmGoodsInfo", "bDelete"));
    QVERIFY(RightsFor(old, "002", "frmSystemLog").view);
    QVERIFY(RightsFor(old, "003", "frmOrgan").view);
    QVERIFY(!RightsFor(old, "003", "frmGoodsInfo").view);
    QCOMPARE(
        rows(old,
             "SELECT a.UserNo, b.ModuleNo FROM XTOPRight a JOIN XTModule b ON "
             "a.ModuleID=b.ModuleId WHERE a.RightTypeNo='R00' ORDER BY 1, 2"),
        QStringList({"002|CostPriceView", "002|frmGoodsInfo", "002|frmSystemLog", "003|frmOrgan"}));
    // New rows get keys after the restored ones.
    old.exec("INSERT INTO XTUserLog(UserNo, ActionContent) VALUES('x', 'after the restore')");
    // The log held two rows before this insert. Three distinct LogIDs after it mean the new key is
    // different from both restored keys.
    QCOMPARE(old.scalar("SELECT COUNT(DISTINCT LogID) FROM XTUserLog").toInt(), 3);
}

// Rows the ledger held before it knew legs and lines: each gets the leg of its bill's kind
// (a reversal the leg of what it undoes, a bill of no kind a leg of its own), and the bills
// audited before the ledger began are listed for verify to leave alone.
void TestUpgrade::olderLedgerRowsGetTheirLegs()
{
    // A fresh book is made, and the ledger is then set to look old: the final UPDATE clears JXFlag
    // and LineTable on every row.
    QVERIFY(CreateAccountBook(*m_registry, "Legs", "Legs", "admin pw"));
    Connection book("Legs");
    book.open(m_profile, "Legs");
    book.execBatch(
        "INSERT INTO JBstore(StoreNo, StoreCode, StoreName) VALUES('W1', 'w01', 'Main');"
        "INSERT INTO JBGoods(GoodsNo, GoodsCode, GoodsName) VALUES('G1', 'tea', 'Tea');"
        "INSERT INTO CKJHCheck(OrderNo, InOutTypeNo, CheckFlag) VALUES ('R1', 1, 1), ('R2', 2, "
        "1), ('R7', NULL, 0), ('R8', 1, 1), ('R9', 1, 0);"
        "INSERT INTO CKXSCheck(OrderNo, InOutTypeNo, CheckFlag) VALUES ('D1', 1, 1), ('D2', 2, "
        "1);"
        "INSERT INTO CKStockLedger(LedgerNo, BillTable, OrderNo, GoodsNo, StoreNo, Quantity, "
        "InOutFlag, Reverses) VALUES (1, 'Opening', '', 'G1', 'W1', 50, 0, NULL), (2, "
        "'CKJHCheck', 'R1', 'G1', 'W1', 5, 0, NULL), (3, 'CKJHCheck', 'R1', 'G1', 'W1', -5, 1, "
        "2), (4, 'CKJHCheck', 'R1', 'G1', 'W1', 5, 0, NULL), (5, 'CKJHCheck', 'R2', 'G1', 'W1', "
        "-1, 1, NULL), (6, 'CKXSCheck', 'D1', 'G1', 'W1', -2, 1, NULL), (7, 'CKXSCheck', 'D2', "
        "'G1', 'W1', 1, 0, NULL), (8, 'CKJHCheck', 'R9', 'G1', 'W1', -3, 1, NULL), (9, 'Other', "
        "'', 'G1', 'W1', 1, 0, NULL), (10, 'CKXSCheck', 'D9', 'G1', 'W1', -2, 1, NULL), (11, "
        "'CKJHCheck', 'R7', 'G1', 'W1', -1, 1, NULL);"
        "UPDATE CKStockLedger SET JXFlag=NULL, LineTable=NULL");
    // Built-in steps are numbered from 11, so index 10 is step 21, the step under test.
    const UpgradeStep &step = BuiltInSteps().at(21 - 11);
    // Only this one step's SQL batches run here, without UpgradeBook, so the values checked below
    // come from that step alone.
    book.runCommand([&](Connection &c) {
        for (const QString &sql : step.sql)
            c.execBatch(sql);
    });
    // Worked cases from the data above: row 5 belongs to R2, a CKJHCheck of InOutTypeNo 2, and
    // gets leg 1; row 7 belongs to D2, a CKXSCheck of type 2, and gets leg 3. Row 3 reverses row 2
    // and takes its leg 0. Opening gets 90 and 'Other' gets 99, both with no line table.
    QCOMPARE(rows(book,
                  "SELECT LedgerNo, JXFlag, COALESCE(LineTable, '-') FROM CKStockLedger "
                  "ORDER BY LedgerNo"),
             QStringList({"1|90|-", "2|0|CKJHCheckDetail", "3|0|CKJHCheckDetail",
                          "4|0|CKJHCheckDetail", "5|1|CKJHCheckDetail", "6|2|CKXSCheckDetail",
                          "7|3|CKXSCheckDetail", "8|0|CKJHCheckDetail", "9|99|-",
                          "10|2|CKXSCheckDetail", "11|0|CKJHCheckDetail"}));
    // R8 was audited with no rows, R7 and R9 anti-audited by moving their lines back, and D9
    // deleted since with its rows standing: all before.
    QCOMPARE(rows(book, "SELECT BillTable, OrderNo FROM CKPreLedgerBill ORDER BY 1, 2"),
             QStringList({"CKJHCheck|R7", "CKJHCheck|R8", "CKJHCheck|R9", "CKXSCheck|D9"}));
}

void TestUpgrade::snapshotOfAnUpgradedBookRestores()
{
    RestoreSnapshot(m_profile, fixture("book-9.01.sqlite"), "Old");
    // The backup is taken from the book after the restore has upgraded it, so the copy tests a
    // snapshot of an upgraded book.
    const QString file = BackupBook(m_profile, "Old", m_env.home() + "/Backup");
    RestoreSnapshot(m_profile, file, "Copy");
    CreateAccountBook(*m_registry, "Fresh", "Fresh", "admin pw");
    Connection copy("Copy"), fresh("Fresh");
    copy.open(m_profile, "Copy");
    fresh.open(m_profile, "Fresh");
    COMPARE_SCHEMAS(copy, fresh);
    // The fixture's combined-goods row survives the backup-and-restore round trip.
    QCOMPARE(copy.scalar("SELECT COUNT(*) FROM JBGoodsCombine").toInt(), 1);
    QVERIFY(HasRight(copy, "002", "frmGoodsInfo", "bAdd"));

    // A restore onto an existing database, or from nothing, leaves what was there alone.
    QVERIFY_THROWS_EXCEPTION(DbError, RestoreSnapshot(m_profile, file, "Copy"));
    // The failed restore onto "Copy" left its two goods rows in place.
    QCOMPARE(copy.scalar("SELECT COUNT(*) FROM JBGoods").toInt(), 2);
    QVERIFY_THROWS_EXCEPTION(DbError,
                             RestoreSnapshot(m_profile, m_env.home() + "/none.sqlite", "None"));
    // A restore from a missing file leaves no database of that name behind.
    QVERIFY(!DbServer(m_profile).exists("None"));
}

void TestUpgrade::stepsRunInOrderInOneTransaction()
{
    RestoreSnapshot(m_profile, fixture("book-9.01.sqlite"), "Old");
    Connection book("Old");
    book.open(m_profile, "Old");
    int wrapped = 0;
    // The counter is captured by reference, so it counts every run of FillWrap, including the run
    // that is rolled back.
    RegisterUpgradeCode("FillWrap", [&wrapped](Connection &c) {
        ++wrapped;
        c.exec("INSERT INTO JBWrap(WrapNo, GoodsNo) SELECT 'W' || GoodsCode, GoodsNo FROM JBGoods "
               "WHERE CombineFlag=1");
    });
    QList<UpgradeStep> steps = BuiltInSteps();
    // Built-in steps take numbers from 11 upward, so with eleven built-in steps numbered 11 to 21,
    // the first added step is 22.
    const int first = steps.size() + 11;
    // Each added step is parsed against the book's schema, and its name is its own number as text.
    const auto step = [&](int number, const QString &text) {
        steps << ParseUpgradeStep(text, number, QString::number(number), BookSchema());
    };
    step(first,
         "# Colours and fragile goods\n"
         "alter JBGoods\n  GoodsColour text\n  Fragile flag\n"
         "index IX_JBGoods_Colour JBGoods(GoodsColour)\n"
         "sql\n  UPDATE JBGoods SET GoodsColour='green' WHERE GoodsCode='00001';\nend\n");
    // This step creates a table referencing JBGoods, then runs the code registered as FillWrap to
    // fill it.
    step(first + 1,
         "table JBWrap\n  WrapNo text key\n  GoodsNo text ref JBGoods(GoodsNo)\n"
         "code FillWrap\n");
    // NoSuchTable does not exist, so running this step throws once the first two steps have
    // already run.
    step(first + 2, "sql\n  UPDATE NoSuchTable SET Nothing=1;\nend\n");
    // The description is taken from the step's leading "# " line.
    QCOMPARE(steps[steps.size() - 3].description, QString("Colours and fragile goods"));

    // The third step fails: the whole upgrade goes back, the book keeps its version and
    // nothing of the steps before.
    const int before = BookVersionNumber(book);
    QVERIFY_THROWS_EXCEPTION(DbError, UpgradeBook(book, steps));
    QCOMPARE(BookVersionNumber(book), before);
    // The first step's new column is gone, so its alter was rolled back with the rest.
    QVERIFY(!book.tableColumn("JBGoods", "GoodsColour"));
    QVERIFY(book.tableColumns("JBWrap").isEmpty());
    // The view is still present after the rollback.
    QVERIFY(ReadSchema(book).view("V_CheckUsedFlag"));

    // Mended, the upgrade runs every step, and the views are back.
    steps.last() = ParseUpgradeStep("sql\n  UPDATE JBGoods SET Fragile=1 WHERE CombineFlag=1;\n"
                                    "end\n",
                                    first + 2, "mended", BookSchema());
    // Three steps run: the restore had already applied the built-in ones.
    QCOMPARE(UpgradeBook(book, steps), 3);
    QCOMPARE(wrapped, 2); // once in the upgrade that went back, once in this one
    QCOMPARE(BookVersionNumber(book), TemplateVersion(steps));
    QCOMPARE(CompareBookVersion(book, steps), BookAge::Current);
    // Worked result: 00002 is the combined good, so it gets Fragile=1, and FillWrap gives it
    // WrapNo 'W' || '00002' = "W00002".
    QCOMPARE(book.scalar("SELECT GoodsColour FROM JBGoods WHERE GoodsCode='00001'").toString(),
             QString("green"));
    QCOMPARE(book.scalar("SELECT Fragile FROM JBGoods WHERE GoodsCode='00002'").toInt(), 1);
    QCOMPARE(book.scalar("SELECT WrapNo FROM JBWrap").toString(), QString("W00002"));
    QCOMPARE(ReadSchema(book).views.size(), BookSchema().views.size());
    QVERIFY(ReadSchema(book).view("V_CheckUsedFlag"));
    // The newest XTUpgrade row records the full text of the last step applied.
    QCOMPARE(book.scalar("SELECT TableSQL FROM XTUpgrade WHERE UpgradeID=(SELECT MAX(UpgradeID) "
                         "FROM XTUpgrade)")
                 .toString(),
             steps.last().text);
    QCOMPARE(UpgradeBook(book, steps), 0); // nothing twice
}

// Everything the book holds, table by table: its structure and its rows in a fixed order.
static QStringList bookContent(Connection &book)
{
    // The sorted schema lines come first, then one entry per table with its rows sorted, so the
    // row order SELECT * returns does not matter.
    QStringList out = describe(ReadSchema(book));
    for (const TableDef &t : ReadSchema(book).tables) {
        Query q = book.exec(QStringLiteral("SELECT * FROM %1").arg(t.name));
        QStringList rows;
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < q.record().count(); ++i)
                cells << q.value(i).toString();
            rows << cells.join(QLatin1Char('|'));
        }
        rows.sort();
        out << t.name.toLower() + QLatin1Char(':') + rows.join(QLatin1Char('\n'));
    }
    return out;
}

// The snapshot's tables and rows as they are, without the upgrade a restore runs.
static void loadAsItIs(const ServerProfile &profile, const QString &snapshot, const QString &dbName)
{
    // The database is created empty, and the snapshot file is opened directly rather than
    // restored, so no upgrade runs.
    DbServer(profile).create(dbName);
    Connection source("Source");
    source.openFile(snapshot, true);
    Connection target("Target");
    target.open(profile, dbName);
    // The DDL for the target's backend and every table's rows are loaded inside one runCommand
    // call.
    target.runCommand([&](Connection &t) {
        Schema schema = ReadSchema(source);
        schema.respell(BookSchema());
        for (const QString &statement : schema.ddl(t.backend()))
            t.execBatch(statement);
        for (const TableDef &table : schema.tables) {
            CopyTableRows(source, t, table.name, {}, table.name);
            // Each table is passed to ResetSerial only after its rows are in.
            ResetSerial(t, table);
        }
    });
}

void TestUpgrade::aConflictingTableLeavesTheBookAsItWas()
{
    // Loaded without an upgrade, the book stays at version 9010, which the final check relies on.
    loadAsItIs(m_profile, fixture("book-9.01.sqlite"), "Old");
    QStringList before;
    QByteArray bytes;
    {
        Connection book("Old");
        book.open(m_profile, "Old");
        // A table of the book's own in the way of a later step's.
        book.execBatch("CREATE TABLE JHPay(OrderNo TEXT PRIMARY KEY, Note TEXT)");
        book.exec("INSERT INTO JHPay VALUES('mine', 'kept')");
        // Taken after the conflicting table exists, so the comparison covers the book's own row as
        // well.
        before = bookContent(book);
        QVERIFY_THROWS_EXCEPTION(DbError, UpgradeBook(book));
        QCOMPARE(bookContent(book), before);
    }
    // The inner block above has already closed its connection, so the file is read after the
    // failed upgrade.
    if (m_profile.isEmbedded()) {
        QFile f(m_profile.physicalName("Old"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        bytes = f.readAll();
        f.close();
        // Upgraded in vain again, the file is the same to the byte.
        {
            Connection book("Old");
            book.open(m_profile, "Old");
            QVERIFY_THROWS_EXCEPTION(DbError, UpgradeBook(book));
        }
        // The file is reopened, so it is read again from the start.
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll() == bytes);
    }
    Connection book("Old");
    book.open(m_profile, "Old");
    QCOMPARE(bookContent(book), before);
    // Version 9.01 reads as 9010.
    QCOMPARE(BookVersionNumber(book), 9010);
}

void TestUpgrade::majorAndNewerAreRefused()
{
    RestoreSnapshot(m_profile, fixture("book-9.01.sqlite"), "Old");
    Connection book("Old");
    book.open(m_profile, "Old");
    QList<UpgradeStep> steps = BuiltInSteps();
    // A step marked "major" is numbered right after the built-in steps.
    steps << ParseUpgradeStep("major\nalter JBGoods\n  Moved text\n", steps.size() + 11, "major",
                              BookSchema());
    // The refused upgrade changes neither the version nor the schema.
    QVERIFY_THROWS_EXCEPTION(UpgradeRefused, UpgradeBook(book, steps));
    QCOMPARE(BookVersionNumber(book), TemplateVersion());
    QVERIFY(!book.tableColumn("JBGoods", "Moved"));

    // CurrVersion 9.999 reads as 9999, on the same scale where 9.01 reads as 9010, so the book is
    // now newer than the template.
    book.exec("INSERT INTO XTUpgrade(UpgradeID, CurrVersion) VALUES(99, 9.999)");
    QCOMPARE(BookVersionNumber(book), 9999);
    QCOMPARE(CompareBookVersion(book), BookAge::Newer);
    QVERIFY_THROWS_EXCEPTION(UpgradeRefused, UpgradeBook(book));
    // Nor is a snapshot of such a book restored.
    const QString file = BackupBook(m_profile, "Old", m_env.home() + "/Backup");
    // Restoring a snapshot of a newer book is refused too, and no database named "Newer" is left
    // behind.
    QVERIFY_THROWS_EXCEPTION(UpgradeRefused, RestoreSnapshot(m_profile, file, "Newer"));
    QVERIFY(!DbServer(m_profile).exists("Newer"));
}

void TestUpgrade::malformedSteps_data()
{
    // Each row is step text that must fail at parse time, before any book is touched.
    QTest::addColumn<QString>("text");
    QTest::newRow("alter of a table nobody has") << "alter JBNothing\n  A text";
    QTest::newRow("added key") << "alter JBGoods\n  Extra text key";
    QTest::newRow("added unique column") << "alter JBGoods\n  Extra text unique";
    QTest::newRow("added notnull without default") << "alter JBGoods\n  Extra int notnull";
    QTest::newRow("index on a column nobody has") << "index IX_X JBGoods(Nothing)";
    QTest::newRow("sql without end") << "sql\n  UPDATE JBGoods SET Memo='x';";
    QTest::newRow("empty sql") << "sql\nend";
    QTest::newRow("a view") << "view V_X\n  SELECT 1\nend";
    QTest::newRow("code without a name") << "code ";
    QTest::newRow("code with two names") << "code A B";
}

void TestUpgrade::malformedSteps()
{
    QFETCH(QString, text);
    // The check also accepts exceptions derived from std::runtime_error.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             ParseUpgradeStep(text, 11, "bad.step", BookSchema()));
}

void TestUpgrade::moduleIdsComeFromTheMenuTable()
{
    // Every window of the menu has the module row of its id, so rights reach it.
    CreateAccountBook(*m_registry, "Fresh", "Fresh", "admin pw");
    Connection book("Fresh");
    book.open(m_profile, "Fresh");
    for (const MenuEntry &e : MenuTable()) {
        // Menu entries without a module number have no module row to check.
        if (e.moduleNo.isEmpty())
            continue;
        QVERIFY2(!e.moduleId.isEmpty(), qPrintable(e.moduleNo));
        // The id is bound as the named parameter :i.
        QCOMPARE(book.scalar("SELECT ModuleNo FROM XTModule WHERE ModuleId=:i", {{"i", e.moduleId}})
                     .toString(),
                 e.moduleNo);
    }
    // Ids the book of 9.01 gave are the same windows' today.
    Connection old("Fixture");
    // The fixture file is opened as it is, not restored, so its ids are the ones 9.01 wrote.
    old.openFile(fixture("book-9.01.sqlite"), true);
    Query q = old.exec("SELECT ModuleId, ModuleNo FROM XTModule");
    int seen = 0;
    while (q.next()) {
        ++seen;
        QCOMPARE(book.scalar("SELECT ModuleNo FROM XTModule WHERE ModuleId=:i", {{"i", q.value(0)}})
                     .toString(),
                 q.value(1).toString());
    }
    // More than 200 rows seen shows the loop really checked the fixture's modules and did not pass
    // on an empty result.
    QVERIFY(seen > 200);
}

void TestUpgrade::registryGainsWhatItLacks()
{
    // The registry of 9.01, and one that lost a column and an index, gain what the registry's
    // structure has added.
    CreateAccountBook(*m_registry, "Fresh", "Fresh", "admin pw");
    // The description of a freshly made registry is the target every repaired registry must match.
    const QStringList fresh = describe(ReadSchema(*m_registry));
    m_registry->execBatch("DROP INDEX UX_AccountInfo_AccountName");
    m_registry->execBatch("ALTER TABLE AccountInfo DROP COLUMN Statues");
    // EnsureRegistry must add back both the dropped index and the dropped column.
    EnsureRegistry(*m_registry);
    QCOMPARE(describe(ReadSchema(*m_registry)), fresh);
    // The account row made above is still found after the repair.
    QVERIFY(FindAccount(*m_registry, "Fresh"));

    if (m_profile.isEmbedded()) {
        m_registry->close();
        // On an embedded backend, the registry is a file that can be swapped for the 9.01 registry
        // fixture.
        const QString path = m_profile.physicalName("MSDB");
        QFile::remove(path);
        QVERIFY(QFile::copy(fixture("registry-9.01.sqlite"), path));
        // QFile::copy carries over the fixture's permissions, so owner read and write are set to
        // let the registry be opened for writing.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        m_registry->open(m_profile, "MSDB");
        EnsureRegistry(*m_registry);
        QCOMPARE(describe(ReadSchema(*m_registry)), fresh);
        // The account stored in the 9.01 registry is still found after EnsureRegistry.
        QCOMPARE(FindAccount(*m_registry, "Fixture")->AccountName, QString("Fixture"));
    }
}

// Runs the tests with a non-GUI application object; the moc include is needed because the Q_OBJECT
// class is declared in this file.
QTEST_GUILESS_MAIN(TestUpgrade)
#include "tst_upgrade.moc"
