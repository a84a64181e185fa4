/*
 * Reads an operator's unread messages from FZOAInfo, with the sender's name joined from JBUser,
 * and marks one message read by setting Flag and ReceiveTime.
 */
#include "office/officemessages.h"

#include "core/dbroutines.h"

namespace vorta {

QList<OfficeMessage> UnreadMessages(Connection &conn, const QString &userNo)
{
    QList<OfficeMessage> unread;
    // A null Flag counts as unread, like 0. The left join keeps a message whose sender has no
    // JBUser row, and its sender then reads as an empty string.
    Query q = conn.exec(
        QStringLiteral("Select a.OAInfoID, b.UserName, a.SendTime, a.SendSubject, a.SendMsg "
                       "From FZOAInfo a Left Join JBUser b On a.SendOperaterID=b.UserNo "
                       "Where COALESCE(a.Flag,0)=0 And a.ReceiveOperaterID=:u Order By a.OAInfoID"),
        {{QStringLiteral("u"), userNo}});
    while (q.next())
        unread << OfficeMessage {q.value(0).toLongLong(), q.value(1).toString(),
                                 coerceValue(q.value(2), FieldType::DateTime).toDateTime(),
                                 q.value(3).toString(), q.value(4).toString()};
    return unread;
}

bool MarkMessageRead(Connection &conn, qlonglong id)
{
    // The update matches only a still-unread row, so when two workstations mark the same message,
    // only one of them sees exactly one affected row and gets true.
    return conn.runCommand([&](Connection &c) {
        return c.execAffected(QStringLiteral("Update FZOAInfo Set Flag=1, ReceiveTime=:t "
                                             "Where OAInfoID=:id And COALESCE(Flag,0)=0"),
                              {{QStringLiteral("t"), GetServerTime(c)}, {QStringLiteral("id"), id}})
            == 1;
    });
}

} // namespace vorta
