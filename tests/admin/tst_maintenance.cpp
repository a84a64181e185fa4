/*
 * Exercises the account-book maintenance routines against each backend row: backup and restore
 * round trips, restores refused for bad files or while other workstations are connected, snapshots
 * moved between backends, scheduled backups and their pruning, the demo book, account options and
 * clearing. Each test starts from an emptied server with a fresh book named "Firm" opened through
 * BookFixture and seeded by addBaseRows; cleanup closes it again. enterBills posts receipt and
 * sale pairs through the bill import, and request builds the RestoreRequest most restores share.
 * Restore tests close the fixture's book connection before restoring and reopen it afterwards to
 * read what the restore left.
 */
#include "admin/accountoptions.h"
#include "admin/bookmaintenance.h"
#include "admin/bookreset.h"
#include "admin/demobook.h"
#include "admin/maintenanceerror.h"
#include "admin/presence.h"
#include "bills/purchase_sales/billfile.h"
#include "core/bookverify.h"
#include "core/login.h"
#include "platform/catalog.h"
#include "platform/dbserver.h"
#include "shell/template.h"
#include "support/bookfixture.h"

#include <QDir>
#include <QFile>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

using namespace vorta;
using namespace vorta::test;

class TestMaintenance : public QObject
{
    Q_OBJECT
private slots:
    // Adding the backend rows here makes every test run once per backend;
    // snapshotMovesBetweenBackends reads the row's name through QFETCH_GLOBAL.
    void initTestCase_data() { addBackendRows(); }
    void init();
    void cleanup();

    void tablesListCoversTheBookInOrder();
    void backupChangeRestoreRoundTrip();
    void restoreWhileOthersWork_data();
    void restoreWhileOthersWork();
    void badFilesAreRefused_data();
    void badFilesAreRefused();
    void restoreIntoAServerWithoutTheBook();
    void snapshotMovesBetweenBackends();
    void scheduledBackupIsTakenOnce();
    void pruningKeepsTheNewestByTheirMoment_data();
    void pruningKeepsTheNewestByTheirMoment();
    void demoBookIsAPostedMonth();
    void accountOptions();
    void clearingLeavesAVerifiedBook_data();
    void clearingLeavesAVerifiedBook();

private:
    void addBaseRows();
    void enterBills(int count);
    // The table name is pasted into the SQL as it is, so callers pass plain table names only.
    int count(const QString &table)
    {
        return m_f.book->scalar("SELECT COUNT(*) FROM " + table).toInt();
    }
    RestoreRequest request(const QString &file);

    TestEnv m_env;
    // Numbers the refs of imported bills. init never resets it, so refs keep growing across all
    // test functions of the run and never collide within a book.
    int m_bills = 0;
    ServerProfile m_profile;
    BookFixture m_f;
};

void TestMaintenance::init()
{
    VORTA_BACKEND_PROFILE(m_env, m_profile);
    // Emptying the server first lets later checks expect listDatabases to hold exactly the one
    // book.
    emptyServer(m_profile);
    QVERIFY(m_f.open(m_profile, "Firm"));
    // The base rows supply the codes s1, c1, w1, g1 and a01 that enterBills' bills refer to, and
    // the opening balances (supplier 50, client 20, bank 1000) that clearingLeavesAVerifiedBook
    // checks.
    addBaseRows();
}

void TestMaintenance::addBaseRows()
{
    m_f.book->runCommand([](Connection &c) {
        c.exec("INSERT INTO JBSupplier(SupplierNo, SupplierCode, SupplierName, PreAmount, NeedPay, "
               "AdvanceAmount) VALUES('S1', 's1', 'Tea Farm', 50, 50, 0)");
        // The doubled quote stores the name O'Brien, so an apostrophe in the data goes through
        // every backup, restore and move.
        c.exec("INSERT INTO JBClient(ClientNo, ClientCode, ClientName, PreAmount, NeedRecive, "
               "AdvanceAmount) VALUES('C1', 'c1', 'O''Brien', 20, 20, 0)");
        c.exec("INSERT INTO JBstore(StoreNo, StoreCode, StoreName) VALUES('W1', 'w1', 'Main')");
        c.exec("INSERT INTO JBGoods(GoodsNo, GoodsCode, GoodsName, BaseUnit, StopFlag) "
               "VALUES('G1', 'g1', 'Green tea', 'pc', 0)");
        c.exec("INSERT INTO JBAccountDetail(AccSubjectNo, AccSubjectCode, AccSubjectName, "
               "BeginAmount, Amount) VALUES('A1', 'a01', 'Bank', 1000, 1000)");
    });
}

