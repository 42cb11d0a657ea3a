#include "Data/Banks/HtmlText.h"

#include <QTextDocument>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace {

// A document that finds no resources: an <img> or a style sheet link in a bank's text must not
// reach the file system or the network.
class TOfflineDocument : public QTextDocument
{
protected:
    QVariant loadResource(int, const QUrl &) override { return {}; }
};

} // namespace

QString HtmlText::ToPlain(const QString &AHtml, bool *ACut)
{
    const bool cut = AHtml.size() > MaxHtmlChars;
    if (ACut)
        *ACut = cut;
    TOfflineDocument document;
    document.setHtml(cut ? AHtml.left(MaxHtmlChars) : AHtml);
    QString text = document.toPlainText();
    // Pictures stand in the text as object marks.
    text.remove(QChar(QChar::ObjectReplacementCharacter));
    return text.trimmed();
}

bool HtmlText::HasImage(const QString &AHtml)
{
    return AHtml.contains(u"<img"_s, Qt::CaseInsensitive);
}

QString HtmlText::FromPlain(const QString &AText)
{
    QString html;
    html.reserve(AText.size() + AText.size() / 8);
    for (qsizetype i = 0; i < AText.size(); ++i) {
        const QChar c = AText[i];
        if (c == u'\n') {
            html += u"<br>"_s;
        } else if (c == u'\r') {
            continue;
        } else if (c == u' ') {
            // HTML folds a run of spaces into one, and drops one at either end of a line.
            const bool folded = i == 0 || i + 1 == AText.size() || AText[i - 1] == u' ' ||
                                AText[i - 1] == u'\n' || AText[i + 1] == u'\n';
            html += folded ? u"&nbsp;"_s : u" "_s;
        } else if (c == u'<') {
            html += u"&lt;"_s;
        } else if (c == u'>') {
            html += u"&gt;"_s;
        } else if (c == u'&') {
            html += u"&amp;"_s;
        } else if (c == u'"') {
            html += u"&quot;"_s;
        } else {
            html += c;
        }
    }
    return html;
}
