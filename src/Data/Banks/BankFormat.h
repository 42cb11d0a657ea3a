#pragma once

// Which of the formats a file is in: Examora's own test, GIFT, Aiken or Moodle XML. The
// content decides where it can (a .txt file may hold GIFT or Aiken); the name's extension and
// the formats' names, as the command line gives them, help where it cannot.

#include <QByteArrayView>
#include <QString>
#include <QStringList>

enum class TBankFormat { Unknown, Qzt, Gift, Aiken, MoodleXml };

namespace BankFormat {

// From the start of a file's bytes (a few kilobytes are enough); Unknown when nothing fits.
TBankFormat Detect(QByteArrayView ABytes);
// A text file's words: UTF-8 (with or without its mark) or UTF-16 by its mark; text that is
// no UTF-8 is taken as Windows-1251, which Russian teachers' older files are in.
QString DecodeText(QByteArrayView ABytes);
// From the extension alone: .qzt, .gift, .xml; Unknown for .txt, which two formats share.
TBankFormat FromSuffix(const QString &AFileName);
// From its name on the command line: qzt, gift, aiken, moodle-xml.
TBankFormat FromName(const QString &AName);
QStringList Names();
// How messages name the format: "GIFT", "Moodle XML".
QString Title(TBankFormat AFormat);

} // namespace BankFormat
