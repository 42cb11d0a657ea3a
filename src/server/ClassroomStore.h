#pragma once

// The classroom server's database: tests, their questions and the takers' results in one SQLite
// file. A test is kept question by question, so that a taker's read of one question never loads
// the whole test; each question is kept twice, whole for the teacher and without the answers'
// "right" members for the takers, with its picture apart and only once; the answers with their
// rights are kept a third time in a table of their own, so that scoring never walks the pictures.
// The takers' attempts (issued by the server) and the tries refused past their bound are kept
// beside the results.
// Thread-safe: each read takes a connection of its own from a small pool, so reads run at once.
// Writes go to one writer thread, which commits the writes queued meanwhile in one transaction
// (each in a savepoint of its own) and only then returns to each caller: a write is durable
// when it returns (WAL, synchronous=FULL), and a class's results share their fsyncs.
// Failures of the database itself throw EStoreError; the interface turns them into answers.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

struct sqlite3;

class EStoreError : public std::runtime_error
{
public:
    explicit EStoreError(const QString &AMessage, bool ADiskFull = false)
        : std::runtime_error(AMessage.toStdString()), FDiskFull(ADiskFull)
    {
    }
    // The disk (or the database's page bound) is full: nothing of the write was kept.
    bool DiskFull() const { return FDiskFull; }

private:
    bool FDiskFull;
};

struct TStoreOptions
{
    // PRAGMA max_page_count on every connection; 0 leaves SQLite's own. A small bound makes the
    // database "full" for tests of the full disk.
    qint64 MaxPageCount = 0;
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

    // A taker's attempt as the server issued it.
    struct TAttempt
    {
        QByteArray Person;    // {"surname","name","group"}
        QByteArray Questions; // the question indices in the order shown, a JSON array
        bool Finished = false; // its result is stored
    };

    struct TAttemptCounts
    {
        qint64 Started = 0;
        qint64 Finished = 0;
        qint64 Refused = 0;
    };

    explicit TClassroomStore(const QString &AFileName, const TStoreOptions &AOptions = {});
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
    // Each question's "answers" text in order, read once per version of the test.
    std::shared_ptr<const QList<QByteArray>> QuestionAnswers(const QString &AID) const;

    // Records a new attempt under a new key unless APeer has ABound (> 0) attempts of the test
    // already; then counts the refused try and gives nothing.
    std::optional<QString> StartAttempt(const QString &ATestID, const std::string &APeer, int ABound,
                                        const QByteArray &APerson, const QByteArray &AQuestions);
    std::optional<TAttempt> Attempt(const QString &ATestID, const QString &AKey) const;
    TAttemptCounts AttemptCounts(const QString &ATestID) const;

    std::optional<TStoredResult> Result(const QString &ATestID, const QString &AKey) const;
    // Stores the result only when none of that key is kept, and marks the attempt of that key
    // finished; false and the kept one in *AExisting otherwise.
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
    struct TWriteJob;

    // Runs AJob on the writer thread inside a transaction shared with other writes, and returns
    // once that transaction is committed; AJob's own exception or the commit's is thrown here.
    void Write(const std::function<void(sqlite3 *)> &AJob);
    void WriterLoop();
    void RunBatch(std::vector<TWriteJob *> &ABatch);

    sqlite3 *Acquire() const;
    void Release(sqlite3 *AConnection) const;
    sqlite3 *Connect() const;
    static std::optional<TTestHead> ReadHead(sqlite3 *AConnection, const QString &AID);
    static void AppendQuestions(sqlite3 *AConnection, QByteArray &AOut, const QString &AID, TView AView);

    // The takers' text by index (CachedQuestions, CachedDocument or a question's), from the cache
    // or made by AMake and kept; one thread makes each text while the others asking for that
    // text wait for it, and texts of other keys are made meanwhile.
    std::shared_ptr<const QByteArray> CachedOr(const QString &AID, int AIndex,
                                               const std::function<std::shared_ptr<const QByteArray>()> &AMake) const;
    // With FCacheMutex held.
    std::shared_ptr<const QByteArray> Cached(const QString &AID, int AIndex) const;
    // With FCacheMutex held.
    void Cache(const QString &AID, int AIndex, std::shared_ptr<const QByteArray> AText) const;
    void Forget(const QString &AID);

    const QString FFileName;
    const TStoreOptions FOptions;
    mutable std::mutex FPoolMutex;
    mutable std::vector<sqlite3 *> FIdle;

    // The writer thread and its queue; it owns its connection.
    std::mutex FQueueMutex;
    std::condition_variable FQueued;
    std::deque<TWriteJob *> FQueue;
    bool FStopping = false;
    sqlite3 *FWriter = nullptr;
    std::thread FWriterThread;

    // The takers' question texts by test and index (-1: all questions), shared with the answers
    // being sent. Bounded by bytes; a replaced test's entries go, and a read that began before a
    // replacement does not put its stale text back (the generation).
    static constexpr int CachedQuestions = -1;
    static constexpr int CachedDocument = -2;
    mutable std::mutex FCacheMutex;
    struct TCached
    {
        std::shared_ptr<const QByteArray> Text;
        quint64 LastUse = 0;
    };
    // 200 takers opening the same question at once make its text once, not 200 times.
    struct TMaking
    {
        std::shared_future<std::shared_ptr<const QByteArray>> Text;
        quint64 Generation = 0;
    };
    mutable QHash<QString, QHash<int, TCached>> FCache;
    mutable std::map<std::pair<QString, int>, TMaking> FMaking;
    mutable qint64 FCacheBytes = 0;
    mutable quint64 FUses = 0;
    quint64 FGeneration = 0;
    // Each test's answers with their rights, for scoring.
    mutable QHash<QString, std::shared_ptr<const QList<QByteArray>>> FAnswers;
};
