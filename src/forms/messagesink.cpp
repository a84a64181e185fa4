#include "forms/messagesink.h"

#include "forms/messages.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

namespace vorta {

MessageSink MessageSink::boxes(QWidget *parent)
{
    QPointer<QWidget> owner(parent);
    MessageSink sink;
    sink.show = [owner](const QString &caption, const QString &text) {
        QMessageBox box(caption == QLatin1String("Error!") || caption.isEmpty()
                            ? QMessageBox::Critical
                            : QMessageBox::Information,
                        caption, text, QMessageBox::Ok, owner.data());
        box.exec();
    };
    sink.ask = [owner](const QString &text) {
        return AskQuestion(text, owner.data(), true);
    };
    return sink;
}

} // namespace vorta
