#pragma once

#include "forms/baselist.h"
#include "forms/recordedit.h"
#include "masterdata/goods.h"

class QLabel;
class QTableWidget;

namespace vorta {

// "Goods Info edit": the row's fields on their pages, the extra bar codes, the assembly
// parts (shown while "Can be Assembling/Teardown" is ticked) and the photo.
class TfrmGoodsEdit : public TfrmRecordEdit
{
    Q_OBJECT
public:
    explicit TfrmGoodsEdit(QWidget *parent = nullptr);
    QTableWidget *barCodes() const { return m_barCodes; }
    QTableWidget *parts() const { return m_parts; }
    // Adds chosen goods as parts; a part already there is refused with a hint.
    void addParts(const QStringList &goodsNos);
    void setPhoto(const QByteArray &bytes);
    QByteArray photo() const { return m_photo; }
    // Fills the row from the reference file when the text is a known bar code.
    void lookUpReference(const QString &barCode);

    std::function<QStringList(void)> pickParts; // the goods picker; tests replace it

private:
    QList<GoodsPart> partRows() const;
    QList<ExtraBarCode> barCodeRows() const;
    void showParts(bool on);
    bool combineChecked() const;

    QTableWidget *m_barCodes, *m_parts;
    QLabel *m_picture;
    QByteArray m_photo;
    QWidget *m_partsPage;
};

TfrmBaseList *NewGoodsInfo(QWidget *parent = nullptr);
TfrmBaseList *NewBrandInfo(QWidget *parent = nullptr);
QList<EditField> GoodsFields();

} // namespace vorta
