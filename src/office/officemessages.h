#pragma once

#include "platform/connection.h"

#include <QDateTime>

namespace vorta {

// A message between operators, as the pop-up shows it.
struct OfficeMessage
{
    QString sender;
    QDateTime sendTime;
    QString subject;
    QString text;
};

// The operator's unread messages, each marked read (with the server time) as it is taken, so
// a message pops up once even when two workstations of one operator poll together.
QList<OfficeMessage> TakeUnreadMessages(Connection &conn, const QString &userNo);

} // namespace vorta
