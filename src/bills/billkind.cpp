#include "bills/billdocument.h"

#include <QHash>

#include <map>
#include <stdexcept>

namespace vorta {

namespace {

std::map<QString, BillKind> &registered()
{
    static std::map<QString, BillKind> kinds;
    return kinds;
}

[[noreturn]] void refuse(const QString &text)
{
    throw std::invalid_argument(text.toStdString());
}

} // namespace

BillKind DescribedKind(const QString &name)
{
    const BillKindInfo *info = FindBillKindInfo(name);
    if (!info)
        refuse(QStringLiteral("%1 is no kind of bill").arg(name));
    BillKind k;
    k.name = info->name;
    k.moduleNo = info->moduleNo;
    k.caption = info->caption;
    k.numbering = info->numbering;
    k.headerDataNo = info->headerDataNo;
    k.headerTable = info->headerTable;
    k.key = info->key;
    if (!info->lines.isEmpty()) {
        k.lineTable = info->lines.first().table;
        k.lineDataNo = info->lines.first().dataNo;
        k.lineKey = info->lines.first().lineKey;
    }
    return k;
}

void RegisterBillKind(const BillKind &kind)
{
    if (!FindBillKindInfo(kind.name))
        refuse(QStringLiteral("The kind of bill %1 has no description").arg(kind.name));
    if (!registered().emplace(kind.name, kind).second)
        refuse(QStringLiteral("The kind of bill %1 is registered already").arg(kind.name));
}

const BillKind *FindBillKind(const QString &name)
{
    const auto it = registered().find(name);
    return it == registered().end() ? nullptr : &it->second;
}

QList<const BillKind *> RegisteredBillKinds()
{
    QList<const BillKind *> out;
    for (const BillKindInfo &info : BillKindInfos())
        if (const BillKind *k = FindBillKind(info.name))
            out << k;
    return out;
}

} // namespace vorta
