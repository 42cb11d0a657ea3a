#pragma once

// One question on the system clipboard under the program's own format: the question's JSON
// text in UTF-8, so that another running copy of the program can paste it.

#include <memory>

class TQuestion;

namespace QuestionClipboard {

bool HasQuestion();
void PutQuestion(const TQuestion &AQuestion);
// nullptr when the clipboard holds no question; throws EDataError when its data is no question.
std::unique_ptr<TQuestion> TakeQuestion();

} // namespace QuestionClipboard
