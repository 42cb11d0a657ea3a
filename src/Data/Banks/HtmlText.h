#pragma once

// HTML of a question bank made plain text, as the editor keeps it. libxml2's HTML parser reads
// the markup (any markup, broken or not) into a tree, and a walk over the tree writes the text:
// block elements and <br> as line breaks, list items on lines of their own, <pre> with its
// spaces, entities decoded, scripts and styles dropped. No GUI class is involved, so the editor,
// examora-cli, the server and the fuzzers read HTML alike. Nothing is fetched: no network, no
// file, no entity from outside; pictures and style sheets the text names are not loaded.

#include <QString>

namespace HtmlText {

// Longer HTML is cut to this many characters before it is read: a question text of a few
// kilobytes is long, and the reader's time and memory grow with the markup.
constexpr qsizetype MaxHtmlChars = 1 << 20;

// The text of AHtml; *ACut is set when it was longer than MaxHtmlChars.
QString ToPlain(const QString &AHtml, bool *ACut = nullptr);

// Whether AHtml shows a picture (an <img> tag).
bool HasImage(const QString &AHtml);

// AText as HTML that reads back to the same text: the special characters escaped, line breaks
// as <br>, spaces that HTML would fold kept as no-break spaces.
QString FromPlain(const QString &AText);

} // namespace HtmlText