void TestMaintenance::cleanup()
{
    m_f.close(m_profile);
}

void TestMaintenance::enterBills(int n)
{
    for (int i = 0; i < n; ++i) {
        // Each pass imports one purchase receipt of 5 at 3 into store w1 and one sale of 2 at 7
        // from it, so stock stays positive; on the second call with m_bills at 1 the refs are in1
        // and out1.
        const QString json = QString(R"({"bills": [
            {"ref": "in%1", "kind": "CKJHCheck", "header": {"SupplierNo": "s1", "StoreNo": "w1",
             "CollateType": 1, "RePayType": "a01"}, "lines": [{"GoodsCode": "g1", "Quantity": 5, "Price": 3}]},
            {"ref": "out%1", "kind": "CKXSCheck", "header": {"ClientNo": "c1", "StoreNo": "w1"},
             "lines": [{"GoodsCode": "g1", "Quantity": 2, "Price": 7}]}]})")
                                 .arg(m_bills++);
        // An empty returned string means the import succeeded; the per-bill callback is ignored.
        QCOMPARE(ImportBillFile(*m_f.book, *m_f.registry, m_f.session, json.toUtf8(), true,
                                [](const FileBillResult &) {}),
                 QString());
    }
}

// The administrator name and password match the fixture book's administrator;
// restoreIntoAServerWithoutTheBook shows a different password is refused. graceMs stays short here
// and restoreWhileOthersWork raises it so the polled workstation can leave in time.
RestoreRequest TestMaintenance::request(const QString &file)
{
    RestoreRequest r;
    r.snapshot = file;
    r.backupFolder = m_env.home() + "/Backup";
    r.adminName = "Administrator";
    r.adminPassword = "admin pw";
    r.graceMs = 600;
    return r;
}

void TestMaintenance::tablesListCoversTheBookInOrder()
{
    // Clearing deletes by XTTables, highest level first: every table of the template is
    // listed, and a table sits above every table it refers to, or clearing would trip over
    // the references.
    QHash<QString, QPair<int, bool>> listed;
    // COALESCE counts a NULL SysDefault as a non-system table.
    Query q = m_f.book->exec("SELECT TableName, TLevel, COALESCE(SysDefault,0) FROM XTTables");
    while (q.next())
        listed.insert(q.value(0).toString().toLower(),
                      {q.value(1).toInt(), q.value(2).toInt() == 1});
    for (const TableDef &t : BookSchema().tables) {
        QVERIFY2(listed.contains(t.name.toLower()), qPrintable(t.name + " is not in XTTables"));
        const auto [level, system] = listed.value(t.name.toLower());
        // System tables are not checked for order.
        if (system)
            continue;
        for (const ColumnDef &c : t.columns) {
            // Columns without a reference, and references of a table to itself, are skipped
            // because a table cannot sit above itself.
            if (c.refTable.isEmpty() || c.refTable.compare(t.name, Qt::CaseInsensitive) == 0)
                continue;
            const auto [refLevel, refSystem] = listed.value(c.refTable.toLower());
            // A referenced system table passes at any level; otherwise the referring table's
            // TLevel must be strictly higher, so level 3 referring to level 2 passes and two
            // tables on the same level fail.
            QVERIFY2(refSystem || refLevel < level,
                     qPrintable(t.name + " does not sit above " + c.refTable));
        }
    }
}

