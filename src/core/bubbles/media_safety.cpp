/*
 * Turns untrusted addresses, picture bytes and file names into a plain verdict or a bounded
 * result, with no state kept between calls. The address checks compare parsed parts of a QUrl and
 * answer false for whatever they don't recognise. Decoding looks at the declared size before the
 * pixels, and naming filters, trims and then shortens, in that order.
 */
#include "core/bubbles/media_safety.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>

#include "core/utils/text/text_cut.h"

namespace bubbles {

bool launcherAccepts(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

namespace {

// Fills in the scheme's default port, so a base without a port matches an address that spells out
// 443 for https or 80 for http.
int portOf(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.port(scheme == QLatin1String("https") ? 443 : 80);
}

} // namespace

bool loadsWithoutAsking(const QString &attachmentUrl, const QStringList &trustedBases)
{
    const QUrl url(attachmentUrl);
    if (!url.isValid())
        return false;
    // A path such as /media/a.png passes, while media/a.png does not. Text starting with two
    // slashes names another host: it is either rejected here or falls through to the scheme check,
    // where its empty scheme fails.
    if (url.isRelative() && url.host().isEmpty())
        return attachmentUrl.startsWith(QLatin1Char('/')) && !attachmentUrl.startsWith(QLatin1String("//"));
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    for (const QString &base : trustedBases) {
        const QUrl b(base);
        if (b.scheme().toLower() == scheme && b.host().compare(url.host(), Qt::CaseInsensitive) == 0 &&
            portOf(b) == portOf(url))
            return true;
    }
    return false;
}

DecodedImage decodeBounded(const QByteArray &bytes, qint64 maxPixels)
{
    DecodedImage out;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    out.size = reader.size();
    // An unreadable header leaves refused false and the image null, which is how callers tell it
    // from an oversized picture.
    if (!out.size.isValid())
        return out;
    // Widened before multiplying, since 65536 x 65536 does not fit an int. The count also sets the
    // reader's limit in MiB: 4000 x 3000 pixels take 48,000,000 bytes, which gives 45 + 1 = 46.
    const qint64 pixels = qint64(out.size.width()) * out.size.height();
    if (pixels > maxPixels || out.size.width() > kMaxDecodeSide || out.size.height() > kMaxDecodeSide) {
        out.refused = true;
        return out;
    }
    // The reader's own bound as well, for formats whose header understates what they decode.
    reader.setAllocationLimit(int(std::max<qint64>(1, pixels * 4 / (1024 * 1024) + 1)));
    out.image = reader.read();
    return out;
}

QString safeSaveName(const QString &proposed, const QString &fallback)
{
    QString name = proposed;
    // Only the last segment of a path (either separator).
    const qsizetype cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0)
        name = name.mid(cut + 1);
    QString clean;
    clean.reserve(name.size());
    static const QString rejected = QStringLiteral("<>:\"|?*");
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || rejected.contains(c) || c.category() == QChar::Other_Format)
            continue;
        clean.append(c);
    }
    while (clean.startsWith(QLatin1Char('.')) || clean.startsWith(QLatin1Char(' ')))
        clean.remove(0, 1);
    while (clean.endsWith(QLatin1Char('.')) || clean.endsWith(QLatin1Char(' ')))
        clean.chop(1);
    if (clean.toUtf8().size() > kMaxSaveNameBytes) {
        const qsizetype dot = clean.lastIndexOf(QLatin1Char('.'));
        // An extension counts only up to 16 units with its dot, and not when the dot comes first.
        // That is at most 48 bytes, so the budget for the stem stays positive: .jpeg leaves 195 of
        // 200.
        QString ext = dot > 0 && clean.size() - dot <= 16 ? clean.mid(dot) : QString();
        QString stem = ext.isEmpty() ? clean : clean.left(dot);
        const qsizetype budget = kMaxSaveNameBytes - ext.toUtf8().size();
        // Units first, then bytes: cut by whole characters until the UTF-8 form fits.
        stem = text::cutToUnits(stem, budget);
        while (!stem.isEmpty() && stem.toUtf8().size() > budget)
            stem = text::cutToUnits(stem, stem.size() - 1);
        clean = stem + ext;
    }
    if (clean.isEmpty())
        return fallback;
    return clean;
}

QString urlForLog(const QString &url)
{
    QUrl u(url);
    // An invalid QUrl prints as an empty string, so the raw text is cut by hand to keep something
    // in the log.
    if (!u.isValid())
        return QString(url).section(QLatin1Char('?'), 0, 0).section(QLatin1Char('#'), 0, 0).left(200);
    return u.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString().left(500);
}

} // namespace bubbles
