/*
 * Tests the signed upgrade package and the move of a book into a new one, once for each backend
 * row. packagesAreChecked writes a package with a maker's secret key, spoils it in the way its
 * data row names, and reads it back with the maker's public key. Spoiled files must be refused
 * with an UpgradeRefused whose text holds the expected words. A package that is taken must carry
 * the built-in steps and the shipped rows, and those rows must restore a deleted module row.
 * majorStepMakesANewBook checks that a step marked major is refused in place, and that moving into
 * a new book carries the data and operators across without changing the old book. init empties the
 * server and opens the book "Old" for every test, and cleanup closes it.
 */
#include "core/login.h"
#include "core/password.h"
#include "platform/dbserver.h"
#include "shell/upgradepackage.h"
#include "support/bookfixture.h"

#include <QFile>
#include <QtTest>

using namespace vorta;
using namespace vorta::test;

class TestUpgradePackage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase_data() { addBackendRows(); }
    void init();
    void cleanup();

    void packagesAreChecked_data();
    void packagesAreChecked();
    void majorStepMakesANewBook();

private:
    TestEnv m_env;
    ServerProfile m_profile;
    BookFixture m_f;
};

void TestUpgradePackage::init()
{
    VORTA_BACKEND_PROFILE(m_env, m_profile);
    // The server is emptied before each test, so no book left by an earlier test or row can be
    // found.
    emptyServer(m_profile);
    // Every test starts with the fixture's book "Old" open and reaches it through m_f.book and
    // m_f.registry.
    QVERIFY(m_f.open(m_profile, "Old"));
}

void TestUpgradePackage::cleanup()
{
    m_f.close(m_profile);
}

void TestUpgradePackage::packagesAreChecked_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("refusal"); // empty: the package is taken
    // Each row pairs a change, which the test body maps to one way of spoiling the file, with
    // words the refusal must contain.
    QTest::newRow("as made") << ""
                             << "";
    QTest::newRow("one byte changed") << "byte"
                                      << "was altered or not made by the maker";
    QTest::newRow("another maker's key") << "key"
                                         << "was altered or not made by the maker";
    QTest::newRow("signature cut off") << "unsigned"
                                       << "is not signed";
    QTest::newRow("a text file") << "text"
                                 << "is not signed";
    QTest::newRow("newer than the program") << "newer"
                                            << "newer than this program's";
}

void TestUpgradePackage::packagesAreChecked()
{
    QFETCH(QString, change);
    QFETCH(QString, refusal);
    // The maker's pair signs the package and its public half checks it. The "key" row signs with a
    // second, unrelated pair, so the check against the maker's public key fails.
    const UpgradeKeyPair maker = MakeUpgradeKeyPair();
    const QString file = m_env.home() + "/Upgrade.dat";
    QList<UpgradeStep> steps = BuiltInSteps();
    // For "newer" one parsed step is appended, so the package holds more steps than BuiltInSteps
    // and must be refused as newer than this program.
    if (change == "newer")
        steps << ParseUpgradeStep("# Slogans\nalter JBBrand\n  Slogan text\n", steps.size() + 11,
                                  "test", BookSchema());
    WriteUpgradePackage(file, (change == "key" ? MakeUpgradeKeyPair() : maker).secretKey, steps);
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    // "byte" flips the lowest bit of the middle byte, "unsigned" cuts bytes off the end, and
    // "text" replaces the whole file with one line of text.
    if (change == "byte")
        bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x01);
    else if (change == "unsigned")
        bytes.chop(25 + 64);
    else if (change == "text")
        bytes = "Upgrade: run everything\n";
    // Truncating and rewinding before the write keeps no tail of the longer original after shorter
    // contents.
    f.resize(0);
    f.seek(0);
    f.write(bytes);
    f.close();
    try {
        const UpgradePackage package = ReadUpgradePackage(file, maker.publicKey);
        // Reaching this line means the package was taken, which only the row with an empty refusal
        // allows.
        QVERIFY2(refusal.isEmpty(), "a bad package was taken");
        QCOMPARE(package.version(), TemplateVersion());
        QCOMPARE(package.steps.size(), BuiltInSteps().size());
        QCOMPARE(package.steps.last().text, BuiltInSteps().last().text);
        QCOMPARE(package.rows.size(), BookRows().size());
        for (int i = 0; i < package.rows.size(); ++i) {
            QCOMPARE(package.rows[i].table, BookRows()[i].table);
            QCOMPARE(package.rows[i].rows, BookRows()[i].rows);
        }
        // Its rows bring a book's system rows up to date like the program's own.
        m_f.book->exec("DELETE FROM XTModule WHERE ModuleId='M0205'");
        // One shipped module row is deleted, and the refresh from the package's rows must put it
        // back.
        m_f.book->runCommand([&](Connection &c) { RefreshShippedRows(c, package.rows); });
        QCOMPARE(m_f.book->scalar("SELECT COUNT(*) FROM XTModule WHERE ModuleId='M0205'").toInt(),
                 1);
    } catch (const UpgradeRefused &e) {
        // A refusal passes only for a row that expects one and whose words appear in the
        // exception's text, which is printed on failure.
        QVERIFY2(!refusal.isEmpty() && e.text.contains(refusal), qPrintable(e.text));
    }
}

