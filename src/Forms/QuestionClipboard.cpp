/*
 * Moves one question through the system clipboard as UTF-8 JSON text under the program's own MIME
 * format. PutQuestion writes it, HasQuestion checks for the format, and TakeQuestion reads it back
 * and parses it.
 */
#include "Forms/QuestionClipboard.h"

#include "Data/Model/Testing.h"
#include "Data/State/Consts.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace QuestionClipboard {

bool HasQuestion()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasFormat(Consts::ClipboardFormat);
}

void PutQuestion(const TQuestion &AQuestion)
{
    auto data = std::make_unique<QMimeData>();
    data->setData(Consts::ClipboardFormat, AQuestion.ToString().toUtf8());
    QGuiApplication::clipboard()->setMimeData(data.release()); // the clipboard takes ownership
}

std::unique_ptr<TQuestion> TakeQuestion()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasFormat(Consts::ClipboardFormat))
        return nullptr;
    // The bytes are decoded as UTF-8, the same encoding PutQuestion wrote them in.
    return TQuestion::FromJson(QString::fromUtf8(data->data(Consts::ClipboardFormat)));
}

} // namespace QuestionClipboard
