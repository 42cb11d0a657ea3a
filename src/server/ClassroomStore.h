#pragma once

// The classroom server's database: tests, their questions and the takers' results in one SQLite
// file. A test is kept question by question, so that a taker's read of one question never loads
// the whole test; each question is kept twice, whole for the teacher and without the answers'
// "right" members for the takers, with its picture apart and only once. Writes are durable when they return (WAL, synchronous=FULL).
// Thread-safe: each call takes a connection of its own from a small pool, so reads run at once;
// writes take turns.
// Failures of the database itself throw EStoreError; the interface turns them into answers.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

struct sqlite3;

class EStoreError : public std::runtime_error
{
public:
    explicit EStoreError(const QString &AMessage) : std::runtime_error(AMessage.toStdString()) {}
};

class TClassroomStore
{
public:
    // What is kept of one question.
    struct TQuestionTexts
    {
        QByteArray Full;    // the question's JSON as the teacher uploaded it, without Picture
        QByteArray Student; // the same without the answers' "right" members
        // The "image" string's raw text (between the quotes), put back as the question's first
        // member when read; null when the picture, if any, is in the texts above.
        QByteArray Picture;
        QByteArray Answers; // the question's "answers" value, for scoring without the picture
    };

    // The test's document apart from its questions.
    struct TTestHead
    {
        QByteArray Meta;          // a JSON object: the document's members other than "test"
        bool HasQuestions = false; // the document had a "test" array, empty or not
        int QuestionCount = 0;
    };

    struct TStoredResult
    {
        QByteArray Record;
        QByteArray BodyHash; // empty for records the teacher wrote
    };

    enum class TView { Teacher, Student };

    explicit TClassroomStore(const QString &AFileName);
    ~TClassroomStore();
    TClassroomStore(const TClassroomStore &) = delete;
    TClassroomStore &operator=(const TClassroomStore &) = delete;

    // Opens or creates the database file and its tables; false with the reason in Russian.
    bool Open(QString *AReason = nullptr);
    QString FileName() const { return FFileName; }

    // Replaces the test AID (or creates it) with its head and ACount questions in one
    // transaction; AQuestion gives the texts of each question in turn, so that a big test is
    // never held twice.
    void ReplaceTest(const QString &AID, const TTestHead &AHead, int ACount,
                     const std::function<TQuestionTexts(int)> &AQuestion);
    std::optional<TTestHead> TestHead(const QString &AID) const;
    QStringList TestIDs() const;
    // The question's JSON; nullptr when there is none. Takers' texts are cached.
    std::shared_ptr<const QByteArray> Question(const QString &AID, int AIndex, TView AView) const;
    // All the test's questions as a JSON array text; takers' arrays are cached.
    std::shared_ptr<const QByteArray> Questions(const QString &AID, TView AView) const;
    // The whole test document; nullptr when there is no such test. Takers' documents are cached.
    std::shared_ptr<const QByteArray> Document(const QString &AID, TView AView) const;
    // Each question's "answers" text in order.
    QList<QByteArray> QuestionAnswers(const QString &AID) const;

    std::optional<TStoredResult> Result(const QString &ATestID, const QString &AKey) const;
    // Stores the result only when none of that key is kept; false and the kept one in
    // *AExisting otherwise.
    bool InsertResult(const QString &ATestID, const QString &AKey, const TStoredResult &AResult,
                      TStoredResult *AExisting = nullptr);
    // Stores or replaces.
    void PutResult(const QString &ATestID, const QString &AKey, const QByteArray &ARecord);
    // The test's results as (key, record) in key order.
    QList<QPair<QString, QByteArray>> Results(const QString &ATestID) const;
    QStringList ResultTestIDs() const;

private:
    class TLease;
    friend class TLease;

    sqlite3 *Acquire() const;
    void Release(sqlite3 *AConnection) const;
    sqlite3 *Connect() const;
    static std::optional<TTestHead> ReadHead(sqlite3 *AConnection, const QString &AID);
    static void AppendQuestions(sqlite3 *AConnection, QByteArray &AOut, const QString &AID, TView AView);

    // The takers' text by index (CachedQuestions, CachedDocument or a question's), from the cache
    // or made by AMake and kept; one thread makes it while the others wait for it.
    std::shared_ptr<const QByteArray> CachedOr(const QString &AID, int AIndex,
                                               const std::function<std::shared_ptr<const QByteArray>()> &AMake) const;
    std::shared_ptr<const QByteArray> Cached(const QString &AID, int AIndex) const;
    void Cache(const QString &AID, int AIndex, quint64 AGeneration, std::shared_ptr<const QByteArray> AText) const;
    void Forget(const QString &AID);

    const QString FFileName;
    mutable std::mutex FPoolMutex;
    mutable std::vector<sqlite3 *> FIdle;
    // One writer at a time in this process: SQLite allows one anyway, and waiting here is
    // cheaper than its busy retries.
    std::mutex FWriteMutex;

    // The takers' question texts by test and index (-1: all questions), shared with the answers
    // being sent. Bounded by bytes; a replaced test's entries go, and a read that began before a
    // replacement does not put its stale text back (the generation).
    static constexpr int CachedQuestions = -1;
    static constexpr int CachedDocument = -2;
    mutable std::mutex FCacheMutex;
    // 200 takers opening the same question at once make its text once, not 200 times.
    mutable std::mutex FMakeMutex;
    mutable QHash<QString, QHash<int, std::shared_ptr<const QByteArray>>> FCache;
    mutable qint64 FCacheBytes = 0;
    quint64 FGeneration = 0;
};
