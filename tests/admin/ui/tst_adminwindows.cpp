/*
 * Drives the administration windows directly, without showing them, against each backend row: the
 * automatic backup schedule, clearing, backup and restore, creating a book and editing its
 * options, and making an upgrade package. init opens the fixture book "Firm" and a DMFM holding
 * its own registry and book connections; the clearing, backup and restore windows work through
 * that DMFM and the create-account window through its registry. Each window's messages member is
 * replaced by sink, which records every shown text in m_said and answers every question with one
 * fixed choice, so tests read the last message and steer confirmations.
 */
#include "admin/bookmaintenance.h"
#include "admin/ui/TfrmAutoBackUp.h"
#include "admin/ui/TfrmBackUp.h"
#include "admin/ui/TfrmCreateAccount.h"
#include "admin/ui/TfrmCreateUpgrade.h"
#include "admin/ui/TfrmDataBaseRestore.h"
#include "admin/ui/TfrmSysTemReset.h"
#include "core/bookverify.h"
#include "core/dmfm.h"
#include "shell/upgradepackage.h"
#include "support/bookfixture.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableWidget>
#include <QtTest>

using namespace vorta;
using namespace vorta::test;

class TestAdminWindows : public QObject
{
    Q_OBJECT
private slots:
    // Every test runs once per backend row.
    void initTestCase_data() { addBackendRows(); }
    void init();
    void cleanup();

    void scheduleCodes_data();
    void scheduleCodes();
    void clearingOptions();
    void backupAndRestoreWindows();
    void newBookThenItsOptions();
    void upgradeMaker();

private:
    TestEnv m_env;
    ServerProfile m_profile;
    BookFixture m_f;
    std::unique_ptr<DMFM> m_dmfm;
    QStringList m_said;
    // The first callback records an informational text and ignores its title; the second records a
    // question and returns the fixed answer.
    MessageSink sink(bool answer)
    {
        return {[this](const QString &, const QString &text) { m_said << text; },
                [this, answer](const QString &text) {
                    m_said << text;
                    return answer;
                }};
    }
};

void TestAdminWindows::init()
{
    VORTA_BACKEND_PROFILE(m_env, m_profile);
    emptyServer(m_profile);
    QVERIFY(m_f.open(m_profile, "Firm"));
    m_f.session.DBName = "Firm";
    m_f.session.AccountName = "Firm";
    m_dmfm = std::make_unique<DMFM>();
    m_dmfm->registry().open(m_profile, "MSDB");
    m_dmfm->PADOConnetion1().open(m_profile, "Firm");
    m_said.clear();
}

void TestAdminWindows::cleanup()
{
    // The DMFM connections to Firm are dropped before the fixture closes the book.
    m_dmfm.reset();
    m_f.close(m_profile);
}

void TestAdminWindows::scheduleCodes_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("day");
    QTest::addColumn<int>("storedType");
    QTest::addColumn<int>("storedNum");
    // Button ids are the stored codes: the weekly row stores type 8 and weekday 8; the daily row
    // clicks no weekday and stores BackNum 1.
    QTest::newRow("every Wednesday") << 8 << 8 << 8 << 8;
    QTest::newRow("every day") << 4 << 0 << 4 << 1;
}

void TestAdminWindows::scheduleCodes()
{
    QFETCH(int, type);
    QFETCH(int, day);
    QFETCH(int, storedType);
    QFETCH(int, storedNum);
    TfrmAutoBackUp w(*m_f.book);
    w.messages = sink(true);
    // Saving without a path and with a missing folder both fail, with the first and second
    // recorded messages.
    QVERIFY(!w.save());
    QCOMPARE(m_said.value(0), QString("请输入备份路径名！"));
    w.path()->setText(m_env.home() + "/no such folder");
    QVERIFY(!w.save());
    QCOMPARE(m_said.value(1), QString("您输入的文件路径不存在！"));
    w.path()->setText(m_env.home());
    w.frequency()->button(type)->click();
    if (day)
        w.weekday()->button(day)->click();
    QVERIFY(w.save());
    Query q = m_f.book->exec("SELECT BackType, BackNum, used FROM XTBackUp");
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), storedType);
    QCOMPARE(q.value(1).toInt(), storedNum);
    QCOMPARE(q.value(2).toInt(), 1);
    // The window opens on what was saved.
    TfrmAutoBackUp again(*m_f.book);
    QCOMPARE(again.frequency()->checkedId(), storedType);
    QCOMPARE(again.weekday()->checkedId(), storedNum);
}

