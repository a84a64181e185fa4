/*
 * Tests the save and delete rules of master data (goods, base lists, category trees and the
 * company record) against a fresh account book for each backend row. Before every test, init
 * creates book "Base" through the registry connection, opens a second connection on it and builds
 * a session with user "001" and organisation code "1111". Each test then calls the save, load and
 * delete functions directly with value maps and checks the outcome with SQL on the book tables:
 * keys, codes, log lines, refusal messages and row counts. cleanup drops both connections before
 * emptying the server, so each test starts from an empty server.
 */
#include "core/session.h"
#include "masterdata/goods.h"
#include "masterdata/organ.h"
#include "shell/accountbook.h"
#include "support/testenv.h"

#include <QDir>
#include <QImage>
#include <QTest>

#include <limits>

using namespace vorta;
using namespace vorta::test;

// The common save and delete of base lists, type trees, goods and the company record, over
// a new book of each backend.
class TestMasterData : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // addBackendRows fills Qt Test's global data, so every test function below runs once for each
    // backend row.
    void initTestCase_data() { addBackendRows(); }
    void init();
    void cleanup();

    void keysCodesAndLog();
    void writesOnlyColumnsTheBookHas();
    void goodsRefusals_data();
    void goodsRefusals();
    void barCodesAndParts();
    void deleting();
    void typeTree();
    void organ_data();
    void organ();
    void concurrentAdds();
    void referenceFile();
    void photoIsScaledDown();

private:
    // Adds a new goods named name; more carries any other columns, codes the extra bar codes and
    // parts the components.
    SaveResult addGoods(const QString &name, QVariantMap more = {},
                        const QList<ExtraBarCode> &codes = {}, const QList<GoodsPart> &parts = {});
    // Runs a single-value query on the book and returns it as an int; a null result reads as 0.
    int count(const QString &sql);

    TestEnv m_env;
    ServerProfile m_profile;
    // m_registry is the registry connection used to create the book and read AccountInfo; m_book
    // is the book connection where all master data is written.
    std::unique_ptr<Connection> m_registry, m_book;
    // Passed to every save and delete; its OrgDptNo prefixes generated keys and its user fills the
    // log lines.
    Session m_session;
};

void TestMasterData::init()
{
    VORTA_BACKEND_PROFILE(m_env, m_profile);
    m_registry = std::make_unique<Connection>("Registry");
    m_registry->open(m_profile, "MSDB");
    // The book must exist before m_book can open "Base", so a failed create stops the test here.
    QVERIFY(CreateAccountBook(*m_registry, "Base", "Base", "admin pw"));
    m_book = std::make_unique<Connection>("Book");
    m_book->open(m_profile, "Base");
    // Reset before every test, because keysCodesAndLog clears OrgDptNo and organ changes it;
    // without this those changes would leak into later tests.
    m_session = Session();
    m_session.UserNo = "001";
    m_session.UserName = "Administrator";
    m_session.OrgDptNo = "1111";
    // The account number of the new book's registry row, which organ later uses to find that row
    // again.
    m_session.AccountNo
        = m_registry->scalar("SELECT AccountNo FROM AccountInfo WHERE DBName='Base'").toInt();
}

void TestMasterData::cleanup()
{
    // The book connection is dropped first, then the registry, and only then is the server
    // emptied.
    m_book.reset();
    m_registry.reset();
    emptyServer(m_profile);
}

SaveResult TestMasterData::addGoods(const QString &name, QVariantMap more,
                                    const QList<ExtraBarCode> &codes, const QList<GoodsPart> &parts)
{
    // insert replaces any GoodsName already in more, so the name argument always wins.
    more.insert("GoodsName", name);
    // An empty key means add. SaveGoods takes parts before codes, the reverse of addGoods.
    return SaveGoods(*m_book, m_session, more, {}, parts, codes);
}

int TestMasterData::count(const QString &sql)
{
    return m_book->scalar(sql).toInt();
}

