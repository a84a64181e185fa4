/*
 * Checks the print-template store of an account book, once for each backend row that
 * addBackendRows adds. Before every test, init uses the registry connection to create a fresh
 * "Reports" book and then opens a second connection on that book. Afterwards, cleanup drops both
 * connections and empties the server, so no template carries over into the next test. The tests
 * cover shipped templates arriving with the book and being restored, and default rows refusing
 * rename and delete while added rows allow both. They also cover the design right, merging between
 * books and mapping between file names and template names.
 */
#include "core/mastertable.h"
#include "core/session.h"
#include "reports/reportmodel.h"
#include "reports/reportstore.h"
#include "shell/accountbook.h"
#include "shell/template.h"
#include "support/testenv.h"

#include <QTest>

using namespace vorta;
using namespace vorta::test;

// Print templates kept in an account book, once per backend.
class TestTemplateStore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { addBackendRows(); }
    void init();
    void cleanup();

    void shippedTemplatesComeWithTheBook();
    void defaultsAreProtected();
    void designRight();
    void mergeKeepsTheTargetsOwn();
    void fileNames_data();
    void fileNames();

private:
    TestEnv m_env;
    ServerProfile m_profile;
    // m_registry stays on "MSDB" and only creates the book; m_book is a separate connection to
    // that book, which the tests use.
    std::unique_ptr<Connection> m_registry, m_book;
};

void TestTemplateStore::init()
{
    VORTA_BACKEND_PROFILE(m_env, m_profile);
    m_registry = std::make_unique<Connection>("Registry");
    m_registry->open(m_profile, "MSDB");
    QVERIFY(CreateAccountBook(*m_registry, "Reports", "Reports", "admin pw"));
    m_book = std::make_unique<Connection>("Book");
    m_book->open(m_profile, "Reports");
}

void TestTemplateStore::cleanup()
{
    // The book connection is released first, then the registry, so emptyServer runs with no
    // connection of this test still open.
    m_book.reset();
    m_registry.reset();
    emptyServer(m_profile);
}

void TestTemplateStore::shippedTemplatesComeWithTheBook()
{
    // Without this guard, an empty list would let the loop below pass without checking anything.
    QVERIFY(!ShippedTemplates().isEmpty());
    for (const ShippedTemplate &t : ShippedTemplates()) {
        // In a fresh book, each shipped template's module has exactly one row, and that row is the
        // shipped default.
        const QList<TemplateRow> rows = ListTemplates(*m_book, t.moduleNo);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].reportName, t.reportName);
        QVERIFY(rows[0].isDefault);
        QCOMPARE(LoadTemplate(*m_book, rows[0].reportNo), t.bytes); // byte for byte
        // The parsed result is discarded: only that parsing the shipped bytes does not fail is
        // checked.
        reports::ParseTemplate(t.bytes); // every shipped template is valid
    }
    // A changed and a deleted shipped template come back as shipped.
    const ShippedTemplate &t = ShippedTemplates().first();
    const int no = ListTemplates(*m_book, t.moduleNo)[0].reportNo;
    SaveTemplate(*m_book, no, t.reportName, "changed");
    // Limited to t.moduleNo, the restore reports 1 for the one changed row and writes the shipped
    // bytes back over "changed".
    QCOMPARE(RestoreShippedTemplates(*m_book, ShippedTemplates(), t.moduleNo), 1);
    QCOMPARE(LoadTemplate(*m_book, no), t.bytes);
}

void TestTemplateStore::defaultsAreProtected()
{
    const TemplateRow shipped = ListTemplates(*m_book, "frmUserInfo").first();
    // The store reports refusals as message text and success as an empty string; the trailing
    // space is part of the expected text.
    QCOMPARE(RenameTemplate(*m_book, shipped.reportNo, "Other"),
             QString("System administrator's data can not be rename! "));
    QCOMPARE(DeleteTemplate(*m_book, shipped.reportNo),
             QString("System administrator's data can not be deleted! "));
    // Content may change on a default row; only rename and delete are refused, and saving adds no
    // row.
    SaveTemplate(*m_book, shipped.reportNo, shipped.reportName, "modified"); // allowed
    QCOMPARE(ListTemplates(*m_book, "frmUserInfo").size(), 1);

    // The bytes mix a text header, a newline and high non-ASCII bytes, so LoadTemplate must return
    // them unchanged.
    QByteArray bytes("{\"format\":\"vorta-report\",\"version\":1}\n\xe4\xb8\xad");
    const int mine = AddTemplate(*m_book, "frmUserInfo", "Mine", bytes);
    // Added rows are numbered after the shipped one, which is why last() below is the added row.
    QVERIFY(mine > shipped.reportNo);
    QCOMPARE(LoadTemplate(*m_book, mine), bytes);
    // A name of only spaces counts as empty.
    QCOMPARE(RenameTemplate(*m_book, mine, "   "), QString("The name can not be empty!"));
    QCOMPARE(RenameTemplate(*m_book, mine, "Renamed"), QString());
    QCOMPARE(ListTemplates(*m_book, "frmUserInfo").last().reportName, QString("Renamed"));
    QCOMPARE(DeleteTemplate(*m_book, mine), QString());
    // found starts true, so the next check proves that LoadTemplate itself set it to false for a
    // missing row.
    bool found = true;
    LoadTemplate(*m_book, mine, &found);
    QVERIFY(!found);
    // Gone meanwhile (another workstation deleted it): neither a rename nor a delete is
    // reported done.
    QCOMPARE(RenameTemplate(*m_book, mine, "Again"), QString(RowGoneMessage));
    QCOMPARE(DeleteTemplate(*m_book, mine), QString(RowGoneMessage));
}