void TestAdminWindows::clearingOptions()
{
    TfrmSysTemReset w(*m_dmfm, m_f.session, m_env.home());
    // Keeping beginning data needs base data: ticking keep-base enables and ticks it, keep-user
    // leaves it ticked, and unticking keep-base unticks and disables it.
    QVERIFY(!w.chkKeepFirst->isEnabled());
    w.chkKeepBase->click();
    QVERIFY(w.chkKeepFirst->isEnabled() && w.chkKeepFirst->isChecked());
    w.chkKeepUser->click();
    QVERIFY(w.chkKeepFirst->isChecked());
    w.chkKeepBase->click();
    QVERIFY(!w.chkKeepFirst->isEnabled() && !w.chkKeepFirst->isChecked());

    // Declining the question clears nothing.
    m_f.book->exec("INSERT INTO JBstore(StoreNo, StoreCode, StoreName) VALUES('W1', 'w1', 'Main')");
    w.messages = sink(false);
    // Declining the confirmation returns false before any password is asked.
    QVERIFY(!w.clear());
    w.messages = sink(true);
    w.askPassword = [] {
        return QString("admin pw");
    };
    QVERIFY(w.clear());
    QCOMPARE(m_said.last(), QString("Clearing date succeeds!"));
    QCOMPARE(m_f.book->scalar("SELECT COUNT(*) FROM JBstore").toInt(), 0);
    // The clearing is logged once in the book through the DMFM's book connection.
    QCOMPARE(m_dmfm->PADOConnetion1()
                 .scalar("SELECT COUNT(*) FROM XTUserLog WHERE "
                         "ActionContent='Account-book clearing'")
                 .toInt(),
             1);
}

void TestAdminWindows::backupAndRestoreWindows()
{
    TfrmBackUp backup(*m_dmfm, m_f.session, m_env.home());
    backup.messages = sink(true);
    // An empty backup name is refused.
    backup.backupName()->clear();
    QVERIFY(!backup.backUp());
    QCOMPARE(m_said.last(), QString("Please input the backup name!"));
    // The first backup of a new home succeeds with the name proposed, its folder made.
    QDir(m_env.home() + "/Backup").removeRecursively();
    TfrmBackUp first(*m_dmfm, m_f.session, m_env.home());
    first.messages = sink(true);
    QVERIFY2(first.backUp(), qPrintable(m_said.join('\n')));
    QVERIFY(QFile::exists(first.backupName()->text()));
    // A name typed without ".dat" is written with it.
    const QString file = m_env.home() + "/Backup/by hand.dat";
    // The name is typed without ".dat"; the file is written with the extension and not without it.
    backup.backupName()->setText(m_env.home() + "/Backup/by hand");
    QVERIFY(backup.backUp());
    QCOMPARE(m_said.last(), QString("Account book backup succeed!"));
    QVERIFY(QFile::exists(file));
    QVERIFY(!QFile::exists(m_env.home() + "/Backup/by hand"));

    // The store is added after the backups, so a successful restore removes it.
    m_f.book->exec("INSERT INTO JBstore(StoreNo, StoreCode, StoreName) VALUES('W1', 'w1', 'Main')");
    m_f.book->close();
    TfrmDataBaseRestore restore(*m_dmfm, m_f.session, m_env.home());
    bool ended = false;
    restore.restored = [&] {
        ended = true;
    };
    restore.askPassword = [] {
        return QString("wrong");
    };
    restore.messages = sink(true);
    // A file that is no backup is refused for that reason alone, before any password.
    const QString notABackup = m_env.home() + "/Backup/notes.dat";
    {
        QFile f(notABackup);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("shopping list\n");
    }
    restore.restoreName()->setText(notABackup);
    // A file that is no backup is refused without mentioning the password or other users, and the
    // DMFM book stays open.
    QVERIFY(!restore.restore());
    QVERIFY2(!m_said.last().contains("no one is using"), qPrintable(m_said.last()));
    QVERIFY(!m_said.last().contains("password"));
    QVERIFY(m_dmfm->PADOConnetion1().isOpen());
    restore.restoreName()->setText(file);
    // A wrong password is refused and the window reopens the book.
    QVERIFY(!restore.restore());
    QVERIFY2(m_said.last().contains("The password imported is wrong!"), qPrintable(m_said.last()));
    QVERIFY(m_dmfm->PADOConnetion1().isOpen()); // back on the book
    restore.askPassword = [] {
        return QString("admin pw");
    };
    // With the right password the restore succeeds and calls restored.
    QVERIFY(restore.restore());
    QVERIFY(ended);
    m_f.book->open(m_profile, "Firm");
    QCOMPARE(m_f.book->scalar("SELECT COUNT(*) FROM JBstore").toInt(), 0);
}

