/*
 * Builds the goods and brand base lists and the goods edit dialog, which adds three pages to the
 * common record dialog: extra bar codes, assembly parts and a photo. The dialog's check, saver,
 * prepareNext and loadExtra hooks connect these pages to the goods functions: loadExtra fills the
 * tables and photo from the book when a row opens, and saver sends the field values together with
 * the part rows, the bar-code rows and the photo bytes to SaveGoods. The parts page is shown only
 * while the CombineFlag box is ticked, and several buttons do nothing while intEdit() is 3.
 */
#include "masterdata/ui/goodsui.h"

#include "core/costview.h"
#include "core/dmfm.h"
#include "core/session.h"
#include "forms/formcontext.h"
#include "forms/picker.h"
#include "platform/serverprofile.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vorta {

using forms::book;

// The field list of the goods dialog. The fourth member of each entry names the page it sits on,
// so the basic fields come first, then "Units and Prices", then "More". Lookup entries carry the
// SQL that fills their choices, and some number entries carry a hint text.
QList<EditField> GoodsFields()
{
    using K = EditField;
    const QString basic, units = QStringLiteral("Units and Prices"), more = QStringLiteral("More");
    return {
        {QStringLiteral("GoodsCode"), QStringLiteral("Code"), K::Text, basic},
        {QStringLiteral("GoodsName"), QStringLiteral("Name"), K::Text, basic},
        {QStringLiteral("BarCode"), QStringLiteral("Bar Code"), K::Text, basic},
        {QStringLiteral("GoodsTypeNo"), QStringLiteral("Goods Type"), K::Type, basic},
        {QStringLiteral("BrandNo"),
         QStringLiteral("Brand"),
         K::Lookup,
         basic,
         {},
         QStringLiteral("SELECT BrandNo, BrandName FROM JBBrand WHERE COALESCE(StopFlag,0)<>1 "
                        "ORDER BY BrandCode")},
        {QStringLiteral("Model"), QStringLiteral("Model"), K::Text, basic},
        {QStringLiteral("Clolor"), QStringLiteral("Color"), K::Text, basic},
        {QStringLiteral("Weight"), QStringLiteral("Weight"), K::Text, basic},
        {QStringLiteral("ProduceArea"), QStringLiteral("Producing     area"), K::Text, basic},
        {QStringLiteral("ProduceName"), QStringLiteral("Manufacturer "), K::Text, basic},
        {QStringLiteral("StopFlag"), QStringLiteral("Not used"), K::Flag, basic},
        {QStringLiteral("NewFlag"), QStringLiteral("New Goos"), K::Flag, basic},
        {QStringLiteral("StoreFlag"), QStringLiteral("Non-Stock"), K::Flag, basic},
        {QStringLiteral("DiscountFlag"), QStringLiteral("Non-Discount"), K::Flag, basic},
        {QStringLiteral("CombineFlag"), QStringLiteral("Can be Assembling/Teardown"), K::Flag,
         basic},
        {QStringLiteral("BaseUnit"), QStringLiteral("Basic Unit"), K::Text, units},
        {QStringLiteral("SmallUnit"), QStringLiteral("Small Unit"), K::Text, units},
        {QStringLiteral("SmallUnitQty"), QStringLiteral("Quantity per Basic Unit"), K::Number,
         units, QStringLiteral("输入基本单位内装小件的数量")},
        {QStringLiteral("BigUnit"), QStringLiteral("Packing  Unit"), K::Text, units},
        {QStringLiteral("BigUnitQty"), QStringLiteral("Quantity per Packing Unit"), K::Number,
         units, QStringLiteral("输入大件单位内装基本单位数量")},
        {QStringLiteral("BRefPrice"), QStringLiteral("Standard purchase price"), K::Number, units},
        {QStringLiteral("SRefPrice"), QStringLiteral("Standard selling price "), K::Number, units},
        {QStringLiteral("BPriceLevel1"), QStringLiteral("Purchase price 1"), K::Number, units},
        {QStringLiteral("BPriceLevel2"), QStringLiteral("Purchase price 2"), K::Number, units},
        {QStringLiteral("BPriceLevel3"), QStringLiteral("Purchase price 3"), K::Number, units},
        {QStringLiteral("BPriceLevel4"), QStringLiteral("Purchase price 4"), K::Number, units},
        {QStringLiteral("SPriceLevel1"), QStringLiteral("Selling price 1"), K::Number, units},
        {QStringLiteral("SPriceLevel2"), QStringLiteral("Selling price 2"), K::Number, units},
        {QStringLiteral("SPriceLevel3"), QStringLiteral("Selling price 3"), K::Number, units},
        {QStringLiteral("SPriceLevel4"), QStringLiteral("Selling price 4"), K::Number, units},
        {QStringLiteral("MinSPrice"), QStringLiteral("Minmum selling price"), K::Number, more},
        {QStringLiteral("MaxBPrice"), QStringLiteral("Maximum purchase price"), K::Number, more},
        {QStringLiteral("MemberPrice"), QStringLiteral("Member Price"), K::Number, more},
        {QStringLiteral("SUBRefPRice"), QStringLiteral("Small unit purchase price"), K::Number,
         more},
        {QStringLiteral("SUSRefPrice"), QStringLiteral("Small unit selling price"), K::Number,
         more},
        {QStringLiteral("SUMemberPrice"), QStringLiteral("Small unit member price"), K::Number,
         more},
        {QStringLiteral("BUBRefPRice"), QStringLiteral("Packing unit purchase price"), K::Number,
         more},
        {QStringLiteral("BUSRefPrice"), QStringLiteral("Packing unit selling price"), K::Number,
         more},
        {QStringLiteral("BMemberPrice"), QStringLiteral("Packing unit member price"), K::Number,
         more},
        {QStringLiteral("MaxStorage"), QStringLiteral("Maximum Stock"), K::Number, more},
        {QStringLiteral("MinStorage"), QStringLiteral("Minimum  Stock"), K::Number, more},
        {QStringLiteral("Memo"), QStringLiteral("Memo"), K::Memo, more},
    };
}

