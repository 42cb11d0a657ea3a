#include "server/ClassroomStore.h"

#include <QDateTime>

#include <utility>

#include <sqlite3.h>

namespace {

// Enough for the takers' texts of a class's test: a 20 MB test's questions, its questions'
// array and its document.
constexpr qint64 CacheLimitBytes = 80LL * 1024 * 1024;
constexpr int BusyTimeoutMs = 30000;
constexpr size_t MaxIdleConnections = 8;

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
CREATE TABLE IF NOT EXISTS results (
  test_id TEXT NOT NULL,
  key TEXT NOT NULL,
  record BLOB NOT NULL,
  body_hash BLOB NOT NULL,
  created INTEGER NOT NULL,
  PRIMARY KEY (test_id, key));
)sql";

QString SqliteMessage(sqlite3 *AConnection)
{
    return QString::fromUtf8(AConnection ? sqlite3_errmsg(AConnection) : "out of memory");
}

// A question's text with its picture put back as the first member.
QByteArray WithPicture(const QByteArray &AQuestion, const QByteArray &APicture)
{
    if (APicture.isNull())
        return AQuestion;
    QByteArray text;
    text.reserve(AQuestion.size() + APicture.size() + 12);
    text.append("{\"image\":\"").append(APicture).append('"');
    if (AQuestion.size() > 2)
        text.append(',').append(QByteArrayView(AQuestion).sliced(1));
    else
        text.append('}');
    return text;
}

[[noreturn]] void Fail(sqlite3 *AConnection)
{
    throw EStoreError(QStringLiteral("Ошибка базы данных: %1").arg(SqliteMessage(AConnection)));
}

void Exec(sqlite3 *AConnection, const char *ASql)
{
    if (sqlite3_exec(AConnection, ASql, nullptr, nullptr, nullptr) != SQLITE_OK)
        Fail(AConnection);
}

// One prepared statement, finalized on every way out.
class TStatement
{
public:
    TStatement(sqlite3 *AConnection, const char *ASql) : FConnection(AConnection)
    {
        if (sqlite3_prepare_v2(AConnection, ASql, -1, &FStatement, nullptr) != SQLITE_OK)
            Fail(AConnection);
    }
    ~TStatement() { sqlite3_finalize(FStatement); }
    TStatement(const TStatement &) = delete;
    TStatement &operator=(const TStatement &) = delete;

