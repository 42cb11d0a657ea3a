#include "Data/Banks/HtmlText.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <QRegularExpression>

#include <cstring>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// No network, no messages on stderr, no encoding switch by a <meta> of the text, and broken
// markup read as browsers would. Without HTML_PARSE_HUGE libxml2 keeps its own depth limit.
constexpr int ParseOptions = HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                             HTML_PARSE_RECOVER | HTML_PARSE_IGNORE_ENC | HTML_PARSE_NODEFDTD;

enum class TKind { Inline, Block, Break, ListItem, List, OrderedList, Cell, Pre, Hidden };

bool Is(const char *AName, const char *AWhat)
{
    return std::strcmp(AName, AWhat) == 0;
}

// By the element's name, lower case as libxml2 gives it.
TKind KindOf(const char *AName)
{
    static const char *const blocks[] = {
        "p",      "div",     "h1",   "h2",     "h3",      "h4",      "h5",       "h6",     "table",
        "tr",     "caption", "thead", "tbody", "tfoot",   "blockquote", "hr",    "dl",     "dt",
        "dd",     "section", "article", "header", "footer", "address", "figure", "figcaption", "form",
        "fieldset", "nav",   "aside", "main",  "center",  "details", "summary", "body",   "html"};
    static const char *const hidden[] = {"script", "style", "head", "title", "template", "noscript",
                                         "object", "embed", "iframe", "select", "textarea"};
    const char *name = AName;
    if (Is(name, "br"))
        return TKind::Break;
    if (Is(name, "li"))
        return TKind::ListItem;
    if (Is(name, "ul") || Is(name, "menu") || Is(name, "dir"))
        return TKind::List;
    if (Is(name, "ol"))
        return TKind::OrderedList;
    if (Is(name, "td") || Is(name, "th"))
        return TKind::Cell;
    if (Is(name, "pre") || Is(name, "listing") || Is(name, "xmp") || Is(name, "plaintext"))
        return TKind::Pre;
    for (const char *block : blocks)
        if (Is(name, block))
            return TKind::Block;
    for (const char *skipped : hidden)
        if (Is(name, skipped))
            return TKind::Hidden;
    return TKind::Inline;
}

bool Collapsible(QChar AChar)
{
    return AChar == u' ' || AChar == u'\n' || AChar == u'\t' || AChar == u'\r' || AChar == u'\f';
}

// The text as it is built: runs of spaces folded into one, none at a line's ends, line breaks
// asked for by blocks given once however many blocks meet.
class TPlainWriter
{
public:
    void Text(const QString &AText)
    {
        for (const QChar c : AText) {
            if (Collapsible(c)) {
                FSpace = true;
                continue;
            }
            Flush();
            FOut += c;
        }
    }
    // Inside <pre>: every space and line break as written.
    void Verbatim(const QString &AText)
    {
        for (const QChar c : AText) {
            if (c == u'\r')
                continue;
            Flush();
            FOut += c;
        }
    }
    void Block() { FBreak = true; }
    void Space() { FSpace = true; }
    void Break()
    {
        FSpace = false;
        Flush();
        TrimLineEnd();
        FOut += u'\n';
    }
    // A list item's line: its indent and its mark ("1. ", "• ").
    void StartLine(const QString &AMark)
    {
        FBreak = true;
        FSpace = false;
        Flush();
        FOut += AMark;
    }
    QString Result()
    {
        QString text = FOut;
        text.replace(QChar(QChar::Nbsp), u' ');
        return text.trimmed();
    }

private:
    void TrimLineEnd()
    {
        while (FOut.endsWith(u' '))
            FOut.chop(1);
    }
    void Flush()
    {
        if (FBreak) {
            FBreak = false;
            FSpace = false;
            TrimLineEnd();
            if (!FOut.isEmpty() && !FOut.endsWith(u'\n'))
                FOut += u'\n';
        }
        if (FSpace) {
            FSpace = false;
            if (!FOut.isEmpty() && !FOut.endsWith(u'\n') && !FOut.endsWith(u' '))
                FOut += u' ';
        }
    }

    QString FOut;
    bool FBreak = false;
    bool FSpace = false;
};

struct TDocFree
{
    void operator()(xmlDoc *ADoc) const { xmlFreeDoc(ADoc); }
};

// The list an <li> belongs to: its numbering and its depth, for the mark and the indent.
struct TList
{
    const xmlNode *Node;
    bool Ordered;
    int Number = 0;
};