void TestMaintenance::backupChangeRestoreRoundTrip()
{
    enterBills(2);
    // BackupAccountBook returns the path of the snapshot it wrote.
    const QString file = BackupAccountBook(*m_f.registry, "Firm", m_env.home() + "/Backup");
    QVERIFY(file.endsWith(".dat"));
    QVERIFY(QFile::exists(file));
    // A second backup in the same second gets a name of its own.
    QVERIFY(BackupAccountBook(*m_f.registry, "Firm", m_env.home() + "/Backup") != file);
    // The receipt count is taken at backup time; the extra bill and the renamed goods after it are
    // what the restore must undo.
    const int receipts = count("CKJHCheck");
    enterBills(1);
    m_f.book->exec("UPDATE JBGoods SET GoodsName='changed'");
    QCOMPARE(count("CKJHCheck"), receipts + 1);

    // The fixture's book connection is closed so the restore can replace the database.
    m_f.book->close();
    const RestoreResult r = RestoreAccountBook(*m_f.registry, "Firm", request(file));
    QVERIFY(QFile::exists(r.backupOfOldBook));
    // registered stays false because the server already had Firm registered; only the replaced
    // book is kept aside in backupOfOldBook.
    QVERIFY(!r.registered);
    m_f.book->open(m_profile, "Firm");
    QCOMPARE(count("CKJHCheck"), receipts);
    QCOMPARE(m_f.book->scalar("SELECT GoodsName FROM JBGoods").toString(), QString("Green tea"));
    QCOMPARE(VerifyBook(*m_f.book), QStringList());
    // The backup of the replaced book holds the change.
    const SnapshotInfo old = CheckSnapshot(r.backupOfOldBook);
    QVERIFY(old.account.has_value());
    QCOMPARE(old.account->DBName, QString("Firm"));
    // Only the book is listed: the staging copy is gone.
    QCOMPARE(DbServer(m_profile).listDatabases().size(), 1);
}

void TestMaintenance::restoreWhileOthersWork_data()
{
    QTest::addColumn<bool>("answer");
    QTest::newRow("No refuses") << false;
    QTest::newRow("Yes closes them") << true;
}

void TestMaintenance::restoreWhileOthersWork()
{
    QFETCH(bool, answer);
    // Counting snapshots before the backup lets the refused row prove that no backup of the old
    // book was written: only the one taken here is added.
    const int backups = QDir(m_env.home() + "/Backup").entryList({"*.dat"}).size();
    const QString file = BackupAccountBook(*m_f.registry, "Firm", m_env.home() + "/Backup");
    m_f.book->exec("UPDATE JBGoods SET GoodsName='after the backup'");
    // Another workstation works on the book; it leaves when told to.
    Connection other("Other");
    other.open(m_profile, "Firm");
    // The Presence marks the other connection as a workstation of user Clerk, which
    // OtherWorkstations then lists.
    auto presence = std::make_unique<Presence>(other, "Clerk");
    QCOMPARE(OtherWorkstations(*m_f.book).size(), 1);
    QList<Workstation> asked;
    RestoreRequest r = request(file);
    // The restore passes the workstations it found to this callback and goes on or refuses by the
    // row's answer.
    r.askCloseOthers = [&](const QList<Workstation> &others) {
        asked = others;
        return answer;
    };
    r.graceMs = 5000;
    // The other workstation hears the request at its next refresh and closes.
    QTimer poll;
    QString heard;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!presence)
            return;
        heard = presence->refresh();
        if (!heard.isEmpty()) {
            presence.reset();
            other.close();
        }
    });
    poll.start(100);
    std::atomic<bool> finished = false;
    QString refusal;
    // The restore opens its own registry connection instead of sharing m_f.registry with this
    // thread. refusal and the captured request are written or read there, and only read here after
    // join.
    std::thread restorer([&] {
        try {
            Connection registry("RestoreRegistry");
            registry.open(m_profile, "MSDB");
            RestoreAccountBook(registry, "Firm", r);
        } catch (const MaintenanceRefused &e) {
            refusal = e.text;
        } catch (const std::exception &e) {
            refusal = QString::fromUtf8(e.what());
        }
        finished = true;
    });
    // The test's own book is closed after the thread starts, so only the Clerk workstation stands
    // in the restore's way.
    m_f.book->close();
    QTest::qWaitFor([&] { return finished.load(); }, 20000);
    restorer.join();
    QVERIFY(finished.load());
    // In both rows the question must have been asked once; when it was not, the refusal text is
    // shown.
    QVERIFY2(asked.size() == 1, qPrintable(refusal));
    QCOMPARE(asked.first().userName, QString("Clerk"));
    m_f.book->open(m_profile, "Firm");
    const QString name = m_f.book->scalar("SELECT GoodsName FROM JBGoods").toString();
    if (answer) {
        QCOMPARE(refusal, QString());
        QVERIFY(heard.contains("restored"));
        QCOMPARE(name, QString("Green tea"));
    } else {
        QVERIFY(refusal.startsWith("Others are using this account-book"));
        QCOMPARE(name, QString("after the backup")); // nothing changed
        QCOMPARE(QDir(m_env.home() + "/Backup").entryList({"*.dat"}).size(), backups + 1);
    }
}

