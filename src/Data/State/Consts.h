#pragma once

// Texts shown by several windows.

#include <QString>

namespace Consts {

inline const QString AppName = QStringLiteral("Examora");
inline const QString CaptionConfirm = QStringLiteral("Подтверждение");
inline const QString CaptionError = QStringLiteral("Ошибка");
inline const QString ButtonYes = QStringLiteral("Да");
inline const QString ButtonNo = QStringLiteral("Нет");
inline const QString ButtonCancel = QStringLiteral("Отмена");
inline const QString ButtonOk = QStringLiteral("OK");

inline const QString NewFileNamePattern = QStringLiteral("Тест %1.qzt");
inline const QString TestFileFilter = QStringLiteral("Файлы тестов (*.qzt)");
inline const QString TestFileSuffix = QStringLiteral("qzt");
inline const QString ImageFileFilter =
    QStringLiteral("Файлы изображений (*.png *.jpg *.jpeg *.gif *.bmp *.tiff *.tif)");

// Answer letters by position; ё and й are left out.
inline const QString AnswerLetters = QStringLiteral("абвгдежзиклмнопрстуфхцчшщъыьэюя");
inline constexpr int MaxAnswers = 31;

// Letter of the answer at 0-based AIndex followed by ')'; ")" alone past the last letter.
inline QString AnswerLabel(int AIndex)
{
    return (AIndex >= 0 && AIndex < AnswerLetters.size() ? QString(AnswerLetters.at(AIndex)) : QString())
           + QLatin1Char(')');
}

inline const QString ClipboardFormat = QStringLiteral("EXAMORA_QST");

} // namespace Consts
