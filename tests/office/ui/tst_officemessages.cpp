/*
 * Checks, once per database backend, how unread office messages reach an operator: UnreadMessages
 * lists them without changing them, and ShowUnreadOfficeMessages opens pop-ups for them and marks
 * them read. Each test opens a registry connection in init, builds a demo account on it, and works
 * in the account's book database through a second connection. Cleanup closes the registry and
 * empties the server so that rows from one backend run don't reach the next. The pop-ups reach the
 * database and the operator through FormContext::current, which the test sets before showing them
 * and clears at the end.
 */
#include "core/dmfm.h"
#include "core/session.h"
#include "forms/formcontext.h"
#include "office/officemessages.h"
#include "office/ui/TfrmOARec.h"
#include "platform/datafield.h"
#include "shell/accountbook.h"
#include "support/testenv.h"

#include <QTest>

using namespace vorta;
using namespace vorta::test;

// Office messages between operators and their pop-up, on both backends.
class TestOfficeMessages : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // addBackendRows supplies global data rows, so every test function here runs once for each
    // backend.
    void initTestCase_data() { addBackendRows(); }
    void init();
    void cleanup();

    void officeMessagesPopUpOnce();

private:
    TestEnv m_env;
    ServerProfile m_profile;
    std::unique_ptr<Connection> m_registry;
};

void TestOfficeMessages::init()
{
    VORTA_BACKEND_PROFILE(m_env, m_profile);
    m_registry = std::make_unique<Connection>("Registry");
    m_registry->open(m_profile, "MSDB");
}

void TestOfficeMessages::cleanup()
{
    m_registry.reset();
    emptyServer(m_profile);
}

void TestOfficeMessages::officeMessagesPopUpOnce()
{
    // The demo account supplies operator 001, whose name comes back below as the sender
    // "Administrator".
    QVERIFY(CreateDemoAccount(*m_registry));
    Connection book("Book");
    book.open(m_profile, "Quob9");
    book.exec("INSERT INTO JBUser(UserNo, UserCode, UserName) VALUES('002', 'c', 'Clerk')");
    const char *send = "INSERT INTO FZOAInfo(SendOperaterID, ReceiveOperaterID, SendTime, "
                       "SendSubject, SendMsg, Flag) "
                       "VALUES('001', :to, :t, :s, 'text', :f)";
    book.exec(send,
              {{"to", "002"},
               {"t", QDateTime(QDate(2024, 3, 5), QTime(9, 0))},
               {"s", "first"},
               {"f", 0}});
    // With Flag 1 this message is left out of the unread list below, which holds only "first".
    book.exec(
        send,
        {{"to", "002"}, {"t", QDateTime(QDate(2024, 3, 5), QTime(9, 1))}, {"s", "old"}, {"f", 1}});
    // Addressed to 001, so it must not appear among the clerk's messages.
    book.exec(send,
              {{"to", "001"},
               {"t", QDateTime(QDate(2024, 3, 5), QTime(9, 2))},
               {"s", "other"},
               {"f", 0}});
    const QList<OfficeMessage> unread = UnreadMessages(book, "002");
    QCOMPARE(unread.size(), 1);
    QCOMPARE(unread[0].sender, QString("Administrator"));
    QCOMPARE(unread[0].subject, QString("first"));
    QCOMPARE(unread[0].sendTime, QDateTime(QDate(2024, 3, 5), QTime(9, 0)));
    QCOMPARE(UnreadMessages(book, "002").size(), 1); // looking marks nothing

    // The clerk is no administrator and holds no right: the pop-up shows all the same, and
    // only then is the message read.
    DMFM dmfm;
    QVERIFY(ConnectServer(dmfm.PADOConnetion1(), m_profile, "Quob9"));
    Session clerk;
    clerk.UserNo = "002";
    clerk.UserCode = "c";
    clerk.UserName = "Clerk";
    FormContext::current() = {&dmfm, &clerk};
    // The pop-ups work through the DMFM connection, not through book, so the checks on book below
    // show that the change reached the shared database.
    const QList<TfrmOARec *> shown = ShowUnreadOfficeMessages(dmfm.PADOConnetion1(), "002");
    QCOMPARE(shown.size(), 1);
    QVERIFY(shown[0]->isVisible());
    QVERIFY(UnreadMessages(book, "002").isEmpty());
    // Reading a message fills its ReceiveTime.
    QVERIFY(
        !isNullValue(book.scalar("SELECT ReceiveTime FROM FZOAInfo WHERE SendSubject='first'")));
    QVERIFY(ShowUnreadOfficeMessages(dmfm.PADOConnetion1(), "002").isEmpty()); // shown once
    // A message that is already read cannot be marked again, and the call reports false.
    QVERIFY(!MarkMessageRead(book, unread[0].id));
    shown[0]->close();
    // Cleared so that no later test finds this function's DMFM and session, which end with it.
    FormContext::current() = {};
}

QTEST_MAIN(TestOfficeMessages)
#include "tst_officemessages.moc"