void TestMaintenance::badFilesAreRefused_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");
    // The empty "damaged" message matches any refusal text, since every string contains the empty
    // string.
    QTest::newRow("text renamed") << QByteArray("Goods list\nGreen tea;5\n") << "is not a backup";
    QTest::newRow("empty") << QByteArray() << "is not a backup";
    QTest::newRow("damaged") << QByteArray("corrupt") << "";
    // A real snapshot that lost part of the book: nothing is replaced.
    QTest::newRow("without a table of the book")
        << QByteArray("DROP TABLE CKStockLedger") << "has: the table CKStockLedger.";
    QTest::newRow("without a column") << QByteArray("ALTER TABLE JBGoods DROP COLUMN CostPrice")
                                      << "has: the column CostPrice of JBGoods.";
}

void TestMaintenance::badFilesAreRefused()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    const QString path = m_env.home() + "/bad.dat";
    QFile::remove(path);
    // 8192 bytes starting at one third of a fresh snapshot are overwritten with one fixed byte.
    if (QTest::currentDataTag() == QLatin1String("damaged")) {
        // A real snapshot with its middle overwritten.
        const QString good = BackupAccountBook(*m_f.registry, "Firm", m_env.home() + "/Backup");
        QFile f(good);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray bytes = f.readAll();
        for (qsizetype i = bytes.size() / 3; i < bytes.size() / 3 + 8192; ++i)
            bytes[i] = char(0x5a);
        content = bytes;
    } else if (content.startsWith("DROP") || content.startsWith("ALTER")) {
        const QString good = BackupAccountBook(*m_f.registry, "Firm", m_env.home() + "/Backup");
        {
            Connection snapshot("Tamper");
            snapshot.openFile(good);
            snapshot.execBatch(QString::fromUtf8(content));
        }
        QFile f(good);
        QVERIFY(f.open(QIODevice::ReadOnly));
        content = f.readAll();
    }
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    m_f.book->close();
    QString refusal;
    try {
        RestoreAccountBook(*m_f.registry, "Firm", request(path));
    } catch (const MaintenanceRefused &e) {
        refusal = e.text;
    }
    // The refusal must be non-empty and name the reason; the checks after it show the book keeps
    // its goods name and no staging database remains.
    QVERIFY2(!refusal.isEmpty() && refusal.contains(message), qPrintable(refusal));
    m_f.book->open(m_profile, "Firm");
    QCOMPARE(m_f.book->scalar("SELECT GoodsName FROM JBGoods").toString(), QString("Green tea"));
    QCOMPARE(DbServer(m_profile).listDatabases().size(), 1);
}

void TestMaintenance::restoreIntoAServerWithoutTheBook()
{
    // The registry row travels in the snapshot: a server without the book takes it back with
    // its options.
    m_f.registry->exec(
        "UPDATE AccountInfo SET StorageCountType=1, MinusStorage=1, OrgDptNo='7777'");
    const QString file = BackupAccountBook(*m_f.registry, "Firm", m_env.home() + "/Backup");
    const QString kept = m_env.home() + "/kept.dat";
    QFile::remove(kept);
    QVERIFY(QFile::copy(file, kept));
    // The fixture's connections are dropped before the server is emptied, taking the registry with
    // it.
    m_f.book.reset();
    m_f.registry.reset();
    emptyServer(m_profile);
    Connection registry("Registry2");
    registry.open(m_profile, "MSDB");
    // The emptied server's registry is prepared before a restore is asked of it.
    EnsureRegistry(registry);
    // The snapshot's own administrator confirms a book the server does not have.
    RestoreRequest wrong = request(kept);
    wrong.adminPassword = "not it";
    QString refusal;
    try {
        RestoreAccountBook(registry, "Firm", wrong);
    } catch (const MaintenanceRefused &e) {
        refusal = e.text;
    }
    // A wrong snapshot administrator password is refused with WrongPasswordMessage and no book is
    // created.
    QCOMPARE(refusal, QString(WrongPasswordMessage));
    QVERIFY(!DbServer(m_profile).exists("Firm"));
    const RestoreResult r = RestoreAccountBook(registry, "Firm", request(kept));
    // registered is true because the book is new to this server, and there was no old book to keep
    // aside.
    QVERIFY(r.registered);
    QVERIFY(r.backupOfOldBook.isEmpty());
    const std::optional<AccountRow> row = FindAccount(registry, "Firm");
    QVERIFY(row.has_value());
    QCOMPARE(row->StorageCountType, 1);
    QVERIFY(row->MinusStorage);
    QCOMPARE(row->OrgDptNo, QString("7777"));
    QCOMPARE(row->AccountName, QString("Firm"));
    // Opening the fixture on another book gives cleanup a book to close.
    m_f.open(m_profile, "Other"); // for cleanup
}

