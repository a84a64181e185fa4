#pragma once

#include "platform/connection.h"

#include <QDateTime>

namespace vorta {

// A message between operators, as the pop-up shows it.
struct OfficeMessage
{
    qlonglong id = 0;
    QString sender;
    QDateTime sendTime;
    QString subject;
    QString text;
};

// The operator's unread messages, oldest first. Nothing is marked: a message counts as read
// only once it was shown.
QList<OfficeMessage> UnreadMessages(Connection &conn, const QString &userNo);
// Marks a shown message read with the server time. False when it was read already (another
// workstation of the operator showed it first).
bool MarkMessageRead(Connection &conn, qlonglong id);

} // namespace vorta