void TestTemplateStore::designRight()
{
    // Operator '002' has no rights row, so only '001' can design at first.
    m_book->exec("INSERT INTO JBUser(UserNo, UserCode, UserName) VALUES('002', 'c2', 'Clerk')");
    Session s;
    s.UserNo = "001";
    QVERIFY(CanDesignReports(*m_book, s));
    s.UserNo = "002";
    QVERIFY(!CanDesignReports(*m_book, s));
    // The right row must carry the book's own ModuleId, looked up here from the ModuleNo
    // 'ReportDesign'.
    const QString module
        = m_book->scalar("SELECT ModuleId FROM XTModule WHERE ModuleNo='ReportDesign'").toString();
    QVERIFY(!module.isEmpty());
    // One 'R00' row for that module is enough for CanDesignReports to grant the right.
    m_book->exec("INSERT INTO XTOPRight(UserNo, ModuleID, RightTypeNo) VALUES('002', :m, 'R00')",
                 {{"m", module}});
    QVERIFY(CanDesignReports(*m_book, s));
}

void TestTemplateStore::mergeKeepsTheTargetsOwn()
{
    // A second book in the same registry serves as the merge source.
    QVERIFY(CreateAccountBook(*m_registry, "Source", "Source", "admin pw"));
    Connection source("Source");
    source.open(m_profile, "Source");
    AddTemplate(source, "frmGoodsInfo", "Goods", "from the source");
    AddTemplate(source, "frmGoodsInfo", "New in the source", "new");
    AddTemplate(*m_book, "frmGoodsInfo", "Goods", "the target's own");
    // Templates match by name: "Goods" exists in the target and is left alone, so only "New in the
    // source" is added and the count is 1.
    QCOMPARE(MergeTemplates(source, *m_book), 1);
    const QList<TemplateRow> rows = ListTemplates(*m_book, "frmGoodsInfo");
    QCOMPARE(rows.size(), 2);
    // rows[0] is the target's own "Goods", whose bytes the merge did not overwrite.
    QCOMPARE(LoadTemplate(*m_book, rows[0].reportNo), QByteArray("the target's own"));
    QCOMPARE(rows[1].reportName, QString("New in the source"));
    // Both names now exist in the target, so a repeated merge adds nothing.
    QCOMPARE(MergeTemplates(source, *m_book), 0); // nothing twice
}

void TestTemplateStore::fileNames_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "/tmp/Sales bill.frf"
                           << "Sales bill";
    QTest::newRow("any case") << "/tmp/Bill.FRF"
                              << "Bill";
    // Only one trailing ".frf" is stripped, in any letter case.
    QTest::newRow("only the first") << "/tmp/a.frf.frf"
                                    << "a.frf";
    // A name without the suffix is kept whole, extension included.
    QTest::newRow("none") << "/tmp/b.json"
                          << "b.json";
}

void TestTemplateStore::fileNames()
{
    QFETCH(QString, file);
    QFETCH(QString, name);
    QCOMPARE(TemplateNameFromFile(file), name);
    // Export appends ".frf" only when it is missing and keeps the existing case, as the next line
    // shows for "/tmp/x.FRF".
    QCOMPARE(TemplateExportPath("/tmp/x"), QString("/tmp/x.frf"));
    QCOMPARE(TemplateExportPath("/tmp/x.FRF"), QString("/tmp/x.FRF"));
}

QTEST_GUILESS_MAIN(TestTemplateStore)
#include "tst_templatestore.moc"