void TestMaintenance::snapshotMovesBetweenBackends()
{
    // A firm moving from one workstation to several: its SQLite book goes to PostgreSQL and
    // back with every table equal.
    QFETCH_GLOBAL(QString, backend);
    // The row must be postgres because the test also uses the embedded profile.
    if (backend != "postgres")
        QSKIP("needs both backends");
    enterBills(2);
    const QString file = BackupAccountBook(*m_f.registry, "Firm", m_env.home() + "/Backup");
    ServerProfile embedded = m_env.profile("sqlite");
    emptyServer(embedded);
    Connection sqliteRegistry("SqliteRegistry");
    sqliteRegistry.open(embedded, "MSDB");
    EnsureRegistry(sqliteRegistry);
    // The snapshot goes to the embedded server as "Moved", is backed up there into a folder of its
    // own, and comes back to the original server as "Returned"; both are compared with Firm.
    RestoreAccountBook(sqliteRegistry, "Moved", request(file));
    const QString back = BackupAccountBook(sqliteRegistry, "Moved", m_env.home() + "/Back");
    RestoreAccountBook(*m_f.registry, "Returned", request(back));

    Connection moved("Moved"), returned("Returned");
    moved.open(embedded, "Moved");
    returned.open(m_profile, "Returned");
    for (const TableDef &t : BookSchema().tables) {
        if (t.name == "XTWorkstation")
            continue;
        // Ordering by the key columns, or by the first column when a table has none, lists the
        // rows of both books in the same order.
        QStringList keys = t.keyColumns();
        if (keys.isEmpty())
            keys << t.columns.first().name;
        const QString sql = QString("SELECT * FROM %1 ORDER BY %2").arg(t.name, keys.join(", "));
        for (Connection *other : {&moved, &returned}) {
            Query a = m_f.book->exec(sql), b = other->exec(sql);
            int rows = 0;
            while (a.next()) {
                QVERIFY2(b.next(), qPrintable(t.name + ": a row is missing"));
                for (int i = 0; i < a.record().count(); ++i) {
                    const QString column = a.record().fieldName(i);
                    // The other book's value is looked up by column name, so a different column
                    // order on the other backend does not matter.
                    const QVariant va = a.value(i), vb = b.value(b.record().indexOf(column));
                    // Values match when both are NULL, print the same, or are equal as doubles,
                    // which absorbs numeric formatting that differs between backends.
                    QVERIFY2(va.isNull() == vb.isNull()
                                 && (va.isNull() || va.toString() == vb.toString()
                                     || qFuzzyCompare(va.toDouble(), vb.toDouble())),
                             qPrintable(QString("%1.%2: %3 / %4")
                                            .arg(t.name, column, va.toString(), vb.toString())));
                }
                ++rows;
            }
            // Rows left in the other book after all of Firm's were read count as extra.
            QVERIFY2(!b.next(), qPrintable(t.name + ": a row too many"));
        }
    }
    QCOMPARE(VerifyBook(returned), QStringList());
    moved.close();
    sqliteRegistry.close();
    emptyServer(embedded);
}

