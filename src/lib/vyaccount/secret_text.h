#pragma once

#include <QString>

// Texts that are credentials (pass token, service token, ssecurity): each
// holder keeps them in a buffer of its own and overwrites that buffer when it
// forgets them, so that nothing of them stays behind in the freed memory.
namespace SecretText {

// A copy in a buffer of its own, shared with nobody, so that a later wipe()
// reaches the characters themselves.
QString ownCopy(const QString& text);

// Overwrites the characters where this string is the only holder of its
// buffer and leaves it empty (the zeroed buffer stays with it until it is
// assigned again). A buffer shared with another string is only let go: the
// characters belong to that other holder as well.
void wipe(QString& text);

// The bytes of the buffer text holds, all of its capacity: what wipe()
// overwrote reads as zeros. For tests.
QByteArray bufferBytes(const QString& text);

}  // namespace SecretText
