/*
 * Keeps the classroom server's tests, question texts, student attempts and results in one SQLite
 * file and serves them to many threads at once. Reads lease a pooled connection for one call. Open
 * creates the schema and starts a single writer thread, and after it every write goes through
 * Write. Write queues the job, and the writer commits up to 256 queued jobs in one transaction,
 * each in its own savepoint, while the caller blocks until that commit. Student-view texts and
 * answer lists are kept in memory behind FCacheMutex, and ReplaceTest calls Forget after its
 * write, whose generation counter keeps texts read before it out of the cache.
 */
#include "server/ClassroomStore.h"

#include "server/DatabasePath.h"

#include <QDateTime>

#include <cerrno>
#include <utility>

#include <sqlite3.h>

namespace {

// Enough for the takers' texts of a class's test: a 100 MB test's document, or a 20 MB test's
// questions, its questions' array and its document; bounded so that the server stays near
// 300 MB with a 100 MB test (texts being sent outlive their eviction only while they are sent).
constexpr qint64 CacheLimitBytes = 150LL * 1024 * 1024;
// Tests whose answers are kept for scoring.
constexpr qsizetype MaxAnswerSets = 64;
// Writes committed together at most.
constexpr size_t MaxBatch = 256;
// How long each connection retries a locked database before its statement fails; set on every
// connection in Connect.
constexpr int BusyTimeoutMs = 30000;
// Release closes any connection beyond this count, so extra concurrent readers open fresh
// connections that are closed after use.
constexpr size_t MaxIdleConnections = 8;

// Run on every Open with IF NOT EXISTS, so an existing file keeps its rows. Questions hold the
// full and student texts with the picture apart. Attempts are counted per test and peer through
// attempts_by_peer. The results key allows one result per attempt key, and refused_tries counts
// refused starts per test.
const char *const Schema = R"sql(
CREATE TABLE IF NOT EXISTS tests (
  id TEXT PRIMARY KEY,
  meta BLOB NOT NULL,
  has_questions INTEGER NOT NULL,
  created INTEGER NOT NULL,
  updated INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS questions (
  test_id TEXT NOT NULL,
  idx INTEGER NOT NULL,
  full BLOB NOT NULL,
  student BLOB NOT NULL,
  picture BLOB,
  answers BLOB NOT NULL,
  PRIMARY KEY (test_id, idx));
CREATE TABLE IF NOT EXISTS attempts (
  test_id TEXT NOT NULL,
  key TEXT NOT NULL,
  peer TEXT NOT NULL,
  created INTEGER NOT NULL,
  person BLOB NOT NULL,
  questions BLOB NOT NULL,
  finished INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (test_id, key));
CREATE INDEX IF NOT EXISTS attempts_by_peer ON attempts (test_id, peer);
CREATE TABLE IF NOT EXISTS refused_tries (
  test_id TEXT PRIMARY KEY,
  count INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS results (
  test_id TEXT NOT NULL,
  key TEXT NOT NULL,
  record BLOB NOT NULL,
  body_hash BLOB NOT NULL,
  created INTEGER NOT NULL,
  PRIMARY KEY (test_id, key));
)sql";

// Each question's answers apart from its picture: scoring reads these rows only. A database
// made before this table gets it filled from its questions when opened.
const char *const AnswersTable = R"sql(
CREATE TABLE answers (
  test_id TEXT NOT NULL,
  idx INTEGER NOT NULL,
  answers BLOB NOT NULL,
  PRIMARY KEY (test_id, idx));
INSERT INTO answers (test_id, idx, answers) SELECT test_id, idx, answers FROM questions;
)sql";

// sqlite3_open_v2 leaves the handle null only when it cannot allocate one, hence the fixed text
// for a null connection.
QString SqliteMessage(sqlite3 *AConnection)
{
    return QString::fromUtf8(AConnection ? sqlite3_errmsg(AConnection) : "out of memory");
}

// A question's text with its picture put back as the first member.
QByteArray WithPicture(const QByteArray &AQuestion, const QByteArray &APicture)
{
    // A NULL picture column means no picture: the text goes out unchanged.
    if (APicture.isNull())
        return AQuestion;
    QByteArray text;
    // The 12 extra bytes are the 10 of {"image":" plus the closing quote and a comma.
    text.reserve(AQuestion.size() + APicture.size() + 12);
    text.append("{\"image\":\"").append(APicture).append('"');
    // An object with members is longer than {}, and its opening brace is replaced. Example:
    // {"a":1} with picture P gives {"image":"P","a":1}, while {} gives {"image":"P"}.
    if (AQuestion.size() > 2)
        text.append(',').append(QByteArrayView(AQuestion).sliced(1));
    else
        text.append('}');
    return text;
}

// Turns the connection's current error into EStoreError, marked full when the primary code (the
// low byte of the extended code) is SQLITE_FULL or the system error was out of space or quota; a
// null connection gives the out-of-memory text.
[[noreturn]] void Fail(sqlite3 *AConnection)
{
    const bool full = AConnection && ((sqlite3_extended_errcode(AConnection) & 0xff) == SQLITE_FULL ||
                                      sqlite3_system_errno(AConnection) == ENOSPC ||
                                      sqlite3_system_errno(AConnection) == EDQUOT);
    throw EStoreError(QStringLiteral("Ошибка базы данных: %1").arg(SqliteMessage(AConnection)), full);
}

// sqlite3_exec runs every semicolon-separated statement in ASql, as Schema needs, and this throws
// on the first failure.
void Exec(sqlite3 *AConnection, const char *ASql)
{
    if (sqlite3_exec(AConnection, ASql, nullptr, nullptr, nullptr) != SQLITE_OK)
        Fail(AConnection);
}

// One prepared statement, finalized on every way out.
class TStatement
{
public:
    // Only the first statement in ASql is prepared; a failed prepare throws from the constructor,
    // so no destructor runs.
    TStatement(sqlite3 *AConnection, const char *ASql) : FConnection(AConnection)
    {
        if (sqlite3_prepare_v2(AConnection, ASql, -1, &FStatement, nullptr) != SQLITE_OK)
            Fail(AConnection);
    }
    // Finalizing also ends a statement left between rows, so a caller may stop stepping early.
    ~TStatement() { sqlite3_finalize(FStatement); }
    TStatement(const TStatement &) = delete;
    TStatement &operator=(const TStatement &) = delete;