    TStatement &Bind(int AIndex, const QString &AText)
    {
        const QByteArray utf8 = AText.toUtf8();
        Check(sqlite3_bind_text64(FStatement, AIndex, utf8.constData(), sqlite3_uint64(utf8.size()),
                                  SQLITE_TRANSIENT, SQLITE_UTF8));
        return *this;
    }
    TStatement &BindOrNull(int AIndex, const QByteArray &ABytes)
    {
        if (ABytes.isNull()) {
            Check(sqlite3_bind_null(FStatement, AIndex));
            return *this;
        }
        return Bind(AIndex, ABytes);
    }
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
        const int code = sqlite3_step(FStatement);
        if (code == SQLITE_ROW)
            return true;
        if (code != SQLITE_DONE)
            Fail(FConnection);
        return false;
    }
    void Run()
    {
        while (Step()) {
        }
    }
    void Reset()
    {
        sqlite3_reset(FStatement);
        sqlite3_clear_bindings(FStatement);
    }

    QByteArray Bytes(int AColumn) const
    {
        const void *data = sqlite3_column_blob(FStatement, AColumn);
        const int size = sqlite3_column_bytes(FStatement, AColumn);
        return data ? QByteArray(static_cast<const char *>(data), size) : QByteArray("");
    }
    // Null for NULL.
    QByteArray BytesOrNull(int AColumn) const
    {
        return sqlite3_column_type(FStatement, AColumn) == SQLITE_NULL ? QByteArray() : Bytes(AColumn);
    }
    QString Text(int AColumn) const
    {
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

// BEGIN IMMEDIATE ... COMMIT, rolled back when left by an exception.
class TTransaction
{
public:
    explicit TTransaction(sqlite3 *AConnection) : FConnection(AConnection)
    {
        Exec(AConnection, "BEGIN IMMEDIATE");
    }
    ~TTransaction()
    {
        if (!FDone)
            sqlite3_exec(FConnection, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void Commit()
    {
        Exec(FConnection, "COMMIT");
        FDone = true;
    }

private:
    sqlite3 *FConnection;
    bool FDone = false;
};

// A consistent view of the database for several reads.
class TReadTransaction
{
public:
    explicit TReadTransaction(sqlite3 *AConnection) : FConnection(AConnection) { Exec(AConnection, "BEGIN"); }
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
    explicit TLease(const TClassroomStore &AStore) : FStore(AStore), FConnection(AStore.Acquire()) {}
    ~TLease() { FStore.Release(FConnection); }
    TLease(const TLease &) = delete;
    TLease &operator=(const TLease &) = delete;
    operator sqlite3 *() const { return FConnection; }

private:
    const TClassroomStore &FStore;
    sqlite3 *FConnection;
};

TClassroomStore::TClassroomStore(const QString &AFileName) : FFileName(AFileName) {}

TClassroomStore::~TClassroomStore()
{
    for (sqlite3 *connection : FIdle)
        sqlite3_close_v2(connection);
}

bool TClassroomStore::Open(QString *AReason)
{
    try {
        TLease connection(*this);
        Exec(connection, Schema);
        return true;
    } catch (const EStoreError &error) {
        if (AReason)
            *AReason = QStringLiteral("Не удалось открыть базу данных сервера %1: %2")
                           .arg(FFileName, QString::fromStdString(error.what()));
        return false;
    }
}

sqlite3 *TClassroomStore::Connect() const
{
    sqlite3 *connection = nullptr;
    const int code = sqlite3_open_v2(FFileName.toUtf8().constData(), &connection,
                                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (code != SQLITE_OK) {
        const QString message = SqliteMessage(connection);
        sqlite3_close_v2(connection);
        throw EStoreError(message);
    }
    try {
        sqlite3_busy_timeout(connection, BusyTimeoutMs);
        // WAL lets reads run beside a write; FULL syncs the log at every commit, so an answered
        // write survives a killed process and a power cut.
        Exec(connection, "PRAGMA journal_mode=WAL");
        Exec(connection, "PRAGMA synchronous=FULL");
    } catch (...) {
        sqlite3_close_v2(connection);
        throw;
    }
    return connection;
}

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

void TClassroomStore::ReplaceTest(const QString &AID, const TTestHead &AHead, int ACount,
                                  const std::function<TQuestionTexts(int)> &AQuestion)
{
    {
        std::lock_guard writing(FWriteMutex);
        TLease connection(*this);
        TTransaction transaction(connection);
        const qint64 now = NowMs();
        TStatement head(connection, "INSERT INTO tests (id, meta, has_questions, created, updated) "
                                    "VALUES (?1, ?2, ?3, ?4, ?4) ON CONFLICT (id) DO UPDATE SET "
                                    "meta = excluded.meta, has_questions = excluded.has_questions, "
                                    "updated = excluded.updated");
        head.Bind(1, AID).Bind(2, AHead.Meta).Bind(3, qint64(AHead.HasQuestions)).Bind(4, now).Run();
        TStatement(connection, "DELETE FROM questions WHERE test_id = ?1").Bind(1, AID).Run();
        TStatement insert(connection, "INSERT INTO questions (test_id, idx, full, student, picture, answers) "
                                      "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
        for (int i = 0; i < ACount; ++i) {
            const TQuestionTexts texts = AQuestion(i);
            insert.Bind(1, AID).Bind(2, qint64(i)).Bind(3, texts.Full).Bind(4, texts.Student);
            insert.BindOrNull(5, texts.Picture).Bind(6, texts.Answers);
            insert.Run();
            insert.Reset();
        }
        transaction.Commit();
    }
    Forget(AID);
}

std::optional<TClassroomStore::TTestHead> TClassroomStore::TestHead(const QString &AID) const
{
    TLease connection(*this);
    return ReadHead(connection, AID);
}

std::optional<TClassroomStore::TTestHead> TClassroomStore::ReadHead(sqlite3 *AConnection, const QString &AID)
{
    TStatement select(AConnection, "SELECT meta, has_questions, "
                                  "(SELECT count(*) FROM questions WHERE test_id = ?1) FROM tests WHERE id = ?1");
    select.Bind(1, AID);
    if (!select.Step())
        return std::nullopt;
    return TTestHead{select.Bytes(0), select.Integer(1) != 0, int(select.Integer(2))};
}

QStringList TClassroomStore::TestIDs() const
{
    TLease connection(*this);
    TStatement select(connection, "SELECT id FROM tests ORDER BY id");
    QStringList ids;
    while (select.Step())
        ids.append(select.Text(0));
    return ids;
}

std::shared_ptr<const QByteArray> TClassroomStore::Question(const QString &AID, int AIndex, TView AView) const
{
    if (AIndex < 0)
        return nullptr;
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
    return AView == TView::Student ? CachedOr(AID, AIndex, read) : read();
}

void TClassroomStore::AppendQuestions(sqlite3 *AConnection, QByteArray &AOut, const QString &AID, TView AView)
{
    TStatement select(AConnection, AView == TView::Student
                                      ? "SELECT student, picture FROM questions WHERE test_id = ?1 ORDER BY idx"
                                      : "SELECT full, picture FROM questions WHERE test_id = ?1 ORDER BY idx");
    select.Bind(1, AID);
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
        if (!head->HasQuestions)
            return std::make_shared<const QByteArray>(head->Meta);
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

QList<QByteArray> TClassroomStore::QuestionAnswers(const QString &AID) const
{
    TLease connection(*this);
    TStatement select(connection, "SELECT answers FROM questions WHERE test_id = ?1 ORDER BY idx");
    select.Bind(1, AID);
    QList<QByteArray> answers;
    while (select.Step())
        answers.append(select.Bytes(0));
    return answers;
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

bool TClassroomStore::InsertResult(const QString &ATestID, const QString &AKey, const TStoredResult &AResult,
                                   TStoredResult *AExisting)
{
    std::lock_guard writing(FWriteMutex);
    TLease connection(*this);
    TStatement insert(connection, "INSERT INTO results (test_id, key, record, body_hash, created) "
                                  "VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT DO NOTHING");
    insert.Bind(1, ATestID).Bind(2, AKey).Bind(3, AResult.Record).Bind(4, AResult.BodyHash).Bind(5, NowMs()).Run();
    if (sqlite3_changes(connection) > 0)
        return true;
    if (AExisting) {
        TStatement select(connection, "SELECT record, body_hash FROM results WHERE test_id = ?1 AND key = ?2");
        select.Bind(1, ATestID).Bind(2, AKey);
        if (select.Step())
            *AExisting = TStoredResult{select.Bytes(0), select.Bytes(1)};
    }
    return false;
}

void TClassroomStore::PutResult(const QString &ATestID, const QString &AKey, const QByteArray &ARecord)
{
    std::lock_guard writing(FWriteMutex);
    TLease connection(*this);
    TStatement insert(connection, "INSERT INTO results (test_id, key, record, body_hash, created) "
                                  "VALUES (?1, ?2, ?3, x'', ?4) ON CONFLICT (test_id, key) DO UPDATE SET "
                                  "record = excluded.record, body_hash = excluded.body_hash");
    insert.Bind(1, ATestID).Bind(2, AKey).Bind(3, ARecord).Bind(4, NowMs()).Run();
}

QList<QPair<QString, QByteArray>> TClassroomStore::Results(const QString &ATestID) const
{
    TLease connection(*this);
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
    TStatement select(connection, "SELECT DISTINCT test_id FROM results ORDER BY test_id");
    QStringList ids;
    while (select.Step())
        ids.append(select.Text(0));
    return ids;
}

std::shared_ptr<const QByteArray>
TClassroomStore::CachedOr(const QString &AID, int AIndex,
                          const std::function<std::shared_ptr<const QByteArray>()> &AMake) const
{
    if (auto cached = Cached(AID, AIndex))
        return cached;
    std::lock_guard making(FMakeMutex);
    if (auto cached = Cached(AID, AIndex))
        return cached;
    quint64 generation = 0;
    {
        std::lock_guard lock(FCacheMutex);
        generation = FGeneration;
    }
    std::shared_ptr<const QByteArray> text = AMake();
    if (text)
        Cache(AID, AIndex, generation, text);
    return text;
}

std::shared_ptr<const QByteArray> TClassroomStore::Cached(const QString &AID, int AIndex) const
{
    std::lock_guard lock(FCacheMutex);
    const auto test = FCache.constFind(AID);
    return test == FCache.cend() ? nullptr : test->value(AIndex);
}

void TClassroomStore::Cache(const QString &AID, int AIndex, quint64 AGeneration,
                            std::shared_ptr<const QByteArray> AText) const
{
    const qint64 size = AText->size();
    if (size > CacheLimitBytes / 3)
        return;
    std::lock_guard lock(FCacheMutex);
    if (AGeneration != FGeneration)
        return;
    // Simple and bounded: when full, start again; the texts being sent live on in their answers.
    if (FCacheBytes + size > CacheLimitBytes) {
        FCache.clear();
        FCacheBytes = 0;
    }
    auto &slot = FCache[AID][AIndex];
    if (slot)
        FCacheBytes -= slot->size();
    slot = std::move(AText);
    FCacheBytes += size;
}

void TClassroomStore::Forget(const QString &AID)
{
    std::lock_guard lock(FCacheMutex);
    ++FGeneration;
    const auto test = FCache.find(AID);
    if (test == FCache.end())
        return;
    for (const auto &text : *test)
        FCacheBytes -= text->size();
    FCache.erase(test);
}