void TestMasterData::keysCodesAndLog()
{
    // A key is OrgDptNo plus a six-digit sequence: "1111" and 000001 give "1111000001". With no
    // code given, a five-digit code "00001" is generated. CostPrice is left unwritten and stays
    // null, while an empty StopFlag is stored as 0.
    const SaveResult first = addGoods("Green tea", {{"CostPrice", 99}, {"StopFlag", QVariant()}});
    QVERIFY2(first.ok, qPrintable(first.message));
    QCOMPARE(first.key, QString("1111000001"));
    QCOMPARE(first.code, QString("00001"));
    QCOMPARE(m_book->scalar("SELECT CostPrice FROM JBGoods").isNull(), true); // never typed
    QCOMPARE(m_book->scalar("SELECT StopFlag FROM JBGoods").toInt(), 0);
    QCOMPARE(m_book->scalar("SELECT DownLogNo FROM JBGoods").toInt(), 1);
    // A typed GoodsCode is kept as given, while the key sequence still advances to 000002.
    const SaveResult second = addGoods("Black tea", {{"GoodsCode", "T-1"}});
    QCOMPARE(second.key, QString("1111000002"));
    QCOMPARE(second.code, QString("T-1"));
    // Each add writes one 'Add Goods' line to XTUserLog, so two adds give two lines.
    QCOMPARE(count("SELECT COUNT(*) FROM XTUserLog WHERE ActionContent='Add Goods'"), 2);

    // A modify keeps the key and writes its own log line.
    const SaveResult changed
        = SaveGoods(*m_book, m_session, {{"GoodsName", "Green tea 2"}, {"GoodsCode", "00001"}},
                    first.key, {}, {});
    QVERIFY2(changed.ok, qPrintable(changed.message));
    QCOMPARE(m_book->scalar("SELECT GoodsName FROM JBGoods WHERE GoodsNo='1111000001'").toString(),
             QString("Green tea 2"));
    QCOMPARE(count("SELECT COUNT(*) FROM XTUserLog WHERE ActionContent='Modify Goods'"), 1);

    // Without an organisation code nothing can be added.
    m_session.OrgDptNo.clear();
    // With no organisation code no key can be built, so the add is refused with this message and
    // nothing is saved.
    QCOMPARE(addGoods("Nothing").message, QString("请在本单位信息中设置机构标志"));
}

void TestMasterData::writesOnlyColumnsTheBookHas()
{
    // A table of an older book lacks a column the window still offers: the value stays
    // behind, and a flag left empty is saved as 0, as the book itself declares its columns.
    m_book->exec("CREATE TABLE JBOldList(ItemNo text PRIMARY KEY, ItemCode text, ItemName text, "
                 "StopFlag integer NOT NULL DEFAULT 0)");
    // Describes a list table to the generic saver. Its displayName becomes the log text, giving
    // "Add Old item".
    MasterTable t;
    t.moduleNo = "frmOldList";
    t.displayName = "Old item";
    t.table = "JBOldList";
    t.keyColumn = "ItemNo";
    t.codeColumn = "ItemCode";
    t.nameColumn = "ItemName";
    // NewerColumn does not exist in JBOldList, so it is dropped instead of failing the insert. The
    // empty StopFlag falls back to 0.
    const SaveResult saved
        = SaveMasterRow(*m_book, m_session, t,
                        {{"ItemName", "A"}, {"StopFlag", QVariant()}, {"NewerColumn", 1}}, {});
    QVERIFY2(saved.ok, qPrintable(saved.message));
    QCOMPARE(m_book->scalar("SELECT ItemName FROM JBOldList").toString(), QString("A"));
    QCOMPARE(m_book->scalar("SELECT StopFlag FROM JBOldList").toInt(), 0);
    QCOMPARE(count("SELECT COUNT(*) FROM XTUserLog WHERE ActionContent='Add Old item'"), 1);
}

