#pragma once

// Reads back the PDFs our printing writes, with poppler-utils' command-line tools.

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>

namespace PdfTools {

// Output of a poppler tool run on AArguments; empty when it cannot be run or fails.
inline QString Run(const QString &ATool, const QStringList &AArguments)
{
    QProcess process;
    process.start(ATool, AArguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

inline bool Available()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("pdfimages")).isEmpty();
}

// The text of each page, in order; empty when the file is no readable PDF.
inline QStringList PageTexts(const QString &AFile)
{
    QString text = Run(QStringLiteral("pdftotext"),
                       {QStringLiteral("-enc"), QStringLiteral("UTF-8"), AFile, QStringLiteral("-")});
    if (text.isEmpty())
        return {};
    // Every page ends with a form feed.
    if (text.endsWith(u'\f'))
        text.chop(1);
    return text.split(u'\f');
}

inline int PageCount(const QString &AFile)
{
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)$"), QRegularExpression::MultilineOption)
            .match(Run(QStringLiteral("pdfinfo"), {AFile}));
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

// "A4" and the like: the paper of the first page, as pdfinfo names it.
inline QString PaperName(const QString &AFile)
{
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^Page size:.*\\((\\w+)\\)$"), QRegularExpression::MultilineOption)
            .match(Run(QStringLiteral("pdfinfo"), {AFile}));
    return match.captured(1);
}

// The distance of the first word from the page's left edge, in millimetres; -1 when none.
inline double FirstWordLeftMm(const QString &AFile)
{
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("<word xMin=\"([0-9.]+)\""))
            .match(Run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), AFile, QStringLiteral("-")}));
    return match.hasMatch() ? match.captured(1).toDouble() * 25.4 / 72.0 : -1.0;
}

// Sizes ("1000x800") of the pictures in the PDF, in page order.
inline QStringList ImageSizes(const QString &AFile)
{
    QStringList sizes;
    const QStringList lines =
        Run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), AFile}).split(u'\n', Qt::SkipEmptyParts);
    // Two heading lines, then: page num type width height ...
    for (int i = 2; i < lines.size(); ++i) {
        const QStringList fields = lines.at(i).split(u' ', Qt::SkipEmptyParts);
        if (fields.size() > 4 && fields.at(2) == QLatin1String("image"))
            sizes << fields.at(3) + u'x' + fields.at(4);
    }
    return sizes;
}

} // namespace PdfTools
