#include "platform/scramble.h"

#include "platform/inifile.h"
#include "platform/pgpass.h"

namespace vorta {

// 66 distinct characters, and the same characters in another order.
static const QString plainTable
    = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!@#$");

static QString substitute(const QString &text, const QString &from, const QString &to)
{
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const qsizetype at = from.indexOf(out.at(i));
        if (at >= 0)
            out[i] = to.at(at);
    }
    return out;
}

static const QString &secondTable()
{
    // Built from the first so the two always hold the same characters: a fixed shuffle.
    static const QString table = [] {
        QString t = plainTable;
        for (qsizetype i = 0; i < t.size(); ++i) {
            const qsizetype j = (i * 37 + 11) % t.size();
            const QChar c = t.at(i);
            t[i] = t.at(j);
            t[j] = c;
        }
        return t;
    }();
    return table;
}

QString ScrambleText(const QString &text)
{
    return substitute(text, plainTable, secondTable());
}

QString UnscrambleText(const QString &text)
{
    return substitute(text, secondTable(), plainTable);
}

bool TakeLegacyServerPassword(ServerProfile &profile, const std::function<bool()> &remember)
{
    const QString config = profile.home + QStringLiteral("/ConfigServer.ini");
    IniFile ini(config);
    if (!ini.load())
        return false;
    const QString scrambled = ini.value(QStringLiteral("SysSet"), QStringLiteral("admpsw"));
    if (scrambled.isEmpty())
        return false;
    profile.password = UnscrambleText(scrambled);
    // A scrambled password is as good as a clear one: it leaves the file in any case, and
    // goes where libpq keeps passwords only when the operator says so.
    ini.remove(QStringLiteral("SysSet"), QStringLiteral("admpsw"));
    ini.save();
    if (!profile.isEmbedded() && remember && remember())
        RememberPgPassword(profile.host(), profile.port(), profile.login, profile.password);
    return true;
}

} // namespace vorta