// The tree is walked by its own links, not by recursion: 10,000 nested tags cost no stack.
QString WalkTree(const xmlNode *ARoot)
{
    TPlainWriter out;
    std::vector<TList> lists;
    int pre = 0;
    const auto enter = [&](const xmlNode *ANode) -> bool {
        if (ANode->type == XML_TEXT_NODE || ANode->type == XML_CDATA_SECTION_NODE) {
            const QString text = QString::fromUtf8(reinterpret_cast<const char *>(ANode->content));
            pre > 0 ? out.Verbatim(text) : out.Text(text);
            return false;
        }
        if (ANode->type != XML_ELEMENT_NODE)
            return false;
        const TKind kind = KindOf(reinterpret_cast<const char *>(ANode->name));
        switch (kind) {
        case TKind::Hidden:
            return false;
        case TKind::Break:
            out.Break();
            return false;
        case TKind::Block:
            out.Block();
            break;
        case TKind::Pre:
            out.Block();
            ++pre;
            break;
        case TKind::List:
        case TKind::OrderedList:
            out.Block();
            lists.push_back({ANode, kind == TKind::OrderedList});
            break;
        case TKind::ListItem: {
            const qsizetype depth = qsizetype(lists.size());
            QString mark(std::max<qsizetype>(depth - 1, 0) * 2, u' ');
            if (lists.empty() || !lists.back().Ordered)
                mark += u"• "_s;
            else
                mark += QString::number(++lists.back().Number) + u". "_s;
            out.StartLine(mark);
            break;
        }
        case TKind::Cell:
            out.Space();
            break;
        case TKind::Inline:
            break;
        }
        return ANode->children != nullptr;
    };
    const auto leave = [&](const xmlNode *ANode) {
        if (ANode->type != XML_ELEMENT_NODE)
            return;
        switch (KindOf(reinterpret_cast<const char *>(ANode->name))) {
        case TKind::Pre:
            --pre;
            out.Block();
            break;
        case TKind::List:
        case TKind::OrderedList:
            if (!lists.empty() && lists.back().Node == ANode)
                lists.pop_back();
            out.Block();
            break;
        case TKind::Block:
        case TKind::ListItem:
            out.Block();
            break;
        case TKind::Cell:
            out.Space();
            break;
        default:
            break;
        }
    };

    const xmlNode *node = ARoot;
    while (node) {
        if (enter(node)) {
            node = node->children;
            continue;
        }
        leave(node);
        // Up to the first ancestor with a next sibling, leaving each element passed.
        while (node && !node->next) {
            node = node->parent;
            if (node && node->type != XML_DOCUMENT_NODE && node->type != XML_HTML_DOCUMENT_NODE)
                leave(node);
            else
                node = nullptr;
        }
        if (node)
            node = node->next;
    }
    return out.Result();
}

struct TParsed
{
    std::unique_ptr<xmlDoc, TDocFree> Doc;
    bool Stopped = false; // libxml2 gave up halfway: tags nested too deep
};

TParsed Parse(const QByteArray &AUtf8)
{
    const std::unique_ptr<htmlParserCtxt, decltype(&htmlFreeParserCtxt)> context(htmlNewParserCtxt(),
                                                                                 &htmlFreeParserCtxt);
    if (!context)
        return {};
    TParsed parsed;
    parsed.Doc.reset(htmlCtxtReadMemory(context.get(), AUtf8.constData(), int(AUtf8.size()), nullptr,
                                        "UTF-8", ParseOptions));
    const xmlError *error = xmlCtxtGetLastError(context.get());
    parsed.Stopped = error && (error->code == XML_ERR_INTERNAL_ERROR || error->code == XML_ERR_NO_MEMORY);
    return parsed;
}

// Markup nested deeper than libxml2 reads, its tags taken out: the line breaks of the blocks
// stay as <br>, the rest is text and entities, which the parser reads flat.
QString Flattened(const QString &AHtml)
{
    // No "<" inside a tag: a run of "<a<a<a" without ">" costs one pass, not one per "<".
    static const QRegularExpression tag(u"<\\s*/?\\s*([A-Za-z][A-Za-z0-9]*)[^<>]*>"_s);
    QString flat;
    flat.reserve(AHtml.size());
    qsizetype from = 0;
    for (auto match = tag.globalMatch(AHtml); match.hasNext();) {
        const QRegularExpressionMatch found = match.next();
        flat += QStringView(AHtml).mid(from, found.capturedStart() - from);
        const QByteArray name = found.captured(1).toLower().toLatin1();
        const TKind kind = KindOf(name.constData());
        // One break for a run of block tags, not ten thousand.
        const bool block = kind != TKind::Inline && kind != TKind::Cell && kind != TKind::Hidden;
        if (block && !flat.endsWith(u"<br>"_s))
            flat += u"<br>"_s;
        else if (kind == TKind::Cell)
            flat += u' ';
        from = found.capturedEnd();
    }
    flat += QStringView(AHtml).mid(from);
    return flat;
}

} // namespace

QString HtmlText::ToPlain(const QString &AHtml, bool *ACut)
{
    static const bool initialized = [] {
        xmlInitParser();
        return true;
    }();
    Q_UNUSED(initialized);

    const bool cut = AHtml.size() > MaxHtmlChars;
    if (ACut)
        *ACut = cut;
    QString html = cut ? AHtml.left(MaxHtmlChars) : AHtml;
    // The parser reads a C string; a NUL would end the text early.
    html.remove(QChar(u'\0'));
    if (html.trimmed().isEmpty())
        return {};
    TParsed parsed = Parse(html.toUtf8());
    if (parsed.Stopped)
        parsed = Parse(Flattened(html).toUtf8());
    if (!parsed.Doc)
        return {};
    // The whole document, with the root's siblings (stray text before <html>) too.
    return WalkTree(parsed.Doc->children);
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