void TestMasterData::goodsRefusals_data()
{
    // Each row is a value map and the expected message. An empty message means the save must
    // succeed and add exactly one row.
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<QString>("message");
    QTest::newRow("no name") << QVariantMap {{"GoodsName", " "}}
                             << "The name of the goods can not be empty!";
    QTest::newRow("small unit without base unit")
        << QVariantMap {{"GoodsName", "x"}, {"SmallUnit", "box"}, {"SmallUnitQty", 10}}
        << "Please input the basic unit when the small unit or packing  unit is not empty!";
    QTest::newRow("small unit without quantity")
        << QVariantMap {{"GoodsName", "x"}, {"BaseUnit", "kg"}, {"SmallUnit", "box"}}
        << "The unit related data can not be empty!";
    QTest::newRow("packing quantity without unit")
        << QVariantMap {{"GoodsName", "x"}, {"BaseUnit", "kg"}, {"BigUnitQty", 12}}
        << "The unit related data can not be empty!";
    // A goods with no units at all is accepted.
    QTest::newRow("no units at all") << QVariantMap {{"GoodsName", "x"}} << "";
    QTest::newRow("negative unit factor") << QVariantMap {{"GoodsName", "x"},
                                                          {"BaseUnit", "kg"},
                                                          {"SmallUnit", "g"},
                                                          {"SmallUnitQty", -5}}
                                          << UnitFactorMessage;
    // 1e308 is finite but still refused as a unit factor.
    QTest::newRow("absurd unit factor") << QVariantMap {{"GoodsName", "x"},
                                                        {"BaseUnit", "kg"},
                                                        {"BigUnit", "case"},
                                                        {"BigUnitQty", 1e308}}
                                        << UnitFactorMessage;
    // A NaN appears in the message as "nan".
    QTest::newRow("NaN reference price")
        << QVariantMap {{"GoodsName", "x"}, {"BRefPrice", std::numeric_limits<double>::quiet_NaN()}}
        << "BRefPrice \"nan\" is not a finite number below 10^12 in size.";
    QTest::newRow("price typed as inf")
        << QVariantMap {{"GoodsName", "x"}, {"SRefPrice", "inf"}}
        << "SRefPrice \"inf\" is not a finite number below 10^12 in size.";
    // The bound is 10^12, so 2e12 is refused and shown as "2000000000000".
    QTest::newRow("price beyond the bound")
        << QVariantMap {{"GoodsName", "x"}, {"BRefPrice", 2e12}}
        << "BRefPrice \"2000000000000\" is not a finite number below 10^12 in size.";
    // The next three rows clash with the "Existing" goods that goodsRefusals adds first: code A1,
    // main bar code 690001 and extra bar code 690002. A new main bar code is checked against other
    // goods' extra codes too.
    QTest::newRow("same code") << QVariantMap {{"GoodsName", "x"}, {"GoodsCode", "A1"}}
                               << "Saving data has failed. The same code exists!";
    QTest::newRow("main bar code of another goods")
        << QVariantMap {{"GoodsName", "x"}, {"BarCode", "690001"}}
        << "The same bar code  exists,Please check the bar code!";
    QTest::newRow("extra bar code of another goods")
        << QVariantMap {{"GoodsName", "x"}, {"BarCode", "690002"}}
        << "The same bar code  exists,Please check the bar code!";
}

void TestMasterData::goodsRefusals()
{
    QFETCH(QVariantMap, values);
    QFETCH(QString, message);
    // Added again for each row; the fresh book from init has no earlier copy to clash with.
    QVERIFY(addGoods("Existing", {{"GoodsCode", "A1"}, {"BarCode", "690001"}}, {{"690002", 1}}).ok);
    const int before = count("SELECT COUNT(*) FROM JBGoods");
    const SaveResult r = SaveGoods(*m_book, m_session, values, {}, {}, {});
    QCOMPARE(r.message, message);
    // A refused save must leave the row count unchanged.
    QCOMPARE(count("SELECT COUNT(*) FROM JBGoods"), before + (message.isEmpty() ? 1 : 0));
}