// Column 0 of the parts table holds the part's GoodsNo and is hidden. Columns 1 and 2 show its
// code and name, and columns 3 and 4 hold quantity and loss rate. The bar-code table has a code
// column and a unit column.
TfrmGoodsEdit::TfrmGoodsEdit(QWidget *parent)
    : TfrmRecordEdit(GoodsTable(), GoodsFields(), QStringLiteral("Goods Info edit"), parent)
    , m_barCodes(new QTableWidget(0, 2, this))
    , m_parts(new QTableWidget(0, 5, this))
    , m_picture(new QLabel(this))
{
    // Extra bar codes.
    QWidget *codes = page(QStringLiteral("Bar Codes"));
    m_barCodes->setHorizontalHeaderLabels(
        {QStringLiteral("Bar Code"), QStringLiteral("Unit (0 basic, 1 small, 2 packing)")});
    m_barCodes->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    auto *addCode = new QPushButton(QStringLiteral("Add bar code"), codes);
    auto *delCode = new QPushButton(QStringLiteral("删除行"), codes);
    static_cast<QFormLayout *>(codes->layout())->addRow(m_barCodes);
    auto *codeBar = new QHBoxLayout;
    codeBar->addWidget(addCode);
    codeBar->addWidget(delCode);
    static_cast<QFormLayout *>(codes->layout())->addRow(codeBar);
    // Both cells of the new row get an item, so barCodeRows can always read them. The unit starts
    // at "0", and editing starts at once in the code cell.
    connect(addCode, &QPushButton::clicked, this, [this] {
        const int r = m_barCodes->rowCount();
        m_barCodes->insertRow(r);
        m_barCodes->setItem(r, 0, new QTableWidgetItem);
        m_barCodes->setItem(r, 1, new QTableWidgetItem(QStringLiteral("0")));
        m_barCodes->setCurrentCell(r, 0);
        m_barCodes->editItem(m_barCodes->item(r, 0));
    });
    // Removes the current row. With no current row (-1), nothing happens.
    connect(delCode, &QPushButton::clicked, this, [this] {
        if (m_barCodes->currentRow() >= 0)
            m_barCodes->removeRow(m_barCodes->currentRow());
    });

    // Assembly parts.
    m_partsPage = page(QStringLiteral("Goods Combine"));
    m_parts->setHorizontalHeaderLabels({QStringLiteral("Goods"), QStringLiteral("Code"),
                                        QStringLiteral("Name"), QStringLiteral("Quantity"),
                                        QStringLiteral("Loss rate")});
    m_parts->setColumnHidden(0, true);
    m_parts->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    auto *addPart = new QPushButton(QStringLiteral("Add parts..."), m_partsPage);
    auto *delPart = new QPushButton(QStringLiteral("删除行"), m_partsPage);
    static_cast<QFormLayout *>(m_partsPage->layout())->addRow(m_parts);
    auto *partBar = new QHBoxLayout;
    partBar->addWidget(addPart);
    partBar->addWidget(delPart);
    static_cast<QFormLayout *>(m_partsPage->layout())->addRow(partBar);
    // Opens the goods picker limited to goods whose CombineFlag is 1. If the picker is cancelled,
    // it returns an empty list, and addParts then adds nothing.
    pickParts = [this] {
        TfrmSelect picker(GoodsTable(), QStringLiteral("SQLGoodsSelect"),
                          QStringLiteral("Choose Goods"), true, this);
        picker.setRightsModule(rightsModule());
        picker.strWhereSelect = QStringLiteral("a.CombineFlag=1");
        return picker.exec() == QDialog::Accepted ? picker.returnKeys : QStringList();
    };
    connect(addPart, &QPushButton::clicked, this, [this] {
        // While intEdit() is 3, the part buttons do nothing.
        if (intEdit() != 3)
            addParts(pickParts());
    });
    connect(delPart, &QPushButton::clicked, this, [this] {
        if (intEdit() != 3 && m_parts->currentRow() >= 0)
            m_parts->removeRow(m_parts->currentRow());
    });
    // Ticking or clearing the assembly flag shows or hides the parts tab straight away.
    auto *combine = qobject_cast<QCheckBox *>(field(QStringLiteral("CombineFlag")));
    connect(combine, &QCheckBox::toggled, this, &TfrmGoodsEdit::showParts);

    // Photo.
    QWidget *photoPage = page(QStringLiteral("Photo"));
    m_picture->setMinimumSize(240, 180);
    m_picture->setAlignment(Qt::AlignCenter);
    m_picture->setFrameShape(QFrame::Box);
    auto *addPhoto = new QPushButton(QStringLiteral("Add photo"), photoPage);
    auto *delPhoto = new QPushButton(QStringLiteral("Del photo"), photoPage);
    static_cast<QFormLayout *>(photoPage->layout())->addRow(m_picture);
    auto *photoBar = new QHBoxLayout;
    photoBar->addWidget(addPhoto);
    photoBar->addWidget(delPhoto);
    static_cast<QFormLayout *>(photoPage->layout())->addRow(photoBar);
    connect(addPhoto, &QPushButton::clicked, this, [this] {
        if (intEdit() == 3)
            return;
        const QString file
            = QFileDialog::getOpenFileName(this, QStringLiteral("Add photo"), QString(),
                                           QStringLiteral("All (*.jpg *.jpeg *.bmp *.png)"));
        QImage image(file);
        // If the file dialog is cancelled, the file name is empty and the photo stays as it was. A
        // file that does not load as an image only brings up a hint.
        if (file.isEmpty())
            return;
        if (image.isNull()) {
            messages.hint(QStringLiteral("The picture cannot be read."));
            return;
        }
        // The chosen picture is stored as the bytes GoodsPhotoJpeg makes from it, not as the bytes
        // of the original file.
        setPhoto(GoodsPhotoJpeg(image));
    });
    connect(delPhoto, &QPushButton::clicked, this, [this] {
        if (intEdit() != 3)
            setPhoto({});
    });

    // Enter in the code or bar-code box looks the text up in the reference file.
    for (const char *column : {"GoodsCode", "BarCode"}) {
        auto *box = qobject_cast<QLineEdit *>(field(QLatin1String(column)));
        // Enter fills the row from the reference file, if the text is a known bar code, and then
        // moves focus to the next control.
        box->setProperty(EnterKeyHandled, true);
        connect(box, &QLineEdit::returnPressed, this, [this, box] {
            lookUpReference(box->text());
            focusNextChild();
        });
    }

    check = [](const QVariantMap &v) {
        return CheckGoods(v);
    };
    // Refuses to save when the form context has no session or no dmfm. Otherwise it adds the photo
    // under "Picture", as a null QVariant when there is none rather than an empty byte array. The
    // rows of both tables go to SaveGoods alongside the field values.
    saver = [this](const QVariantMap &v, const QString &key) {
        if (!FormContext::current().session || !FormContext::current().dmfm)
            return SaveResult {false, {}, {}, QStringLiteral("Nobody is logged in.")};
        QVariantMap values = v;
        values.insert(QStringLiteral("Picture"),
                      m_photo.isEmpty() ? QVariant() : QVariant(m_photo));
        return SaveGoods(book(), *FormContext::current().session, values, key, partRows(),
                         barCodeRows());
    };
    // Used for the next row: the bar code is dropped, so the next row does not repeat it, and
    // CostPrice starts at 0.
    prepareNext = [](QVariantMap &next) {
        next.remove(QStringLiteral("BarCode"));
        next.insert(QStringLiteral("CostPrice"), 0);
    };
    // Clears both tables and the photo first. This way a new row (empty key), or a context without
    // dmfm, opens blank instead of showing the last row's extras.
    loadExtra = [this](const QString &key) {
        m_barCodes->setRowCount(0);
        m_parts->setRowCount(0);
        setPhoto({});
        if (key.isEmpty() || !FormContext::current().dmfm)
            return;
        for (const ExtraBarCode &b : LoadExtraBarCodes(book(), key)) {
            const int r = m_barCodes->rowCount();
            m_barCodes->insertRow(r);
            m_barCodes->setItem(r, 0, new QTableWidgetItem(b.barCode));
            m_barCodes->setItem(r, 1, new QTableWidgetItem(QString::number(b.unitType)));
        }
        // addParts reads each part's code and name again from JBGoods and skips goods it no longer
        // finds. Quantity and loss rate are then copied onto the rows by position, and the loop
        // stops at the shorter of the two lists.
        QStringList partNos;
        QList<GoodsPart> stored = LoadGoodsParts(book(), key);
        for (const GoodsPart &p : stored)
            partNos << p.partNo;
        addParts(partNos);
        for (int r = 0; r < m_parts->rowCount() && r < stored.size(); ++r) {
            // Formats with up to 15 significant digits and no trailing zeros: 1 becomes "1" and
            // 2.5 becomes "2.5".
            m_parts->item(r, 3)->setText(QString::number(stored[r].quantity, 'g', 15));
            m_parts->item(r, 4)->setText(QString::number(stored[r].loseRate, 'g', 15));
        }
        setPhoto(book()
                     .scalar(QStringLiteral("SELECT Picture FROM JBGoods WHERE GoodsNo=:k"),
                             {{QStringLiteral("k"), key}})
                     .toByteArray());
        // Runs after the field values are in place, so the parts tab follows the loaded
        // CombineFlag.
        showParts(combineChecked());
    };
    // The parts tab starts hidden until a row is loaded or the flag is ticked.
    showParts(false);
    resize(640, 520);
}

