#include "office/officemessages.h"

#include "core/dbroutines.h"

namespace vorta {

QList<OfficeMessage> TakeUnreadMessages(Connection &conn, const QString &userNo)
{
    return conn.runCommand([&](Connection &c) {
        QList<std::pair<qlonglong, OfficeMessage>> unread;
        {
            QSqlQuery q = c.exec(
                QStringLiteral(
                    "Select a.OAInfoID, b.UserName, a.SendTime, a.SendSubject, a.SendMsg "
                    "From FZOAInfo a Left Join JBUser b On a.SendOperaterID=b.UserNo "
                    "Where COALESCE(a.Flag,0)=0 And a.ReceiveOperaterID=:u Order By a.OAInfoID"),
                {{QStringLiteral("u"), userNo}});
            while (q.next())
                unread.append(
                    {q.value(0).toLongLong(),
                     OfficeMessage {q.value(1).toString(),
                                    coerceValue(q.value(2), FieldType::DateTime).toDateTime(),
                                    q.value(3).toString(), q.value(4).toString()}});
        }
        QList<OfficeMessage> taken;
        const QDateTime now = GetServerTime(c);
        for (const auto &[id, message] : std::as_const(unread)) {
            if (c.execAffected(QStringLiteral("Update FZOAInfo Set Flag=1, ReceiveTime=:t "
                                              "Where OAInfoID=:id And COALESCE(Flag,0)=0"),
                               {{QStringLiteral("t"), now}, {QStringLiteral("id"), id}})
                == 1)
                taken << message;
        }
        return taken;
    });
}

} // namespace vorta
