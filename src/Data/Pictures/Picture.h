#pragma once

// Every question picture is read here, under one limit. A test stores its pictures as PNG, and
// reading a test decodes them within AllocationLimitMiB; a picture is therefore inserted only
// when the PNG written for it will decode within that limit again, whatever its pixel format.
// Otherwise the test it is saved in would no longer open.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace Picture {

// Qt's decoding limit for the whole process, set before main() starts: stored tests have
// always been read with it. A 48-megapixel photo loads; a few bytes that claim a gigantic
// picture cannot take the memory of the machine.
constexpr int AllocationLimitMiB = 256;
// libpng writes no wider or taller picture.
constexpr int MaxSide = 1000000;

// A picture for a question, or the Russian sentence that tells the user why there is none.
struct TPictureRead
{
    QImage Image;
    QString Error;

    bool Ok() const { return !Image.isNull(); }
};

// A picture file for insertion, turned upright by its EXIF orientation. A folder or a pipe is
// refused before it is opened, a picture too big by its header before it is decoded.
TPictureRead ReadFile(const QString &AFileName);
// The same for the bytes of a picture file; AName names it in messages.
TPictureRead FromBytes(const QByteArray &ABytes, const QString &AName);
// An image that is already decoded, such as one from the clipboard; AName may be empty.
TPictureRead FromImage(const QImage &AImage, const QString &AName = QString());

// Whether the PNG written for a picture of ASize in AFormat reads back within the limit. The
// format may be QImage::Format_Invalid when a reader cannot tell it before decoding.
bool FitsWhenWrittenBack(QSize ASize, QImage::Format AFormat);

// A picture stored in a test: any raster format the image plugins decode within the limit,
// with sides no longer than MaxSide. A null image when ABytes is none. AFormat receives the
// format's name ("png", "jpeg"). Thread-safe.
QImage DecodeStored(const QByteArray &ABytes, QByteArray &AFormat);

} // namespace Picture