void TestMaintenance::scheduledBackupIsTakenOnce()
{
    BackupSchedule s;
    s.folder = m_env.home() + "/Auto";
    s.type = 8;
    s.dayBits = 8; // Wednesday
    s.time = QTime(2, 0);
    s.keep = 2;
    const QDateTime wednesday(QDate(2026, 12, 16), QTime(2, 0, 30));
    // Thirty seconds after the weekly slot, the last slot is today's at 2:00.
    QCOMPARE(LastScheduledSlot(s, wednesday), QDateTime(QDate(2026, 12, 16), QTime(2, 0)));
    // One minute before the slot, the weekly schedule falls back to the slot seven days earlier.
    QCOMPARE(LastScheduledSlot(s, wednesday.addSecs(-60)),
             QDateTime(QDate(2026, 12, 9), QTime(2, 0)));
    // With type 4 the same moment falls back only to the day before.
    s.type = 4;
    QCOMPARE(LastScheduledSlot(s, wednesday.addSecs(-60)),
             QDateTime(QDate(2026, 12, 15), QTime(2, 0)));
    s.active = false;
    QVERIFY(!LastScheduledSlot(s, wednesday).isValid());
    s.active = true;

    // Saved before the slot: two workstations look at the same moment, one takes it.
    m_f.book->exec("INSERT INTO XTBackUp(Id, PathFile, BackTime, BackType, BackNum, used, "
                   "KeepCount) VALUES(1, :p, '2000-01-01 02:00:00', 4, 1, 1, 2)",
                   {{"p", s.folder}});
    Connection second("Second");
    second.open(m_profile, "Firm");
    QString a, b;
    // Two connections look at the same moment: the first takes the slot and returns its file, the
    // second gets an empty string.
    a = RunScheduledBackup(*m_f.registry, *m_f.book, "Firm", wednesday);
    b = RunScheduledBackup(*m_f.registry, second, "Firm", wednesday);
    QVERIFY(!a.isEmpty());
    QCOMPARE(b, QString());
    // An hour later the slot is the same one already taken, so nothing is written.
    QCOMPARE(RunScheduledBackup(*m_f.registry, *m_f.book, "Firm", wednesday.addSecs(3600)),
             QString());
    // The next days' backups keep the two newest.
    QVERIFY(!RunScheduledBackup(*m_f.registry, second, "Firm", wednesday.addDays(1)).isEmpty());
    QVERIFY(!RunScheduledBackup(*m_f.registry, *m_f.book, "Firm", wednesday.addDays(2)).isEmpty());
    // Three scheduled snapshots were written and keep is 2, so the first one, a, is pruned.
    QCOMPARE(QDir(s.folder).entryList({"*.dat"}).size(), 2);
    QVERIFY(!QFile::exists(a));

    // Saving the schedule in the afternoon waits for the next time.
    SaveBackupSchedule(*m_f.book, s);
    // The keep count reads back as saved.
    QCOMPARE(ReadBackupSchedule(*m_f.book).keep, 2);
    QCOMPARE(RunScheduledBackup(*m_f.registry, *m_f.book, "Firm", m_f.book->serverClock()),
             QString());
}

void TestMaintenance::pruningKeepsTheNewestByTheirMoment_data()
{
    QTest::addColumn<QStringList>("files"); // in the folder before; the last one just written
    QTest::addColumn<int>("keep");
    QTest::addColumn<QStringList>("left");
    // The prefix matches in any letter case. shop-notes.dat carries no moment and Shopping-… has
    // another prefix, so both always stay.
    const QStringList mixed = {"shop-20261201-100000.dat",     "Shop-20261202-100000.dat",
                               "SHOP-20261203-100000.dat",     "Shop-20261203-100000-2.dat",
                               "shop-20261203-100000-10.dat",  "shop-notes.dat",
                               "Shopping-20261230-100000.dat", "Shop-20261215-120000.dat"};
    // With keep 3 the newest moment stays, then the two copies of one moment with suffixes -10 and
    // -2; the suffix counts as a number, so 10 ranks above 2 and the plain copy goes.
    QTest::newRow("names in several cases")
        << mixed << 3
        << QStringList {"Shop-20261215-120000.dat", "shop-20261203-100000-10.dat",
                        "Shop-20261203-100000-2.dat", "shop-notes.dat",
                        "Shopping-20261230-100000.dat"};
    QTest::newRow("keep one: the one just written")
        << mixed << 1
        << QStringList {"Shop-20261215-120000.dat", "shop-notes.dat",
                        "Shopping-20261230-100000.dat"};
    // A clock set back wrote an older moment: the snapshot just written still stays.
    QTest::newRow("written with an older moment")
        << QStringList {"Shop-20261210-100000.dat", "Shop-20261211-100000.dat",
                        "shop-20261101-090000.dat"}
        << 2 << QStringList {"Shop-20261211-100000.dat", "shop-20261101-090000.dat"};
}