    // SQLITE_TRANSIENT makes SQLite copy the text, which is needed because utf8 is destroyed on
    // return.
    TStatement &Bind(int AIndex, const QString &AText)
    {
        const QByteArray utf8 = AText.toUtf8();
        Check(sqlite3_bind_text64(FStatement, AIndex, utf8.constData(), sqlite3_uint64(utf8.size()),
                                  SQLITE_TRANSIENT, SQLITE_UTF8));
        return *this;
    }
    // A null array binds SQL NULL, which the picture column uses for no picture; an empty but
    // non-null array binds an empty blob.
    TStatement &BindOrNull(int AIndex, const QByteArray &ABytes)
    {
        if (ABytes.isNull()) {
            Check(sqlite3_bind_null(FStatement, AIndex));
            return *this;
        }
        return Bind(AIndex, ABytes);
    }
    // SQLITE_STATIC makes SQLite keep the pointer, not a copy, so ABytes must stay alive and
    // unchanged until the statement has been stepped and reset or finalized.
    TStatement &Bind(int AIndex, const QByteArray &ABytes)
    {
        // A zero-length blob, not NULL, for an empty array.
        Check(sqlite3_bind_blob64(FStatement, AIndex, ABytes.isNull() ? "" : ABytes.constData(),
                                  sqlite3_uint64(ABytes.size()), SQLITE_STATIC));
        return *this;
    }
    TStatement &Bind(int AIndex, qint64 AValue)
    {
        Check(sqlite3_bind_int64(FStatement, AIndex, AValue));
        return *this;
    }

    // true while there is a row.
    bool Step()
    {
        // SQLITE_DONE ends the rows; any other code, such as SQLITE_BUSY after the busy timeout or
        // a constraint failure, throws.
        const int code = sqlite3_step(FStatement);
        if (code == SQLITE_ROW)
            return true;
        if (code != SQLITE_DONE)
            Fail(FConnection);
        return false;
    }
    // Steps to the end, for statements whose rows are not read.
    void Run()
    {
        while (Step()) {
        }
    }
    // Makes an insert reusable for the next row; cleared bindings become NULL, so every parameter
    // must be bound again each time.
    void Reset()
    {
        sqlite3_reset(FStatement);
        sqlite3_clear_bindings(FStatement);
    }

    // sqlite3_column_blob gives null for a zero-length blob and for NULL, so both come back as an
    // empty non-null array. The blob is fetched before its size so the size belongs to that
    // pointer.
    QByteArray Bytes(int AColumn) const
    {
        const void *data = sqlite3_column_blob(FStatement, AColumn);
        const int size = sqlite3_column_bytes(FStatement, AColumn);
        return data ? QByteArray(static_cast<const char *>(data), size) : QByteArray("");
    }
    // Null for NULL.
    QByteArray BytesOrNull(int AColumn) const
    {
        // The type is checked first because Bytes turns NULL into an empty array; this keeps a
        // missing picture null for WithPicture.
        return sqlite3_column_type(FStatement, AColumn) == SQLITE_NULL ? QByteArray() : Bytes(AColumn);
    }
    QString Text(int AColumn) const
    {
        // As with blobs, the text pointer is fetched before its byte count.
        const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(FStatement, AColumn));
        return QString::fromUtf8(data, sqlite3_column_bytes(FStatement, AColumn));
    }
    qint64 Integer(int AColumn) const { return sqlite3_column_int64(FStatement, AColumn); }

private:
    void Check(int ACode)
    {
        if (ACode != SQLITE_OK)
            Fail(FConnection);
    }

    sqlite3 *FConnection;
    sqlite3_stmt *FStatement = nullptr;
};

