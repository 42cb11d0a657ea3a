#pragma once

// Moodle XML, the platform's full exchange format. Read as a stream: "multichoice" and
// "truefalse" questions, their HTML made plain text, the first picture embedded in a question's
// text; other question types, categories and pictures in answers are reported. A DTD is
// refused, so no entity of the file's own is ever expanded and nothing outside it is loaded.

#include "Data/Banks/ImportReport.h"

#include <QByteArray>
#include <QString>

class TTest;

namespace MoodleXmlFormat {

// Appends the questions of AXml to ATest. False with the reason in *AError when the file is
// no Moodle XML that can be read (malformed, no <quiz>, a DTD); the questions read before the
// fault are kept.
bool Read(const QByteArray &AXml, TTest &ATest, TImportReport &AReport, QString *AError);
// UTF-8 XML of every question of ATest, multichoice with its picture embedded.
QByteArray Write(const TTest &ATest, TImportReport &AReport);

} // namespace MoodleXmlFormat