bool TfrmGoodsEdit::combineChecked() const
{
    return qobject_cast<QCheckBox *>(field(QStringLiteral("CombineFlag")))->isChecked();
}

void TfrmGoodsEdit::showParts(bool on)
{
    // Finds the tab by its page widget, so this keeps working whatever order the tabs are in.
    const int i = pages()->indexOf(m_partsPage);
    pages()->setTabVisible(i, on);
}

void TfrmGoodsEdit::addParts(const QStringList &goodsNos)
{
    // Goods numbers that JBGoods does not return are skipped without a message.
    for (const QString &no : goodsNos) {
        Query q = book().exec(QStringLiteral("SELECT GoodsCode, GoodsName FROM JBGoods WHERE "
                                             "GoodsNo=:g"),
                              {{QStringLiteral("g"), no}});
        if (!q.next())
            continue;
        bool there = false;
        // A goods number already in the hidden column is refused with a hint naming the goods. It
        // is compared as text against every row.
        for (int r = 0; r < m_parts->rowCount(); ++r)
            there = there || m_parts->item(r, 0)->text() == no;
        if (there) {
            messages.hint(QStringLiteral("Goods : ") + q.value(1).toString()
                          + QStringLiteral(" exist!"));
            continue;
        }
        const int r = m_parts->rowCount();
        m_parts->insertRow(r);
        // A new part starts with quantity 1 and loss rate 0. Only those two cells stay editable,
        // because the first three columns are made read-only.
        const QStringList cells {no, q.value(0).toString(), q.value(1).toString(),
                                 QStringLiteral("1"), QStringLiteral("0")};
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            if (c < 3)
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            m_parts->setItem(r, c, item);
        }
    }
}

