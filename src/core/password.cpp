/*
 * Hashes and checks operator passwords with libsodium's crypto_pwhash string format, trimming each
 * password before it is hashed or compared. A stored value is read in one of three ways: blank, an
 * Argon2 hash string, or clear text compared after trimming.
 */
#include "core/password.h"

#include <sodium.h>
#include <stdexcept>

namespace vorta {

static void initSodium()
{
    // The static runs sodium_init once per process, on first use; later calls only test the saved
    // result.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw std::runtime_error("libsodium cannot start");
}

QString HashPassword(const QString &password)
{
    initSodium();
    const QByteArray utf8 = password.trimmed().toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, utf8.constData(), quint64(utf8.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        throw std::runtime_error("out of memory while hashing a password");
    return QString::fromLatin1(out);
}

bool IsPasswordHash(const QString &stored)
{
    return stored.startsWith(QLatin1String("$argon2"));
}

bool HasPassword(const QString &stored)
{
    return !stored.trimmed().isEmpty();
}

bool VerifyPassword(const QString &stored, const QString &typed)
{
    // With nothing stored, only typed text that trims to empty passes.
    if (!HasPassword(stored))
        return typed.trimmed().isEmpty();
    if (IsPasswordHash(stored)) {
        initSodium();
        const QByteArray hash = stored.toLatin1();
        const QByteArray utf8 = typed.trimmed().toUtf8();
        return crypto_pwhash_str_verify(hash.constData(), utf8.constData(), quint64(utf8.size()))
            == 0;
    }
    return stored.trimmed() == typed.trimmed();
}

} // namespace vorta