// A consistent view of the database for several reads.
class TReadTransaction
{
public:
    // A deferred BEGIN: under WAL the snapshot is taken at the first read and held until COMMIT,
    // so every statement in between sees one version of the data.
    explicit TReadTransaction(sqlite3 *AConnection) : FConnection(AConnection) { Exec(AConnection, "BEGIN"); }
    // Also runs when a read throws, so the pooled connection goes back with no transaction open.
    ~TReadTransaction() { sqlite3_exec(FConnection, "COMMIT", nullptr, nullptr, nullptr); }
    TReadTransaction(const TReadTransaction &) = delete;
    TReadTransaction &operator=(const TReadTransaction &) = delete;

private:
    sqlite3 *FConnection;
};

qint64 NowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

// A pooled connection for the length of one call.
class TClassroomStore::TLease
{
public:
    // If Acquire throws, no lease exists and nothing is released.
    explicit TLease(const TClassroomStore &AStore) : FStore(AStore), FConnection(AStore.Acquire()) {}
    ~TLease() { FStore.Release(FConnection); }
    TLease(const TLease &) = delete;
    TLease &operator=(const TLease &) = delete;
    // Lets a lease be passed wherever the helpers take a sqlite3 pointer.
    operator sqlite3 *() const { return FConnection; }

private:
    const TClassroomStore &FStore;
    sqlite3 *FConnection;
};

// Lives on the stack of the thread calling Write; the queue holds only its address.
struct TClassroomStore::TWriteJob
{
    // A reference to the caller's function, valid because Write blocks until the writer has set
    // Done.
    const std::function<void(sqlite3 *)> &Run;
    std::promise<void> Done;
    // Set by RunBatch; WriterLoop hands it to Done after the batch's commit.
    std::exception_ptr Error;
};

// Opens nothing: connections are made on first need, and Open must succeed before Write will
// accept a job.
TClassroomStore::TClassroomStore(const QString &AFileName, const TStoreOptions &AOptions)
    : FFileName(AFileName), FOptions(AOptions)
{
}

// Stopping is set under the queue mutex so the writer cannot miss the wake-up. WriterLoop still
// runs every job already queued before returning, and only then are the writer's and the idle
// connections closed.
TClassroomStore::~TClassroomStore()
{
    {
        std::lock_guard lock(FQueueMutex);
        FStopping = true;
    }
    FQueued.notify_all();
    if (FWriterThread.joinable())
        FWriterThread.join();
    sqlite3_close_v2(FWriter);
    for (sqlite3 *connection : FIdle)
        sqlite3_close_v2(connection);
}

