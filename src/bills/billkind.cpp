/*
 * Keeps the kinds of bill the program knows. DescribedKind builds a kind from its description, and
 * RegisterBillKind stores it in a process-wide map keyed by name. FindBillKind and
 * RegisteredBillKinds hand out pointers into that map. StandardBillTransitions supplies the shared
 * table of commands, each with a right name, a COALESCE condition on CheckFlag, HasRed and
 * RedFlag, an optional SET clause and the refusals that explain a failed condition. A kind needs a
 * description before it can register, and each name registers only once.
 */
#include "bills/billdocument.h"

#include <QHash>

#include <map>
#include <stdexcept>

namespace vorta {

namespace {

std::map<QString, BillKind> &registered()
{
    // A function-local static, so it exists on first use; std::map nodes never move on insertion,
    // which keeps FindBillKind's pointers valid as more kinds register.
    static std::map<QString, BillKind> kinds;
    return kinds;
}

[[noreturn]] void refuse(const QString &text)
{
    throw std::invalid_argument(text.toStdString());
}

} // namespace

const QList<BillTransition> &StandardBillTransitions()
{
    // Built once by an immediately called lambda. COALESCE makes a NULL flag count as 0.
    // "standing" means audited, not reversed and not a red copy. Each refusal pairs a condition
    // with the text shown when it holds: anti-auditing a bill with HasRed=1 meets the second
    // refusal.
    static const QList<BillTransition> rows = [] {
        const QString unaudited = QStringLiteral("COALESCE(CheckFlag,0)=0");
        const QString audited = QStringLiteral("COALESCE(CheckFlag,0)=1");
        const QString standing = QStringLiteral(
            "COALESCE(CheckFlag,0)=1 AND COALESCE(HasRed,0)=0 AND COALESCE(RedFlag,0)=0");
        const QString auditedText = QString::fromLatin1(BillAuditedMessage);
        return QList<BillTransition> {
            {BillCommand::Edit, QStringLiteral("bEdit"), unaudited, {}, {{audited, auditedText}}},
            // A save of a bill audited meanwhile finds it changed, as any other change.
            {BillCommand::Save, QStringLiteral("bEdit"), unaudited, {}, {}},
            {BillCommand::Delete,
             QStringLiteral("bDelete"),
             unaudited,
             {},
             {{audited, QStringLiteral("Deleting bill has failed!The reason:") + auditedText}}},
            {BillCommand::Audit,
             QStringLiteral("bCheck"),
             unaudited,
             QStringLiteral("CheckFlag=1, CheckMan=:m, CheckDate=:d"),
             {{audited, QStringLiteral("The bill  has  audited,it can not be audited again!")}}},
            {BillCommand::UnAudit,
             QStringLiteral("bUnCheck"),
             standing,
             QStringLiteral("CheckFlag=0, CheckMan=NULL, CheckDate=NULL"),
             {{QStringLiteral("COALESCE(CheckFlag,0)<>1"),
               QStringLiteral("The bill  has not  audited,, unable to anti-audit!")},
              {QStringLiteral("COALESCE(HasRed,0)+COALESCE(RedFlag,0)>0"),
               QStringLiteral("A reversed bill or its red copy can not be anti-audited!")}}},
            {BillCommand::Red,
             QStringLiteral("bRed"),
             standing,
             QStringLiteral("HasRed=1"),
             {{QStringLiteral("COALESCE(HasRed,0)=1"),
               QStringLiteral("The bill has invalied,it can not be invalied again!")},
              {QStringLiteral("COALESCE(RedFlag,0)=1"),
               QStringLiteral("A red copy can not be invalided!")},
              {QStringLiteral("COALESCE(CheckFlag,0)<>1"),
               QStringLiteral("Only an audited bill can be invalided!")}}},
        };
    }();
    return rows;
}

void BillKind::setReadOnly()
{
    // Drops the commands that change a bill's content, so transition() answers nullptr for them;
    // audit, anti-audit and reversal stay.
    transitions.removeIf([](const BillTransition &t) {
        return t.command == BillCommand::Edit || t.command == BillCommand::Save
            || t.command == BillCommand::Delete;
    });
    copyable = false;
}

const BillTransition *BillKind::transition(BillCommand command) const
{
    // The first transition of the command wins; the pointer stays valid only while transitions is
    // not changed.
    for (const BillTransition &t : transitions)
        if (t.command == command)
            return &t;
    return nullptr;
}

BillKind DescribedKind(const QString &name)
{
    const BillKindInfo *info = FindBillKindInfo(name);
    // An unknown name throws std::invalid_argument.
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
    // A description without line sets leaves lineTable, lineDataNo and lineKey as BillKind's
    // defaults.
    if (!info->lines.isEmpty()) {
        k.lineTable = info->lines.first().table;
        k.lineDataNo = info->lines.first().dataNo;
        k.lineKey = info->lines.first().lineKey;
    }
    // Each further set takes k.redLines as it stands here, before any caller changes the returned
    // kind.
    for (int i = 1; i < info->lines.size(); ++i)
        k.moreLines << BillLineSet {
            info->lines[i].table, info->lines[i].dataNo, info->lines[i].lineKey, k.redLines, {}};
    return k;
}

void RegisterBillKind(const BillKind &kind)
{
    if (!FindBillKindInfo(kind.name))
        refuse(QStringLiteral("The kind of bill %1 has no description").arg(kind.name));
    // emplace never overwrites: a second registration of a name keeps the first kind and throws.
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
    // Walks the descriptions, so the order follows BillKindInfos, not the map's sort; described
    // kinds never registered are skipped.
    for (const BillKindInfo &info : BillKindInfos())
        if (const BillKind *k = FindBillKind(info.name))
            out << k;
    return out;
}

} // namespace vorta
