#pragma once

// The access QR code of an uploaded test: the link a taker's phone opens, drawn as a QR code and
// placed on a printed page.

#include <QImage>
#include <QRectF>
#include <QString>

namespace AccessQrCode {

// The access-link prefix followed directly by the test's identifier.
QString AccessLink(const QString &APrefix, const QString &AID);

// AText (UTF-8) as a QR code: one segment, error correction M raised where the version allows,
// the smallest version, the mask of lowest penalty; 10 pixels a module, a quiet zone of 4
// modules, black on white. A null image when the text does not fit any QR code.
QImage QrImage(const QString &AText);

// Where the code goes on a printed page of AWidth x AHeight device pixels: a square half the
// page wide, centred across it, a tenth of the page from the top.
QRectF PrintRect(double AWidth, double AHeight);

// Writes AImage as a PNG file through a temporary file; false with the reason in Russian.
bool SavePng(const QImage &AImage, const QString &AFileName, QString *AReason = nullptr);

} // namespace AccessQrCode