void TestMaintenance::pruningKeepsTheNewestByTheirMoment()
{
    QFETCH(QStringList, files);
    QFETCH(int, keep);
    QFETCH(QStringList, left);
    QTemporaryDir dir;
    for (const QString &name : files) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // The last file of the row is passed as the one just written.
    PruneBackups(dir.path(), "Shop", keep, dir.filePath(files.last()));
    QStringList found = QDir(dir.path()).entryList(QDir::Files);
    // Both lists are sorted the same way so the comparison ignores directory listing order.
    found.sort(Qt::CaseInsensitive);
    left.sort(Qt::CaseInsensitive);
    QCOMPARE(found, left);
}

void TestMaintenance::demoBookIsAPostedMonth()
{
    BookFixture demo;
    QVERIFY(demo.open(m_profile, "Demo1"));
    // The demo is filled relative to the given day; the checks then count posted sales, barcodes
    // and stock and look at the earliest receipt date and a client balance.
    FillDemoBook(*demo.book, *demo.registry, demo.session, QDate(2026, 12, 14));
    QCOMPARE(VerifyBook(*demo.book), QStringList());
    QCOMPARE(demo.book->scalar("SELECT COUNT(*) FROM CKXSCheck WHERE CheckFlag=1").toInt(), 13);
    QCOMPARE(demo.book->scalar("SELECT MIN(OrderDate) FROM CKJHCheck").toDate(),
             QDate(2026, 11, 15));
    QCOMPARE(demo.book->scalar("SELECT COUNT(*) FROM JBGoodsBarCode").toInt(), 6);
    QVERIFY(demo.book->scalar("SELECT SUM(Quantity) FROM CKCurrStore").toDouble() > 0);
    QVERIFY(demo.book->scalar("SELECT NeedRecive FROM JBClient WHERE ClientNo='C001'").toDouble()
            > 0);
    demo.book.reset();
    demo.registry.reset();
}

void TestMaintenance::accountOptions()
{
    AccountRow o = ReadAccountOptions(*m_f.registry, FindAccount(*m_f.registry, "Firm")->AccountNo);
    // A fresh book holding only base rows has no business data yet.
    QVERIFY(!BookHoldsBusinessData(*m_f.book));
    o.StorageCountType = 1;
    o.MinusStorage = true;
    o.CPriceY = 1.35;
    o.PosFlag = true;
    // An empty returned string means the options were saved.
    QCOMPARE(SaveAccountOptions(*m_f.registry, *m_f.book, o), QString());
    const AccountRow saved = *FindAccount(*m_f.registry, "Firm");
    QCOMPARE(saved.StorageCountType, 1);
    QCOMPARE(saved.CPriceY, 1.35);
    // Posting reads the book's own row: it took the costing method and negative stock.
    QCOMPARE(m_f.book->scalar("SELECT StorageCountType FROM XTBookOption").toInt(), 1);
    QCOMPARE(m_f.book->scalar("SELECT MinusStorage FROM XTBookOption").toInt(), 1);
    // One POS book per server.
    CreateAccountBook(*m_f.registry, "Second", "Second", "pw");
    AccountRow second = *FindAccount(*m_f.registry, "Second");
    second.PosFlag = true;
    Connection other("Second");
    other.open(m_profile, "Second");
    // With Firm already a POS book, saving a second one is refused with a message naming POS and
    // the registry keeps PosFlag false.
    QVERIFY(SaveAccountOptions(*m_f.registry, other, second).contains("POS"));
    QVERIFY(!FindAccount(*m_f.registry, "Second")->PosFlag);
    enterBills(1);
    // One posted bill turns the book into one with business data.
    QVERIFY(BookHoldsBusinessData(*m_f.book));
}

