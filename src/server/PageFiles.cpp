/*
 * Serves the takers' page from four resource files that Load reads once. Find maps a request path
 * to one of them, and "/", "/index.html" and any "/t/" path all get the page itself.
 */
#include "server/PageFiles.h"

#include <QFile>

namespace {
bool ReadFile(const QString &AName, const QByteArray &AContentType, TPageFile &AFile)
{
    QFile file(AName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    AFile.ContentType = AContentType;
    AFile.Body = std::make_shared<const QByteArray>(file.readAll());
    return true;
}
} // namespace

bool TPageFiles::Load()
{
    // The && chain stops at the first file that cannot be opened, leaving the files after it
    // unread.
    return ReadFile(QStringLiteral(":/page/index.html"), "text/html; charset=utf-8", FIndex) &&
           ReadFile(QStringLiteral(":/page/app.js"), "text/javascript; charset=utf-8", FApp) &&
           ReadFile(QStringLiteral(":/page/scoring.js"), "text/javascript; charset=utf-8", FScoring) &&
           ReadFile(QStringLiteral(":/page/style.css"), "text/css; charset=utf-8", FStyle);
}

const TPageFile *TPageFiles::Find(const std::string &APath) const
{
    if (APath == "/" || APath == "/index.html" || APath.starts_with("/t/"))
        return &FIndex;
    if (APath == "/app.js")
        return &FApp;
    if (APath == "/scoring.js")
        return &FScoring;
    if (APath == "/style.css")
        return &FStyle;
    return nullptr;
}