void TestMasterData::barCodesAndParts()
{
    // a is a combined goods with main bar code 111 and extra codes 112 and 113.
    const SaveResult a
        = addGoods("Gift box", {{"CombineFlag", 1}, {"BarCode", "111"}}, {{"112", 2}, {"113", 1}});
    const SaveResult b = addGoods("Cup");
    const SaveResult c = addGoods("Saucer", {{"CombineFlag", 1}});
    QVERIFY(a.ok && b.ok && c.ok);
    // Saved again unchanged: its own codes are no conflict.
    QVERIFY(SaveGoods(*m_book, m_session,
                      {{"GoodsName", "Gift box"}, {"CombineFlag", 1}, {"BarCode", "111"}}, a.key,
                      {{b.key, 2, 0}, {b.key, 1, 0}, {c.key, 1, 0.05}}, {{"112", 2}, {"113", 1}})
                .ok);
    QCOMPARE(LoadGoodsParts(*m_book, a.key).size(), 2); // a part stands once
    QCOMPARE(LoadExtraBarCodes(*m_book, a.key).size(), 2);
    // The same code twice within one goods is refused too.
    QCOMPARE(SaveGoods(*m_book, m_session, {{"GoodsName", "Cup"}, {"BarCode", "200"}}, b.key, {},
                       {{"200", 1}})
                 .message,
             QString("The same bar code  exists,Please check the bar code!"));
    // Never its own part, directly or through others; nothing of a refused save remains.
    const auto save = [&](const SaveResult &g, const QString &name, const QString &part) {
        return SaveGoods(*m_book, m_session, {{"GoodsName", name}, {"CombineFlag", 1}}, g.key,
                         {{part, 1, 0}}, {});
    };
    const QString cycle = "A goods can not be a part of itself, directly or through other goods.";
    QCOMPARE(save(c, "Saucer", c.key).message, cycle);
    // a already holds c, so making a a part of c would close a loop through a.
    QCOMPARE(save(c, "Saucer", a.key).message, cycle); // a already holds c
    // A negative part quantity is refused with PartQuantityMessage.
    QCOMPARE(SaveGoods(*m_book, m_session, {{"GoodsName", "Saucer"}, {"CombineFlag", 1}}, c.key,
                       {{b.key, -5, 0}}, {})
                 .message,
             QString(PartQuantityMessage));
    // The refused saves left a's two parts and c's row untouched.
    QCOMPARE(LoadGoodsParts(*m_book, a.key).size(), 2);
    QCOMPARE(
        m_book->scalar("SELECT GoodsName FROM JBGoods WHERE GoodsNo=:k", {{"k", c.key}}).toString(),
        QString("Saucer"));
    // Clearing the flag removes every part.
    QVERIFY(SaveGoods(*m_book, m_session, {{"GoodsName", "Gift box"}, {"CombineFlag", 0}}, a.key,
                      {{b.key, 1, 0}}, {})
                .ok);
    QCOMPARE(LoadGoodsParts(*m_book, a.key).size(), 0);
}

void TestMasterData::deleting()
{
    // kept has stock 5, while gone's stock row holds 0. A zero-quantity row does not block
    // deletion and is removed with the goods.
    const SaveResult kept = addGoods("Stocked", {}, {{"301", 0}});
    const SaveResult gone = addGoods("Unused", {}, {{"302", 0}});
    // billed appears on a CKJHCheckDetail line, and shipped is marked SysFlag=1.
    const SaveResult billed = addGoods("Billed");
    const SaveResult shipped = addGoods("Shipped");
    m_book->exec("UPDATE JBGoods SET SysFlag=1 WHERE GoodsNo=:k", {{"k", shipped.key}});
    m_book->exec("INSERT INTO JBstore(StoreNo, StoreCode, StoreName) VALUES('S1', '001', 'Main')");
    m_book->exec("INSERT INTO CKCurrStore(StoreNo, GoodsNo, Quantity) VALUES('S1', :k, 5)",
                 {{"k", kept.key}});
    m_book->exec("INSERT INTO CKCurrStore(StoreNo, GoodsNo, Quantity) VALUES('S1', :k, 0)",
                 {{"k", gone.key}});
    m_book->exec("INSERT INTO CKJHCheck(OrderNo) VALUES('JH1')");
    m_book->exec("INSERT INTO CKJHCheckDetail(OrderNo, SerialNo, GoodsNo) VALUES('JH1', 1, :k)",
                 {{"k", billed.key}});
    const QString relation = "The data has set up the business relation, it can not be deleted.";
    // A refused delete leaves the goods and its bar codes in place.
    QCOMPARE(DeleteGoods(*m_book, m_session, kept.key), relation);
    QCOMPARE(count("SELECT COUNT(*) FROM JBGoodsBarCode WHERE BarCode='301'"), 1); // all kept
    QCOMPARE(DeleteGoods(*m_book, m_session, billed.key), relation);
    QCOMPARE(DeleteGoods(*m_book, m_session, shipped.key),
             QString("System administrator's data can not be deleted!"));
    // An empty string means the delete went through.
    QCOMPARE(DeleteGoods(*m_book, m_session, gone.key), QString());
    // Four goods were added and one was deleted, leaving three.
    QCOMPARE(count("SELECT COUNT(*) FROM JBGoods"), 3);
    QCOMPARE(count("SELECT COUNT(*) FROM CKCurrStore"), 1);
    QCOMPARE(count("SELECT COUNT(*) FROM JBGoodsBarCode WHERE BarCode='302'"), 0);
    // The refused delete of kept still leaves exactly one log line with DeleteGoods followed by
    // its key.
    QCOMPARE(count(QString("SELECT COUNT(*) FROM XTUserLog WHERE ActionContent='DeleteGoods%1'")
                       .arg(kept.key)),
             1);
}

