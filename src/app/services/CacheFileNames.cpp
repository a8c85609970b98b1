/*
 * Builds the name a cached file gets on disk from an item's id and name. Path separators in the
 * name are replaced, then its base is cut to a byte limit while a short extension stays at the
 * end. A hash of the id and the unaltered name goes between them, so names that become alike
 * through these changes still differ.
 */
#include "CacheFiles.h"

#include <QCryptographicHash>

namespace glimmora {

namespace {

constexpr int kHashChars = 16; // 64 bits of SHA-256
constexpr int kMaxExtensionChars = 8;

// The longest start of text that takes at most maxBytes in UTF-8, never splitting a character.
QString cutToUtf8Bytes(const QString& text, qsizetype maxBytes)
{
    qsizetype bytes = 0;
    qsizetype end = 0;
    while (end < text.size()) {
        const char32_t c
            = text.at(end).isHighSurrogate() && end + 1 < text.size() && text.at(end + 1).isLowSurrogate()
            ? QChar::surrogateToUcs4(text.at(end), text.at(end + 1))
            : text.at(end).unicode();
        // Only characters above U+FFFF take two UTF-16 units; an unpaired surrogate advances by
        // one and counts as three bytes.
        const qsizetype units = c > 0xFFFF ? 2 : 1;
        const qsizetype size = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        if (bytes + size > maxBytes)
            break;
        bytes += size;
        end += units;
    }
    return text.left(end);
}

} // namespace

QString safeCacheFileName(QString name)
{
    for (QChar& c : name) {
        if (c == u'/' || c == u'\\' || c == QChar(0))
            c = u'_';
    }
    if (name.isEmpty() || name == u"." || name == u"..")
        name.prepend(u'_');
    return name;
}

QString cacheFileName(const QString& id, const QString& name)
{
    // Length-prefixed, so no split of the same characters between id and name hashes alike.
    const QByteArray idBytes = id.toUtf8();
    // Id "ab" with name "c" gives "2:abc", while id "a" with name "bc" gives "1:abc".
    const QByteArray key = QByteArray::number(idBytes.size()) + ':' + idBytes + name.toUtf8();
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(kHashChars));

    const QString safe = safeCacheFileName(name);
    const qsizetype dot = safe.lastIndexOf(u'.');
    // A leading or trailing dot starts no extension; eight characters after the dot still count as
    // one, nine do not.
    const bool hasExtension = dot > 0 && dot < safe.size() - 1 && safe.size() - dot <= kMaxExtensionChars + 1;
    const QString extension = hasExtension ? safe.mid(dot) : QString();
    const QString base = hasExtension ? safe.left(dot) : safe;
    // The 1 is the underscore put before the hash.
    const qsizetype room = kMaxCacheNameBytes - kHashChars - 1 - extension.toUtf8().size();
    QString cut = cutToUtf8Bytes(base, room);
    if (cut.startsWith(u'.'))
        cut[0] = u'_'; // not a hidden file

    return cut.isEmpty() ? hash + extension : cut + u'_' + hash + extension;
}

} // namespace glimmora