void TestMaintenance::clearingLeavesAVerifiedBook_data()
{
    QTest::addColumn<bool>("keepBase");
    QTest::addColumn<bool>("keepBeginning");
    QTest::addColumn<bool>("keepUsers");
    QTest::newRow("everything") << false << false << false;
    QTest::newRow("base data") << true << false << false;
    QTest::newRow("base and beginning") << true << true << false;
    QTest::newRow("operators") << false << false << true;
}

void TestMaintenance::clearingLeavesAVerifiedBook()
{
    QFETCH(bool, keepBase);
    QFETCH(bool, keepBeginning);
    QFETCH(bool, keepUsers);
    enterBills(3);
    // A second user lets keepUsers leave two users against one.
    m_f.book->exec("INSERT INTO JBUser(UserNo, UserCode, UserName, SystemFlag) "
                   "VALUES('002', 'clerk', 'Clerk', 0)");
    QVERIFY(count("CKStockLedger") > 0);

    ClearRequest r;
    r.options = {keepBase, keepBeginning, keepUsers};
    r.adminName = "Administrator";
    r.adminPassword = "wrong";
    r.backupFolder = m_env.home() + "/Backup";
    // A wrong administrator password throws and the bills stay in place.
    QVERIFY_THROWS_EXCEPTION(MaintenanceRefused,
                             ClearAccountBook(*m_f.registry, *m_f.book, "Firm", r));
    QVERIFY(count("CKJHCheck") > 0);

    r.adminPassword = "admin pw";
    const ClearResult result = ClearAccountBook(*m_f.registry, *m_f.book, "Firm", r);
    // Clearing writes a backup of the book before it clears.
    QVERIFY(QFile::exists(result.backupFile));
    QCOMPARE(VerifyBook(*m_f.book), QStringList());
    for (const char *table : {"CKJHCheck", "CKJHCheckDetail", "CKXSCheck", "CKCurrStore",
                              "CKStockLedger", "CKCostLayer"})
        QCOMPARE(count(table), 0);
    QCOMPARE(count("JBGoods"), keepBase ? 1 : 0);
    QCOMPARE(count("XTModule") > 0, true); // system rows stay
    // Numbering starts again from counters of 0, never NULL.
    QCOMPARE(m_f.book
                 ->scalar("SELECT COUNT(*) FROM JBBill WHERE OrderNo IS NULL OR BillLine IS NULL "
                          "OR BillCount IS NULL OR OrderNo<>0 OR BillLine<>0 OR BillCount<>0")
                 .toInt(),
             0);
    // The administrator always stays; the clerk only when users are kept.
    QCOMPARE(count("JBUser"), keepUsers ? 2 : 1);
    // The administrator is left with the password just confirmed.
    QCOMPARE(ConfirmAdministrator(*m_f.book, "Administrator", "admin pw"), QString());
    if (keepBase) {
        // Kept base rows keep the beginning balances (supplier 50, bank 1000) only with
        // keepBeginning, and goods cost always goes back to 0.
        QCOMPARE(m_f.book->scalar("SELECT NeedPay FROM JBSupplier").toDouble(),
                 keepBeginning ? 50.0 : 0.0);
        QCOMPARE(m_f.book->scalar("SELECT Amount FROM JBAccountDetail").toDouble(),
                 keepBeginning ? 1000.0 : 0.0);
        QCOMPARE(m_f.book->scalar("SELECT COALESCE(CostPrice,0) FROM JBGoods").toDouble(), 0.0);
    } else {
        // Without base data the book gets two default accounts whose names end in a space, and the
        // registry's organ code is cleared.
        QCOMPARE(m_f.book
                     ->scalar("SELECT COUNT(*) FROM JBAccountDetail WHERE AccSubjectName IN "
                              "('Cash ', 'Bank Of China ')")
                     .toInt(),
                 2);
        QVERIFY(result.organCodeCleared);
        QCOMPARE(FindAccount(*m_f.registry, "Firm")->OrgDptNo, QString());
    }
    // Numbering starts again.
    if (!keepBase)
        addBaseRows();
    enterBills(1);
    QCOMPARE(VerifyBook(*m_f.book), QStringList());
}

QTEST_GUILESS_MAIN(TestMaintenance)
#include "tst_maintenance.moc"