void TestAdminWindows::newBookThenItsOptions()
{
    TfrmCreateAccount w(m_dmfm->registry());
    w.messages = sink(true);
    QCOMPARE(w.page(), 1);
    w.suiedtAccountName->setText("Tea Trader");
    w.suiedtDBName->setText("Demo2");
    // "Demo2" is refused with the message below, while "TeaDemo" is accepted further on.
    QVERIFY(!w.suibtNextClick());
    QCOMPARE(m_said.last(), QString("the name of  database name can not include Demo"));
    w.suiedtDBName->setText("TeaDemo");
    w.password->setText("tea pw");
    w.confirm->setText("tea pw");
    w.suichkDemo->setChecked(true);
    QVERIFY2(w.suibtNextClick(), qPrintable(m_said.join('\n')));
    // The question after saving is answered yes, which moves the window to page 2.
    QVERIFY(m_said.contains("Congratulations! Saving the account book has succeeded.\n\rDo you "
                            "set the Account-book parameters?"));
    QCOMPARE(w.page(), 2);
    {
        Connection demo("Demo");
        demo.open(m_profile, "TeaDemo");
        QVERIFY(demo.scalar("SELECT COUNT(*) FROM CKXSCheck WHERE CheckFlag=1").toInt() > 10);
        QCOMPARE(VerifyBook(demo), QStringList());
    }
    // The new book holds business data: a new cost method is asked about first.
    w.suicmbStoreType->setCurrentIndex(1);
    w.posBook->setChecked(true);
    w.messages = sink(false);
    QVERIFY(!w.suibtSaveClick());
    QCOMPARE(FindAccount(m_dmfm->registry(), "TeaDemo")->StorageCountType, 0);
    w.messages = sink(true);
    QVERIFY(w.suibtSaveClick());
    QCOMPARE(FindAccount(m_dmfm->registry(), "TeaDemo")->StorageCountType, 1);
    QVERIFY(FindAccount(m_dmfm->registry(), "TeaDemo")->PosFlag);

    // The open book's options: a second POS book is refused; the session takes what is saved.
    m_f.session.AccountNo = FindAccount(m_dmfm->registry(), "Firm")->AccountNo;
    TfrmCreateAccount options(m_dmfm->registry());
    options.messages = sink(true);
    options.editOptions(m_dmfm->PADOConnetion1(), m_f.session);
    QCOMPARE(options.page(), 2);
    options.posBook->setChecked(true);
    // TeaDemo is already the POS book, so Firm is refused.
    QVERIFY(!options.suibtSaveClick());
    QVERIFY(m_said.last().contains("POS"));
    options.posBook->setChecked(false);
    options.minusStorage->setChecked(true);
    QVERIFY(options.suibtSaveClick());
    // Saving updates both the session and the book's own option row.
    QVERIFY(m_f.session.MinusStorage);
    QCOMPARE(m_f.book->scalar("SELECT MinusStorage FROM XTBookOption").toInt(), 1);
}

void TestAdminWindows::upgradeMaker()
{
    TfrmCreateUpgrade w;
    w.messages = sink(true);
    QCOMPARE(w.steps()->rowCount(), int(BuiltInSteps().size()));
    // Without a key file no package is made.
    QVERIFY(!w.make()); // no key yet
    const UpgradeKeyPair maker = MakeUpgradeKeyPair();
    const QString key = m_env.home() + "/maker.key";
    QFile f(key);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The secret half of a fresh key pair signs the package; it is read back with the public half.
    f.write(maker.secretKey);
    f.close();
    w.keyFile()->setText(key);
    w.folder()->setText(m_env.home() + "/Pack");
    QVERIFY2(w.make(), qPrintable(m_said.join('\n')));
    QCOMPARE(ReadUpgradePackage(m_env.home() + "/Pack/Upgrade.dat", maker.publicKey).version(),
             TemplateVersion());
}

QTEST_MAIN(TestAdminWindows)
#include "tst_adminwindows.moc"