void TestMasterData::typeTree()
{
    const TypeTable &t = GoodsTypeTable();
    QString message;
    // Category keys are OrgDptNo plus a four-digit sequence, so "1111" and 0001 give "11110001".
    // An empty code asks for one to be generated.
    const QString tea = AddTypeRow(*m_book, "1111", t, {}, "", "Tea", &message);
    QCOMPARE(tea, QString("11110001"));
    // The child continues the same sequence as its parent (0002) and does not restart under it.
    const QString green = AddTypeRow(*m_book, "1111", t, tea, "", "Green", &message);
    QCOMPARE(green, QString("11110002"));
    // AutoCode joins the parent's key and the node's own key: "11110001" followed by "11110002".
    QCOMPARE(m_book->scalar("SELECT AutoCode FROM JBGoodsType WHERE GoodsTypeNo=:k", {{"k", green}})
                 .toString(),
             QString("1111000111110002"));
    // "001" is already taken by Tea's generated code. The failure returns an empty key and leaves
    // the reason in message.
    QCOMPARE(AddTypeRow(*m_book, "1111", t, {}, "001", "Again", &message), QString());
    QCOMPARE(message, QString("Saving the data has failed , The same code  exists ."));
    // The loaded nodes list the root first at level 1, then its child at level 2, whose parent
    // field holds Tea's key.
    const QList<TypeNode> nodes = LoadTypeTree(*m_book, t);
    QCOMPARE(nodes.size(), 2);
    QCOMPARE(nodes[0].level, 1);
    QCOMPARE(nodes[1].level, 2);
    QCOMPARE(nodes[1].parent, tea);

    // A node that still has children cannot be deleted.
    QCOMPARE(DeleteTypeRow(*m_book, t, tea),
             QString("The crunode comprises subordinate crunode ,it can not be deleted!"));
    // A goods pointing at the category blocks its deletion. This message ends with a space, unlike
    // the goods one.
    QVERIFY(addGoods("Longjing", {{"GoodsTypeNo", green}}).ok);
    QCOMPARE(DeleteTypeRow(*m_book, t, green),
             QString("The data has set up the business relation, it can not be deleted. "));
    QCOMPARE(ModifyTypeRow(*m_book, t, green, "002", "Green tea"), QString());
    QCOMPARE(LoadTypeTree(*m_book, t)[1].name, QString("Green tea"));
    // A category another workstation deleted meanwhile is neither renamed nor deleted.
    QCOMPARE(ModifyTypeRow(*m_book, t, "11119999", "009", "Gone"), QString(RowGoneMessage));
    QCOMPARE(DeleteTypeRow(*m_book, t, "11119999"), QString(RowGoneMessage));
    QCOMPARE(DeleteMasterRow(*m_book, m_session, GoodsTable(), "1111999999"),
             QString(RowGoneMessage));
}

void TestMasterData::organ_data()
{
    // Each row is a candidate organisation code and the expected message. The rows cover a leading
    // zero, a value above 1999, a code that is not four digits, an empty code, and 1500, which is
    // accepted.
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("0999") << "0999"
                          << "机构标志第一位数不能为0 ！";
    QTest::newRow("2000") << "2000"
                          << "The Organ Id can not be greater than 1999!";
    QTest::newRow("123") << "123"
                         << "机构标志应为4位数！";
    QTest::newRow("12a4") << "12a4"
                          << "机构标志应为4位数！";
    QTest::newRow("empty") << ""
                           << "The COrgan ID can not be empty!";
    QTest::newRow("1500") << "1500"
                          << "";
}

void TestMasterData::organ()
{
    QFETCH(QString, code);
    QFETCH(QString, message);
    OrganRecord o {"01", code, "Vorta Trading"};
    // Success returns an empty string, and the rest of the test then checks what the save changed.
    QCOMPARE(SaveOrgan(*m_book, *m_registry, m_session, o), message);
    if (!message.isEmpty())
        return;
    // A saved code is copied into the session and into the registry's AccountInfo row for this
    // account.
    QCOMPARE(m_session.OrgDptNo, code);
    QCOMPARE(m_registry
                 ->scalar("SELECT OrgDptNo FROM AccountInfo WHERE AccountNo=:n",
                          {{"n", m_session.AccountNo}})
                 .toString(),
             code);
    QCOMPARE(LoadOrgan(*m_book).organName, QString("Vorta Trading"));
    // The code stays changeable until business data exists; a single CKJHCheck row locks it.
    QVERIFY(!OrganCodeLocked(*m_book));
    m_book->exec("INSERT INTO CKJHCheck(OrderNo) VALUES('JH1')");
    QVERIFY(OrganCodeLocked(*m_book));
    o.organCode = "1600";
    // Once locked, a new code is refused and the session keeps the old one.
    QVERIFY(SaveOrgan(*m_book, *m_registry, m_session, o).contains("business data"));
    QCOMPARE(m_session.OrgDptNo, code);
}

