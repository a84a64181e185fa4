#pragma once

#include <QString>

namespace vorta {

// Operator passwords are kept as salted hashes (Argon2id through libsodium). A stored value
// that is not a hash is a clear password from an older book: it still verifies, and the
// caller replaces it with its hash after the first successful login.
QString HashPassword(const QString &password);
bool IsPasswordHash(const QString &stored);
// "No password" is NULL or empty text. Passwords are trimmed, as the login trims them.
bool HasPassword(const QString &stored);
bool VerifyPassword(const QString &stored, const QString &typed);

} // namespace vorta