void TestUpgradePackage::majorStepMakesANewBook()
{
    // A goods row and a second operator are written first, so the move can be checked to carry
    // both data and operators.
    m_f.book->runCommand([](Connection &c) {
        c.exec("INSERT INTO JBGoods(GoodsNo, GoodsCode, GoodsName, BaseUnit, StopFlag) "
               "VALUES('G1', 'g1', 'Green tea', 'pc', 0)");
        c.exec("INSERT INTO JBUser(UserNo, UserCode, UserName, Password, SystemFlag) "
               "VALUES('002', 'clerk', 'Clerk', :p, 0)",
               {{"p", HashPassword("clerk pw")}});
    });
    QList<UpgradeStep> steps = BuiltInSteps();
    // With the built-in steps alone, no new book is needed.
    QVERIFY(!NeedsNewBook(*m_f.book, steps));
    // The appended step's text holds a "major" line. That makes NeedsNewBook true and makes the
    // in-place UpgradeBook throw UpgradeRefused.
    steps << ParseUpgradeStep("# A new structure\nmajor\nalter JBBrand\n  Slogan text\n",
                              steps.size() + 11, "test", BookSchema());
    QVERIFY(NeedsNewBook(*m_f.book, steps));
    QVERIFY_THROWS_EXCEPTION(UpgradeRefused, UpgradeBook(*m_f.book, steps));

    // The target book is created and registered first, because MoveIntoNewBook takes its registry
    // row.
    CreateAccountBook(*m_f.registry, "After the upgrade", "Moved", "other pw");
    const std::optional<AccountRow> created = FindAccount(*m_f.registry, "Moved");
    QVERIFY(created);
    // The version is read before the move, so the old book can be shown afterwards not to have
    // been upgraded.
    const int version = BookVersionNumber(*m_f.book);
    MoveIntoNewBook(*m_f.registry, *m_f.book, *created);
    Connection moved("Moved");
    moved.open(m_profile, "Moved");
    QCOMPARE(moved.scalar("SELECT GoodsName FROM JBGoods WHERE GoodsNo='G1'").toString(),
             QString("Green tea"));
    // The two operators are the administrator and the clerk inserted above.
    QCOMPARE(moved.scalar("SELECT COUNT(*) FROM JBUser").toInt(), 2);
    // The operators come with their passwords; the system rows are the new book's own.
    QCOMPARE(ConfirmAdministrator(moved, "Administrator", "admin pw"), QString());
    QVERIFY(moved.scalar("SELECT COUNT(*) FROM XTModule").toInt() > 100);
    // The old book is as it was.
    QCOMPARE(BookVersionNumber(*m_f.book), version);
    QCOMPARE(m_f.book->scalar("SELECT COUNT(*) FROM JBUser").toInt(), 2);
    QCOMPARE(m_f.book->scalar("SELECT COUNT(*) FROM JBGoods").toInt(), 1);

    // A move that fails leaves no new book behind.
    CreateAccountBook(*m_f.registry, "Second try", "Moved2", "other pw");
    const std::optional<AccountRow> second = FindAccount(*m_f.registry, "Moved2");
    m_f.book->close(); // nothing can be read from a closed book
    // The move fails with DbError because the source book is closed. Neither the database nor the
    // registry row of Moved2 may remain afterwards.
    QVERIFY_THROWS_EXCEPTION(DbError, MoveIntoNewBook(*m_f.registry, *m_f.book, *second));
    QVERIFY(!DbServer(m_profile).exists("Moved2"));
    QVERIFY(!FindAccount(*m_f.registry, "Moved2"));
    // The old book is reopened so that cleanup can close it.
    m_f.book->open(m_profile, "Old");
}

QTEST_GUILESS_MAIN(TestUpgradePackage)
#include "tst_upgradepackage.moc"
