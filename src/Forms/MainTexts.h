#pragma once

// Texts of the main window that no other window shows.

#include <QString>
#include <QStringList>

namespace MainTexts {

inline const QString TitleModifiedPattern = QStringLiteral("Examora - %1 [не сохранено]");
inline const QString TitlePattern = QStringLiteral("Examora - %1");

inline const QString AskSaveChanges = QStringLiteral("В текущем тесте не сохранены изменения. Сохранить?");
inline const QString AskDeleteQuestion = QStringLiteral("Удалить вопрос?");

inline const QString OpenDialogTitle = QStringLiteral("Открыть тест");
inline const QString SaveDialogTitle = QStringLiteral("Сохранить");
inline const QString SaveAsDialogTitle = QStringLiteral("Сохранить как");
inline const QString AppendDialogTitle = QStringLiteral("Присоединить тест");
inline const QString ImportDialogTitle = QStringLiteral("Импорт вопросов");
inline const QString ExportBankDialogTitle = QStringLiteral("Экспорт вопросов");

// Question banks of other platforms: what Import reads and Append takes besides tests.
inline const QString BankFilter = QStringLiteral(
    "Банки вопросов (*.gift *.txt *.xml);;GIFT (*.gift *.txt);;Aiken (*.txt);;Moodle XML (*.xml)");
inline const QString AppendFilter = QStringLiteral("Тесты и банки вопросов (*.qzt *.gift *.txt *.xml);;") +
                                    QStringLiteral("Файлы тестов (*.qzt);;") + BankFilter;
// The save dialog's types, in the order of the formats Export offers.
inline const QStringList BankSaveFilters{QStringLiteral("GIFT (*.gift)"), QStringLiteral("Aiken (*.txt)"),
                                         QStringLiteral("Moodle XML (*.xml)")};
inline const QString ImportCaption = QStringLiteral("Импорт вопросов");
inline const QString ExportBankCaption = QStringLiteral("Экспорт вопросов");
// %1 is the file's path, %2 the reader's or writer's reason.
inline const QString ImportFailed = QStringLiteral("Не удалось импортировать вопросы из файла «%1».\n%2");
inline const QString ExportBankFailed = QStringLiteral("Не удалось записать вопросы в файл «%1».\n%2");
// How many of the report's items a box lists; the rest are counted.
inline constexpr int ReportItemsShown = 10;

// %1 lists the questions' numbers from 1: "3, 7". "Нет" is the default.
inline const QString UploadWithoutRightAnswer =
    QStringLiteral("Вопросы без правильного ответа: %1. Загрузить всё равно?");

inline const QString HelpFileName = QStringLiteral("Manual.pdf");
inline const QString HelpNotFound = QStringLiteral("Не найден файл справки Manual.pdf");
inline const QString HelpOpenFailed = QStringLiteral("Произошла ошибка при открытии файла справки");

// %1 is the file's path, %2 the writer's reason or, when it gives none, SaveAdvice.
inline const QString SaveFailed = QStringLiteral("Не удалось сохранить тест в файл «%1».\n%2");
inline const QString SaveAdvice = QStringLiteral("Проверьте, что папка существует, доступна для записи "
                                                 "и на диске есть свободное место.");
// %1 is the file's path, %2 the reader's reason.
inline const QString OpenFailed = QStringLiteral("Не удалось открыть тест из файла «%1».\n%2");
inline const QString AppendFailed = QStringLiteral("Не удалось присоединить тест из файла «%1».\n%2");
// %1 is the reader's reason.
inline const QString PasteFailed =
    QStringLiteral("В буфере обмена нет вопроса теста, который можно вставить.\n%1");

inline const QString RecoveryCaption = QStringLiteral("Восстановление");
// %1 is the test's title.
inline const QString RecoveryQuestion = QStringLiteral("Найден несохранённый тест «%1». Восстановить его?");
inline const QString RecoveryUntitled = QStringLiteral("Без названия");
// %1 is the recovery copy's path, %2 the reader's reason.
inline const QString RecoveryFailed =
    QStringLiteral("Не удалось восстановить несохранённый тест из файла «%1». Копия отложена в сторону.\n%2");

inline const QString QuestionCaptionFirst = QStringLiteral("Вопрос: 1");
inline const QString QuestionCaptionPattern = QStringLiteral("Вопрос %1");

// Hints of the New and Open buttons, which the start page's tiles show as well.
inline const QString NewHint = QStringLiteral("Создать новый тест");
inline const QString OpenHint = QStringLiteral("Открыть тест");

inline const QString StartCaption = QStringLiteral("Начать работу...");
inline const QString StartNewText = QStringLiteral("Создать");
inline const QString StartOpenText = QStringLiteral("Открыть");
inline const QString StartReopen = QStringLiteral("Последние файлы...");
inline const QString UntitledRecent = QStringLiteral("< Без названия >");
inline const QString RecentMenu = QStringLiteral("Последние");
inline const QString RecentEmpty = QStringLiteral("Пусто");

} // namespace MainTexts