// Returns false with a reason rather than throwing when the store reports an error. A later call
// finds the writer thread running and starts no second one.
bool TClassroomStore::Open(QString *AReason)
{
    try {
        TLease connection(*this);
        // BEGIN IMMEDIATE takes the write lock before the check, so no other connection writes
        // between the check and the creation.
        Exec(connection, "BEGIN IMMEDIATE");
        try {
            // Checked before Schema runs, because Schema does not create answers. Its absence
            // means a new file or one made before the table. AnswersTable then creates it and
            // copies answers from existing questions, which a new file has none of.
            TStatement known(connection, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'answers'");
            const bool hasAnswers = known.Step();
            Exec(connection, Schema);
            if (!hasAnswers)
                Exec(connection, AnswersTable);
            Exec(connection, "COMMIT");
        } catch (...) {
            // Undoes partly made tables before the error reaches the catch below.
            sqlite3_exec(connection, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
        // Started only after the schema exists, so no job runs against missing tables.
        if (!FWriterThread.joinable())
            FWriterThread = std::thread([this] { WriterLoop(); });
        return true;
    } catch (const EStoreError &error) {
        if (AReason)
            *AReason = QStringLiteral("Не удалось открыть базу данных сервера %1: %2")
                           .arg(FFileName, QString::fromStdString(error.what()));
        return false;
    }
}

// Opens without SQLite's own mutex: each connection is used by one thread at a time, through a
// lease or the writer thread.
sqlite3 *TClassroomStore::Connect() const
{
    sqlite3 *connection = nullptr;
    const int code = sqlite3_open_v2(FFileName.toUtf8().constData(), &connection,
                                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (code != SQLITE_OK) {
        const QString message = SqliteMessage(connection);
        // A full disk at open marks the error full, as Fail does.
        const bool full = code == SQLITE_FULL || (connection && sqlite3_system_errno(connection) == ENOSPC);
        sqlite3_close_v2(connection);
        throw EStoreError(message, full);
    }
    try {
        sqlite3_busy_timeout(connection, BusyTimeoutMs);
        // WAL lets reads run beside a write; FULL syncs the log at every commit, so an answered
        // write survives a killed process and a power cut.
        Exec(connection, "PRAGMA journal_mode=WAL");
        Exec(connection, "PRAGMA synchronous=FULL");
        // A positive page bound caps the file size; a write past it fails with SQLITE_FULL, which
        // Fail reports as a full store.
        if (FOptions.MaxPageCount > 0)
            Exec(connection, QByteArray("PRAGMA max_page_count=" + QByteArray::number(FOptions.MaxPageCount)).constData());
    } catch (...) {
        // Closed on a failed setup so a half-configured connection is never pooled.
        sqlite3_close_v2(connection);
        throw;
    }
    return connection;
}

// The most recently released connection is reused; a new one is opened outside the pool mutex so a
// slow open does not hold up other threads.
sqlite3 *TClassroomStore::Acquire() const
{
    {
        std::lock_guard lock(FPoolMutex);
        if (!FIdle.empty()) {
            sqlite3 *connection = FIdle.back();
            FIdle.pop_back();
            return connection;
        }
    }
    return Connect();
}

// Up to MaxIdleConnections wait for reuse; one released past that is closed outside the mutex.
void TClassroomStore::Release(sqlite3 *AConnection) const
{
    {
        std::lock_guard lock(FPoolMutex);
        if (FIdle.size() < MaxIdleConnections) {
            FIdle.push_back(AConnection);
            return;
        }
    }
    sqlite3_close_v2(AConnection);
}

// ---- the writer ---------------------------------------------------------------------------

void TClassroomStore::Write(const std::function<void(sqlite3 *)> &AJob)
{
    // The job lives in this frame, and done.get() below keeps the frame alive until the writer has
    // set Done.
    TWriteJob job{AJob, {}, {}};
    std::future<void> done = job.Done.get_future();
    {
        std::lock_guard lock(FQueueMutex);
        // A missing writer thread means Open has not succeeded; once stopping begins, no new job
        // is queued.
        if (!FWriterThread.joinable() || FStopping)
            throw EStoreError(QStringLiteral("Ошибка базы данных: база данных не открыта"));
        FQueue.push_back(&job);
    }
    FQueued.notify_one();
    // Blocks until the job's batch has committed or failed; a stored error is rethrown here, in
    // the caller's thread.
    done.get();
}

// Each round takes at most MaxBatch jobs in queue order, runs them in one transaction, then
// answers each. It returns only when stopping and the queue is empty, so jobs queued before the
// destructor still run.
void TClassroomStore::WriterLoop()
{
    for (;;) {
        std::vector<TWriteJob *> batch;
        {
            std::unique_lock lock(FQueueMutex);
            FQueued.wait(lock, [this] { return FStopping || !FQueue.empty(); });
            if (FQueue.empty())
                return;
            while (!FQueue.empty() && batch.size() < MaxBatch) {
                batch.push_back(FQueue.front());
                FQueue.pop_front();
            }
        }
        RunBatch(batch);
        for (TWriteJob *job : batch) {
            // Answered only after RunBatch, so a caller sees success only once its write is
            // committed.
            if (job->Error)
                job->Done.set_exception(job->Error);
            else
                job->Done.set_value();
        }
    }
}

// Each job in a savepoint: a refused job leaves the others' writes in the transaction. When
// SQLite itself ends the transaction (a full disk may), the jobs before it lost their writes too.
void TClassroomStore::RunBatch(std::vector<TWriteJob *> &ABatch)
{
    // Gives AError to the jobs before AEnd that have no error of their own, so each job keeps the
    // first cause it met.
    const auto failAll = [&ABatch](std::exception_ptr AError, size_t AEnd) {
        for (size_t i = 0; i < AEnd; ++i)
            if (!ABatch[i]->Error)
                ABatch[i]->Error = AError;
    };
    try {
        // Connected lazily on the writer thread; a failed connect leaves FWriter null, and the
        // next batch tries again.
        if (!FWriter)
            FWriter = Connect();
        // Failing to begin fails the whole batch, with nothing written.
        Exec(FWriter, "BEGIN IMMEDIATE");
    } catch (...) {
        failAll(std::current_exception(), ABatch.size());
        return;
    }
    for (size_t i = 0; i < ABatch.size(); ++i) {
        try {
            // Example: in a batch of three whose second job throws on a constraint, that savepoint
            // is rolled back. Jobs one and three are committed, and only the second caller gets
            // the exception.
            Exec(FWriter, "SAVEPOINT job");
            ABatch[i]->Run(FWriter);
            Exec(FWriter, "RELEASE job");
        } catch (...) {
            ABatch[i]->Error = std::current_exception();
            // Autocommit back on means SQLite rolled back the whole transaction, losing the
            // earlier jobs' released savepoints, so they fail too. A new transaction is begun for
            // the jobs after this one.
            if (sqlite3_get_autocommit(FWriter)) {
                failAll(ABatch[i]->Error, i);
                try {
                    Exec(FWriter, "BEGIN IMMEDIATE");
                } catch (...) {
                    failAll(std::current_exception(), ABatch.size());
                    return;
                }
            } else {
                // The transaction is still open, so only this job's writes are undone; releasing
                // the savepoint leaves the earlier jobs' writes pending.
                sqlite3_exec(FWriter, "ROLLBACK TO job; RELEASE job", nullptr, nullptr, nullptr);
            }
        }
    }
    try {
        // A failed commit loses every write in the batch, so each job without an error gets this
        // one.
        Exec(FWriter, "COMMIT");
    } catch (...) {
        sqlite3_exec(FWriter, "ROLLBACK", nullptr, nullptr, nullptr);
        failAll(std::current_exception(), ABatch.size());
    }
}

// ---- tests ----------------------------------------------------------------------------------

void TClassroomStore::ReplaceTest(const QString &AID, const TTestHead &AHead, int ACount,
                                  const std::function<TQuestionTexts(int)> &AQuestion)
{
    // Runs on the writer thread while the caller waits in Write. AQuestion is called there for
    // indexes 0 to ACount-1 in order, and the test's old questions and answers are all replaced.
    Write([&](sqlite3 *AConnection) {
        const qint64 now = NowMs();
        TStatement head(AConnection, "INSERT INTO tests (id, meta, has_questions, created, updated) "
                                     "VALUES (?1, ?2, ?3, ?4, ?4) ON CONFLICT (id) DO UPDATE SET "
                                     "meta = excluded.meta, has_questions = excluded.has_questions, "
                                     "updated = excluded.updated");
        // ?4 is bound once for both columns, so a new test gets equal created and updated times,
        // while an existing one keeps its created.
        head.Bind(1, AID).Bind(2, AHead.Meta).Bind(3, qint64(AHead.HasQuestions)).Bind(4, now).Run();
        TStatement(AConnection, "DELETE FROM questions WHERE test_id = ?1").Bind(1, AID).Run();
        TStatement(AConnection, "DELETE FROM answers WHERE test_id = ?1").Bind(1, AID).Run();
        TStatement insert(AConnection, "INSERT INTO questions (test_id, idx, full, student, picture, answers) "
                                       "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
        TStatement answers(AConnection, "INSERT INTO answers (test_id, idx, answers) VALUES (?1, ?2, ?3)");
        for (int i = 0; i < ACount; ++i) {
            // texts outlives both Reset calls below, which the SQLITE_STATIC blob binds need.
            const TQuestionTexts texts = AQuestion(i);
            insert.Bind(1, AID).Bind(2, qint64(i)).Bind(3, texts.Full).Bind(4, texts.Student);
            insert.BindOrNull(5, texts.Picture).Bind(6, texts.Answers);
            insert.Run();
            insert.Reset();
            // Answers are copied into their own table so scoring reads them without the
            // picture-bearing rows.
            answers.Bind(1, AID).Bind(2, qint64(i)).Bind(3, texts.Answers).Run();
            answers.Reset();
        }
    });
    // Reached only after the write committed, since Write rethrows a failure; cached texts and
    // answers of the old version are then dropped.
    Forget(AID);
}

std::optional<TClassroomStore::TTestHead> TClassroomStore::TestHead(const QString &AID) const
{
    TLease connection(*this);
    return ReadHead(connection, AID);
}

std::optional<TClassroomStore::TTestHead> TClassroomStore::ReadHead(sqlite3 *AConnection, const QString &AID)
{
    // The question count is the number of answers rows, one per question, and 0 for a test without
    // questions.
    TStatement select(AConnection, "SELECT meta, has_questions, "
                                   "(SELECT count(*) FROM answers WHERE test_id = ?1) FROM tests WHERE id = ?1");
    select.Bind(1, AID);
    // No tests row means no such test.
    if (!select.Step())
        return std::nullopt;
    return TTestHead{select.Bytes(0), select.Integer(1) != 0, int(select.Integer(2))};
}

QStringList TClassroomStore::TestIDs() const
{
    TLease connection(*this);
    // Every test id, in id order.
    TStatement select(connection, "SELECT id FROM tests ORDER BY id");
    QStringList ids;
    while (select.Step())
        ids.append(select.Text(0));
    return ids;
}

std::shared_ptr<const QByteArray> TClassroomStore::Question(const QString &AID, int AIndex, TView AView) const
{
    // A negative index is never stored, so it gives null without reading.
    if (AIndex < 0)
        return nullptr;
    // Reads on a fresh lease each time it runs; null when the test has no question at this index,
    // and CachedOr keeps no null.
    const auto read = [this, &AID, AIndex, AView]() -> std::shared_ptr<const QByteArray> {
        TLease connection(*this);
        TStatement select(connection, AView == TView::Student
                                          ? "SELECT student, picture FROM questions WHERE test_id = ?1 AND idx = ?2"
                                          : "SELECT full, picture FROM questions WHERE test_id = ?1 AND idx = ?2");
        select.Bind(1, AID).Bind(2, qint64(AIndex));
        if (!select.Step())
            return nullptr;
        return std::make_shared<const QByteArray>(WithPicture(select.Bytes(0), select.BytesOrNull(1)));
    };
    // Only the student view is cached; the full view is read anew on every call.
    return AView == TView::Student ? CachedOr(AID, AIndex, read) : read();
}

void TClassroomStore::AppendQuestions(sqlite3 *AConnection, QByteArray &AOut, const QString &AID, TView AView)
{
    // The size first (length() reads no blob), so that a 100 MB text is never copied as it grows.
    TStatement size(AConnection, AView == TView::Student
                                     ? "SELECT sum(length(student) + coalesce(length(picture), 0) + 13) "
                                       "FROM questions WHERE test_id = ?1"
                                     : "SELECT sum(length(full) + coalesce(length(picture), 0) + 13) "
                                       "FROM questions WHERE test_id = ?1");
    size.Bind(1, AID);
    // An aggregate always gives one row, and for a test with no questions its NULL sum reads as 0.
    // The 13 per row is the 12 bytes WithPicture may add plus a comma.
    if (size.Step())
        AOut.reserve(AOut.size() + qsizetype(size.Integer(0)) + 8);
    TStatement select(AConnection, AView == TView::Student
                                       ? "SELECT student, picture FROM questions WHERE test_id = ?1 ORDER BY idx"
                                       : "SELECT full, picture FROM questions WHERE test_id = ?1 ORDER BY idx");
    select.Bind(1, AID);
    // Rows in index order, joined with commas; a test with no rows gives [].
    AOut.append('[');
    bool first = true;
    while (select.Step()) {
        if (!std::exchange(first, false))
            AOut.append(',');
        AOut.append(WithPicture(select.Bytes(0), select.BytesOrNull(1)));
    }
    AOut.append(']');
}

std::shared_ptr<const QByteArray> TClassroomStore::Questions(const QString &AID, TView AView) const
{
    const auto read = [this, &AID, AView]() -> std::shared_ptr<const QByteArray> {
        QByteArray array;
        TLease connection(*this);
        AppendQuestions(connection, array, AID, AView);
        return std::make_shared<const QByteArray>(std::move(array));
    };
    // Cached under CachedQuestions in the same test's map as the per-index texts, so Forget drops
    // both.
    return AView == TView::Student ? CachedOr(AID, CachedQuestions, read) : read();
}

std::shared_ptr<const QByteArray> TClassroomStore::Document(const QString &AID, TView AView) const
{
    const auto make = [this, &AID, AView]() -> std::shared_ptr<const QByteArray> {
        // One read transaction: the head and the questions of the same version of the test.
        TLease connection(*this);
        TReadTransaction reading(connection);
        const std::optional<TTestHead> head = ReadHead(connection, AID);
        if (!head)
            return nullptr;
        // A test without questions is sent as its head alone.
        if (!head->HasQuestions)
            return std::make_shared<const QByteArray>(head->Meta);
        // Meta must be a JSON object; its members are kept and test is added last. Example:
        // {"title":"X"} becomes {"title":"X","test":[...]}, and {} becomes {"test":[...]} with no
        // comma.
        QByteArray text = head->Meta.chopped(1); // without its closing brace
        if (text.size() > 1)
            text.append(',');
        text.append("\"test\":");
        AppendQuestions(connection, text, AID, AView);
        text.append('}');
        return std::make_shared<const QByteArray>(std::move(text));
    };
    return AView == TView::Student ? CachedOr(AID, CachedDocument, make) : make();
}

// A miss reads every answer in index order. The generation taken before the read keeps the list
// out of FAnswers when a Forget ran meanwhile, though this caller still gets it.
std::shared_ptr<const QList<QByteArray>> TClassroomStore::QuestionAnswers(const QString &AID) const
{
    quint64 generation = 0;
    {
        std::lock_guard lock(FCacheMutex);
        if (auto kept = FAnswers.value(AID))
            return kept;
        generation = FGeneration;
    }
    auto answers = std::make_shared<QList<QByteArray>>();
    {
        TLease connection(*this);
        TStatement select(connection, "SELECT answers FROM answers WHERE test_id = ?1 ORDER BY idx");
        select.Bind(1, AID);
        while (select.Step())
            answers->append(select.Bytes(0));
    }
    std::lock_guard lock(FCacheMutex);
    if (generation == FGeneration) {
        // At MaxAnswerSets kept tests, all of them are dropped at once before the new one is kept.
        if (FAnswers.size() >= MaxAnswerSets)
            FAnswers.clear();
        FAnswers.insert(AID, answers);
    }
    return answers;
}

// ---- attempts and results -----------------------------------------------------------------

std::optional<QString> TClassroomStore::StartAttempt(const QString &ATestID, const std::string &APeer, int ABound,
                                                     const QByteArray &APerson, const QByteArray &AQuestions)
{
    std::optional<QString> started;
    // The count and the insert run in one write transaction on the single writer, so two starts
    // from one peer cannot both pass the bound.
    Write([&](sqlite3 *AConnection) {
        started.reset();
        const QString peer = QString::fromStdString(APeer);
        // ABound 0 or less means no bound.
        if (ABound > 0) {
            TStatement count(AConnection, "SELECT count(*) FROM attempts WHERE test_id = ?1 AND peer = ?2");
            count.Bind(1, ATestID).Bind(2, peer);
            // Example: with ABound 3 and three attempts already recorded for this peer, the
            // refused count goes up by one, no attempt is made, and the result stays empty.
            if (count.Step() && count.Integer(0) >= ABound) {
                TStatement refused(AConnection, "INSERT INTO refused_tries (test_id, count) VALUES (?1, 1) "
                                                "ON CONFLICT (test_id) DO UPDATE SET count = count + 1");
                refused.Bind(1, ATestID).Run();
                return;
            }
        }
        TStatement insert(AConnection, "INSERT INTO attempts (test_id, key, peer, created, person, questions) "
                                       "VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT DO NOTHING");
        // A new key that collides with an existing one inserts nothing, sqlite3_changes is then 0,
        // and another key is tried.
        for (;;) {
            const QString key = DatabasePath::NewPushKey();
            insert.Bind(1, ATestID).Bind(2, key).Bind(3, peer).Bind(4, NowMs()).Bind(5, APerson).Bind(6, AQuestions);
            insert.Run();
            insert.Reset();
            if (sqlite3_changes(AConnection) > 0) {
                started = key;
                return;
            }
        }
    });
    return started;
}

std::optional<TClassroomStore::TAttempt> TClassroomStore::Attempt(const QString &ATestID, const QString &AKey) const
{
    TLease connection(*this);
    // finished is set by InsertResult when the attempt's first result is stored.
    TStatement select(connection, "SELECT person, questions, finished FROM attempts WHERE test_id = ?1 AND key = ?2");
    select.Bind(1, ATestID).Bind(2, AKey);
    if (!select.Step())
        return std::nullopt;
    return TAttempt{select.Bytes(0), select.Bytes(1), select.Integer(2) != 0};
}

TClassroomStore::TAttemptCounts TClassroomStore::AttemptCounts(const QString &ATestID) const
{
    TLease connection(*this);
    // One read transaction, so the started, finished and refused counts come from the same state.
    TReadTransaction reading(connection);
    TAttemptCounts counts;
    // sum is NULL when the test has no attempts, hence coalesce.
    TStatement attempts(connection, "SELECT count(*), coalesce(sum(finished), 0) FROM attempts WHERE test_id = ?1");
    attempts.Bind(1, ATestID);
    if (attempts.Step()) {
        counts.Started = attempts.Integer(0);
        counts.Finished = attempts.Integer(1);
    }
    TStatement refused(connection, "SELECT count FROM refused_tries WHERE test_id = ?1");
    refused.Bind(1, ATestID);
    // With no refused_tries row, Refused keeps the value TAttemptCounts starts with.
    if (refused.Step())
        counts.Refused = refused.Integer(0);
    return counts;
}

std::optional<TClassroomStore::TStoredResult> TClassroomStore::Result(const QString &ATestID,
                                                                      const QString &AKey) const
{
    TLease connection(*this);
    TStatement select(connection, "SELECT record, body_hash FROM results WHERE test_id = ?1 AND key = ?2");
    select.Bind(1, ATestID).Bind(2, AKey);
    if (!select.Step())
        return std::nullopt;
    return TStoredResult{select.Bytes(0), select.Bytes(1)};
}

// The first result for a key wins: a later one is not written and gives false. Storing it and
// marking the attempt finished happen in one transaction.
bool TClassroomStore::InsertResult(const QString &ATestID, const QString &AKey, const TStoredResult &AResult,
                                   TStoredResult *AExisting)
{
    bool inserted = false;
    Write([&](sqlite3 *AConnection) {
        TStatement insert(AConnection, "INSERT INTO results (test_id, key, record, body_hash, created) "
                                       "VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT DO NOTHING");
        insert.Bind(1, ATestID).Bind(2, AKey).Bind(3, AResult.Record).Bind(4, AResult.BodyHash).Bind(5, NowMs()).Run();
        inserted = sqlite3_changes(AConnection) > 0;
        if (inserted) {
            TStatement finished(AConnection, "UPDATE attempts SET finished = 1 WHERE test_id = ?1 AND key = ?2");
            finished.Bind(1, ATestID).Bind(2, AKey).Run();
            return;
        }
        // Read in the same transaction, so AExisting is the row that blocked this insert.
        if (AExisting) {
            TStatement select(AConnection, "SELECT record, body_hash FROM results WHERE test_id = ?1 AND key = ?2");
            select.Bind(1, ATestID).Bind(2, AKey);
            if (select.Step())
                *AExisting = TStoredResult{select.Bytes(0), select.Bytes(1)};
        }
    });
    return inserted;
}

// Writes or overwrites a key's record with an empty hash and keeps created; unlike InsertResult,
// it marks no attempt finished.
void TClassroomStore::PutResult(const QString &ATestID, const QString &AKey, const QByteArray &ARecord)
{
    Write([&](sqlite3 *AConnection) {
        TStatement insert(AConnection, "INSERT INTO results (test_id, key, record, body_hash, created) "
                                       "VALUES (?1, ?2, ?3, x'', ?4) ON CONFLICT (test_id, key) DO UPDATE SET "
                                       "record = excluded.record, body_hash = excluded.body_hash");
        insert.Bind(1, ATestID).Bind(2, AKey).Bind(3, ARecord).Bind(4, NowMs()).Run();
    });
}

QList<QPair<QString, QByteArray>> TClassroomStore::Results(const QString &ATestID) const
{
    TLease connection(*this);
    // Every result of a test, in key order.
    TStatement select(connection, "SELECT key, record FROM results WHERE test_id = ?1 ORDER BY key");
    select.Bind(1, ATestID);
    QList<QPair<QString, QByteArray>> results;
    while (select.Step())
        results.append({select.Text(0), select.Bytes(1)});
    return results;
}

QStringList TClassroomStore::ResultTestIDs() const
{
    TLease connection(*this);
    // Tests with at least one result, each once, in id order.
    TStatement select(connection, "SELECT DISTINCT test_id FROM results ORDER BY test_id");
    QStringList ids;
    while (select.Step())
        ids.append(select.Text(0));
    return ids;
}

// ---- the takers' texts ----------------------------------------------------------------------

std::shared_ptr<const QByteArray>
TClassroomStore::CachedOr(const QString &AID, int AIndex,
                          const std::function<std::shared_ptr<const QByteArray>()> &AMake) const
{
    // At most one thread makes a given text at a time; others wait on its shared future and get
    // the same text or the same exception. The text is kept only if no Forget ran while it was
    // made, and a null text is never kept.
    const std::pair<QString, int> key{AID, AIndex};
    std::promise<std::shared_ptr<const QByteArray>> made;
    quint64 generation = 0;
    {
        std::unique_lock lock(FCacheMutex);
        // A hit is returned under the lock, and Cached stamps its last use.
        if (auto cached = Cached(AID, AIndex))
            return cached;
        const auto making = FMaking.find(key);
        if (making != FMaking.end()) {
            // Waited for outside the lock: other texts are made and read meanwhile.
            const auto text = making->second.Text;
            lock.unlock();
            return text.get();
        }
        // FGeneration counts Forget calls for every test, so a Forget of any test keeps this text
        // out of the cache.
        generation = FGeneration;
        FMaking[key] = TMaking{made.get_future().share(), generation};
    }
    // Removes the entry only if it is still this maker's: after a Forget of this test, a newer
    // maker may have registered under the same key.
    const auto finish = [&] {
        std::lock_guard lock(FCacheMutex);
        const auto making = FMaking.find(key);
        if (making != FMaking.end() && making->second.Generation == generation)
            FMaking.erase(making);
    };
    std::shared_ptr<const QByteArray> text;
    try {
        text = AMake();
    } catch (...) {
        // The entry goes before the future fails, so a caller arriving afterwards makes the text
        // anew instead of getting this exception.
        finish();
        made.set_exception(std::current_exception());
        throw;
    }
    {
        std::lock_guard lock(FCacheMutex);
        if (text && generation == FGeneration)
            Cache(AID, AIndex, text);
    }
    // As on failure, the entry goes before the value is set; a caller arriving now finds the text
    // in the cache instead.
    finish();
    made.set_value(text);
    return text;
}

std::shared_ptr<const QByteArray> TClassroomStore::Cached(const QString &AID, int AIndex) const
{
    // Called with FCacheMutex held; each hit stamps the text with the next use number, the order
    // that eviction follows.
    const auto test = FCache.find(AID);
    if (test == FCache.end())
        return nullptr;
    const auto text = test->find(AIndex);
    if (text == test->end())
        return nullptr;
    text->LastUse = ++FUses;
    return text->Text;
}

// The least recently used texts go first when the bytes would pass the bound.
void TClassroomStore::Cache(const QString &AID, int AIndex, std::shared_ptr<const QByteArray> AText) const
{
    const qint64 size = AText->size();
    // A text bigger than the whole bound is never kept.
    if (size > CacheLimitBytes)
        return;
    // Each round scans every kept text for the smallest LastUse. Example: with 120 MB held and a
    // 40 MB text coming, texts are dropped oldest first until at most 110 MB remain.
    while (FCacheBytes + size > CacheLimitBytes && !FCache.isEmpty()) {
        QString oldestTest;
        int oldestIndex = 0;
        quint64 oldestUse = ~quint64(0);
        for (auto test = FCache.cbegin(); test != FCache.cend(); ++test)
            for (auto text = test->cbegin(); text != test->cend(); ++text)
                if (text->LastUse < oldestUse) {
                    oldestUse = text->LastUse;
                    oldestTest = test.key();
                    oldestIndex = text.key();
                }
        auto &texts = FCache[oldestTest];
        FCacheBytes -= texts.value(oldestIndex).Text->size();
        texts.remove(oldestIndex);
        if (texts.isEmpty())
            FCache.remove(oldestTest);
    }
    // Replacing a kept text first gives back its bytes, so FCacheBytes stays the sum of the kept
    // sizes.
    auto &slot = FCache[AID][AIndex];
    if (slot.Text)
        FCacheBytes -= slot.Text->size();
    slot = TCached{std::move(AText), ++FUses};
    FCacheBytes += size;
}

// Bumping the generation keeps texts and answer lists now being made, for any test, from entering
// the cache. The test's answer list and texts are dropped with their bytes. Its makers' entries
// are removed, so the next reader makes a new text instead of waiting for an old one.
void TClassroomStore::Forget(const QString &AID)
{
    std::lock_guard lock(FCacheMutex);
    ++FGeneration;
    FAnswers.remove(AID);
    // Texts being made of the old version are left to their makers; new readers make anew.
    for (auto making = FMaking.begin(); making != FMaking.end();)
        making = making->first.first == AID ? FMaking.erase(making) : std::next(making);
    const auto test = FCache.find(AID);
    if (test == FCache.end())
        return;
    for (const auto &text : *test)
        FCacheBytes -= text.Text->size();
    FCache.erase(test);
}