// Reads every row in table order. Text that is not a number converts to 0, so "abc" in the
// quantity cell is saved as 0.
QList<GoodsPart> TfrmGoodsEdit::partRows() const
{
    QList<GoodsPart> out;
    for (int r = 0; r < m_parts->rowCount(); ++r)
        out << GoodsPart {m_parts->item(r, 0)->text(), m_parts->item(r, 3)->text().toDouble(),
                          m_parts->item(r, 4)->text().toDouble()};
    return out;
}

QList<ExtraBarCode> TfrmGoodsEdit::barCodeRows() const
{
    QList<ExtraBarCode> out;
    for (int r = 0; r < m_barCodes->rowCount(); ++r) {
        const QTableWidgetItem *code = m_barCodes->item(r, 0);
        const QTableWidgetItem *unit = m_barCodes->item(r, 1);
        // Rows with a missing or blank code are left out, and the code is trimmed. The unit is
        // clamped to 0..2: "5" becomes 2, and "-1" or "x" becomes 0.
        if (code && !code->text().trimmed().isEmpty())
            out << ExtraBarCode {code->text().trimmed(),
                                 std::clamp(unit ? unit->text().toInt() : 0, 0, 2)};
    }
    return out;
}

void TfrmGoodsEdit::setPhoto(const QByteArray &bytes)
{
    // Keeps the bytes as given, even when they do not decode. Bytes that do not decode, including
    // empty ones, show the "(no photo)" text instead of a picture.
    m_photo = bytes;
    const QImage image = QImage::fromData(bytes);
    if (image.isNull()) {
        m_picture->setPixmap({});
        m_picture->setText(QStringLiteral("(no photo)"));
    } else {
        // Scales to the label's minimum size (240 by 180) and keeps the aspect ratio, so a 480 by
        // 180 image is shown at 240 by 90.
        m_picture->setPixmap(QPixmap::fromImage(image).scaled(
            m_picture->minimumSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
}

void TfrmGoodsEdit::lookUpReference(const QString &barCode)
{
    // Looks in the "Data" folder under the default server home. When no match is found, the row is
    // left untouched.
    const ReferenceGoods g
        = LookupReferenceGoods(ServerProfile::defaultHome() + QStringLiteral("/Data"), barCode);
    if (!g.found)
        return;
    // Overwrites name, bar code, model, base unit and producing area. The code is filled from the
    // bar code only when it is blank, so an existing code survives.
    QVariantMap v = values();
    v.insert(QStringLiteral("GoodsName"), g.goodsName);
    v.insert(QStringLiteral("BarCode"), g.barCode);
    if (v.value(QStringLiteral("GoodsCode")).toString().trimmed().isEmpty())
        v.insert(QStringLiteral("GoodsCode"), g.barCode);
    v.insert(QStringLiteral("Model"), g.model);
    v.insert(QStringLiteral("BaseUnit"), g.unit);
    v.insert(QStringLiteral("ProduceArea"), g.produceArea);
    setValues(v);
}

// The goods list deletes through DeleteGoods. After every open, it applies the cost-price view of
// the current session to the CostPrice column of the loaded rows.
TfrmBaseList *NewGoodsInfo(QWidget *parent)
{
    auto *list = new TfrmBaseList(
        GoodsTable(), QStringLiteral("Goods"), [](QWidget *p) { return new TfrmGoodsEdit(p); },
        parent);
    list->deleter = [](Connection &c, const Session &s, const QString &key) {
        return DeleteGoods(c, s, key);
    };
    list->afterOpen = [](DataSet &rows) {
        FormContext &ctx = FormContext::current();
        ApplyCostPriceView(ctx.dmfm->PADOConnetion1(), *ctx.session, rows,
                           QStringLiteral("CostPrice"));
    };
    return list;
}

// The brand list uses the plain record dialog, with its fields on no named page.
TfrmBaseList *NewBrandInfo(QWidget *parent)
{
    using K = EditField;
    const QList<EditField> fields = {
        {QStringLiteral("BrandCode"), QStringLiteral("Code"), K::Text},
        {QStringLiteral("BrandName"), QStringLiteral("Name"), K::Text},
        {QStringLiteral("ProduceArea"), QStringLiteral("Producing area"), K::Text},
        {QStringLiteral("ProducerName"), QStringLiteral("Manufacturer"), K::Text},
        {QStringLiteral("LegName"), QStringLiteral("Legal person"), K::Text},
        {QStringLiteral("Telephone"), QStringLiteral("Telephone"), K::Text},
        {QStringLiteral("Fax"), QStringLiteral("Fax"), K::Text},
        {QStringLiteral("Email"), QStringLiteral("Email"), K::Text},
        {QStringLiteral("Url"), QStringLiteral("Url"), K::Text},
        {QStringLiteral("StopFlag"), QStringLiteral("Not used"), K::Flag},
        {QStringLiteral("Memo"), QStringLiteral("Memo"), K::Memo},
    };
    return new TfrmBaseList(
        BrandTable(), QStringLiteral("Brand"),
        [fields](QWidget *p) {
            auto *edit
                = new TfrmRecordEdit(BrandTable(), fields, QStringLiteral("品牌资料编辑"), p);
            // Checks the code before the name and returns the first message that applies. When
            // both are filled, it returns a null string.
            edit->check = [](const QVariantMap &v) {
                if (v.value(QStringLiteral("BrandCode")).toString().trimmed().isEmpty())
                    return QStringLiteral("The code of brand can not be empty!");
                if (v.value(QStringLiteral("BrandName")).toString().trimmed().isEmpty())
                    return QStringLiteral("The name of brand can not be empty!");
                return QString();
            };
            return edit;
        },
        parent);
}

} // namespace vorta
