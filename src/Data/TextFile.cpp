#include "TextFile.h"

#include <QSaveFile>

bool WriteUtf8File(const QString &AFileName, const QByteArray &AUtf8)
{
    QSaveFile file(AFileName);
    return file.open(QIODevice::WriteOnly) && file.write(Utf8Bom) == Utf8Bom.size()
           && file.write(AUtf8) == AUtf8.size() && file.commit();
}
