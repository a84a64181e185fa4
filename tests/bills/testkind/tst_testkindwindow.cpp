/*
 * Opens TfrmRootOrder windows on the testkind kinds over one SQLite book that both tests share.
 * initTestCase registers and installs the kinds and inserts bill TK1 and till bill T1 directly. It
 * then connects the DMFM to the same book and sets it, with the session, as the current
 * FormContext before any window opens.
 */
#include "testkind.h"

#include "bills/billdocument.h"
#include "bills/ui/TfrmRootOrder.h"
#include "core/dmfm.h"
#include "forms/datagrid.h"
#include "forms/formcontext.h"
#include "support/bookfixture.h"

#include <QAction>
#include <QApplication>
#include <QTabWidget>
#include <QTest>

using namespace vorta;
using namespace vorta::test;

// The window of a kind with two line tables: a grid for each, in tabs, editable only while the
// bill is; the read-only variant offers no command that writes it.
class TestTestKindWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase() { m_fixture.close(m_profile); }

    void eachLineTableHasItsGrid();
    void readOnlyKindOffersNoWriting();

private:
    TfrmRootOrder *open(const char *kind, const QString &number)
    {
        // Messages are shown nowhere and every question is answered yes, so no dialog stops the
        // run.
        auto *w = new TfrmRootOrder(*FindBillKind(QLatin1String(kind)));
        w->setInitialBill(number);
        w->messages.show = [](const QString &, const QString &) {
        };
        w->messages.ask = [](const QString &) {
            return true;
        };
        w->resize(900, 600);
        w->show();
        return w;
    }

    TestEnv m_env;
    ServerProfile m_profile;
    BookFixture m_fixture;
    DMFM m_dmfm;
};

void TestTestKindWindow::initTestCase()
{
    testkind::Register();
    m_profile = m_env.profile("sqlite");
    QVERIFY(m_fixture.open(m_profile, "KindWindow"));
    testkind::Install(*m_fixture.book);
    // TK1 has one goods line and two notes, which eachLineTableHasItsGrid counts; T1 has no lines.
    m_fixture.book->execBatch(
        "INSERT INTO TKMove(OrderNo, OrderDate, OutStoreNo, InStoreNo, EditCount) VALUES('TK1', "
        "'2026-12-01 00:00:00', 'W1', 'W2', 0);"
        "INSERT INTO TKMoveDetail(OrderNo, SerialNo, GoodsNo, Quantity) VALUES('TK1', 1, 'G1', 2);"
        "INSERT INTO TKMoveNote(OrderNo, SerialNo, NoteText) VALUES('TK1', 1, 'fragile');"
        "INSERT INTO TKMoveNote(OrderNo, SerialNo, NoteText) VALUES('TK1', 2, 'upright');"
        "INSERT INTO TKTill(OrderNo, OrderDate, OutStoreNo, InStoreNo, EditCount) VALUES('T1', "
        "'2026-12-01 00:00:00', 'W1', 'W2', 0);");
    QVERIFY(m_dmfm.connect(m_profile, "KindWindow"));
    FormContext::current() = {&m_dmfm, &m_fixture.session};
}

void TestTestKindWindow::eachLineTableHasItsGrid()
{
    std::unique_ptr<TfrmRootOrder> w(open("TKMove", "TK1"));
    auto *tabs = w->findChild<QTabWidget *>("lineTabs");
    QVERIFY(tabs);
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(w->grid()->model()->rowCount(), 1);
    QCOMPARE(w->moreGrid(0)->model()->rowCount(), 2);
    // Browsing, no cell takes an edit; modifying, the notes' cells do.
    const QModelIndex note
        = w->moreGrid(0)->model()->index(0, w->bill().moreLines(0).fieldIndex("NoteText"));
    QVERIFY(!(w->moreGrid(0)->model()->flags(note) & Qt::ItemIsEditable));
    w->editBill();
    QVERIFY(w->moreGrid(0)->model()->flags(note) & Qt::ItemIsEditable);
    w->bill().moreLines(0).setValue(w->bill().appendMoreLine(0), "NoteText", "dry");
    // Saving returns the bill to browsing with intEdit 0 and stores the third note beside the two
    // inserted ones; the shared book keeps it for the rest of the run.
    w->saveBill();
    QCOMPARE(w->bill().intEdit, 0);
    QCOMPARE(m_fixture.book->scalar("SELECT COUNT(*) FROM TKMoveNote WHERE OrderNo='TK1'").toInt(),
             3);
}

void TestTestKindWindow::readOnlyKindOffersNoWriting()
{
    std::unique_ptr<TfrmRootOrder> w(open("TKTill", "T1"));
    // An action the window lacks is skipped; one that it has must be disabled.
    for (const char *name : {"bAdd", "bEdit", "bDeleteOrder", "bCopy"})
        if (QAction *a = w->action(QLatin1String(name)))
            QVERIFY2(!a->isEnabled(), name);
    // Audit stays available for the read-only kind.
    QVERIFY(w->action("bCheck") && w->action("bCheck")->isEnabled());
}

QTEST_MAIN(TestTestKindWindow)
#include "tst_testkindwindow.moc"