void TestMasterData::concurrentAdds()
{
    // Three workers with eight adds each give 24 goods.
    constexpr int workers = 3, perWorker = 8;
    // Each worker gets its own Connection c and number w, so every name G<w>-<i> is distinct. A
    // refused save throws the save's message.
    const int failures = RunWorkstations(m_profile, "Base", workers, [&](Connection &c, int w) {
        for (int i = 0; i < perWorker; ++i) {
            const SaveResult r = SaveGoods(
                c, m_session, {{"GoodsName", QString("G%1-%2").arg(w).arg(i)}}, {}, {}, {});
            if (!r.ok)
                throw std::runtime_error(r.message.toStdString());
        }
    });
    QCOMPARE(failures, 0);
    // 24 distinct keys and 24 distinct codes show that no two concurrent adds received the same
    // generated key or code.
    QCOMPARE(count("SELECT COUNT(DISTINCT GoodsNo) FROM JBGoods"), workers * perWorker);
    QCOMPARE(count("SELECT COUNT(DISTINCT GoodsCode) FROM JBGoods"), workers * perWorker);
}

void TestMasterData::referenceFile()
{
    // The lookup reads sysgoods.sqlite from this Data folder under the test home.
    const QString data = m_env.home() + "/Data";
    QDir().mkpath(data);
    // Before the file exists, a lookup finds nothing.
    QVERIFY(!LookupReferenceGoods(data, "6901234567892").found);
    {
        // Scoped so the creating connection is gone before the lookup opens the file.
        Connection file("MakeReference");
        file.openFile(data + "/sysgoods.sqlite");
        file.execBatch("CREATE TABLE xtgoods(Barcode TEXT, GoodsName TEXT, Model TEXT, Unit "
                       "TEXT, PArea TEXT)");
        file.exec("INSERT INTO xtgoods VALUES('6901234567892', '龙井', '250g', '盒', '杭州')");
        // The file is switched to DELETE journal mode, so a -wal file seen later can only come
        // from the lookup.
        file.execBatch("PRAGMA journal_mode = DELETE");
    }
    // Reads the whole file; an empty array means it could not be opened.
    const auto bytes = [&data] {
        QFile f(data + "/sysgoods.sqlite");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray before = bytes();
    const ReferenceGoods g = LookupReferenceGoods(data, "6901234567892");
    // Looking up changes nothing in the file, not even its journal.
    QCOMPARE(bytes(), before);
    QVERIFY(!QFile::exists(data + "/sysgoods.sqlite-wal"));
    QVERIFY(g.found);
    QCOMPARE(g.goodsName, QString("龙井"));
    QCOMPARE(g.unit, QString("盒"));
    // An unknown bar code is not found.
    QVERIFY(!LookupReferenceGoods(data, "0000").found);
    QFile::remove(data + "/sysgoods.sqlite");
}

void TestMasterData::photoIsScaledDown()
{
    // A 4000 by 3000 image, the 4:3 shape of a camera photo.
    QImage camera(4000, 3000, QImage::Format_RGB32);
    camera.fill(Qt::darkGreen);
    const QImage stored = QImage::fromData(GoodsPhotoJpeg(camera), "JPEG");
    // The longer side is cut to MaxPhotoSide and the 4:3 ratio is kept for the shorter side.
    QCOMPARE(stored.size(), QSize(MaxPhotoSide, MaxPhotoSide * 3 / 4));
    QImage small(120, 90, QImage::Format_RGB32);
    small.fill(Qt::white);
    // An image already smaller than the limit keeps its own size.
    QCOMPARE(QImage::fromData(GoodsPhotoJpeg(small), "JPEG").size(), QSize(120, 90));
}

// Builds a main with a QCoreApplication. The moc include is needed because the Q_OBJECT class is
// declared in this source.
QTEST_GUILESS_MAIN(TestMasterData)
#include "tst_masterdata.moc"
