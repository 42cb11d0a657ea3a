// The classroom server under a class: the real examora-server on 127.0.0.1 with a 20-question
// test of about 20 MB (10 photo-like pictures), and 200 students at once, each reading the
// test question by question and sending a result. A class reads each question for a while (half
// a second to a second and a half here, far less than a real student); a second class never
// pauses, to show the server saturated. Prints throughput, latency, the server's peak memory and
// how many acknowledged results are stored; then kills the server in the middle of a third class
// and counts what survived. Prints figures only; fails on nothing
// but a server that cannot start.

#include "BigTest.h"
#include "ResidentMemory.h"
#include "server/ClassroomSample.h"
#include "server/DatabasePath.h"
#include "server/ServerProcess.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>


#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <unistd.h>
#include <vector>

// bench/classroom_attacks.cpp: the server under a hostile student at a second address.
void RunAttackBenchmarks(const QString &AProgram);

namespace {

using TClock = std::chrono::steady_clock;

// EXAMORA_BENCH_STUDENTS sets another class size.
const int Students = qEnvironmentVariableIsSet("EXAMORA_BENCH_STUDENTS") ? qEnvironmentVariableIntValue("EXAMORA_BENCH_STUDENTS") : 200;
constexpr int Questions = 20;

struct TStudentLog
{
    std::vector<double> Milliseconds;
    int Failed = 0;
    bool Acknowledged = false;
    QString Key;
};

double PeakMiB(qint64 APid)
{
    return ResidentMemory::StatusMiB("VmHWM:", APid);
}

// One student's session on one keep-alive connection; answers are counted, not kept.
void TakeTest(quint16 APort, const std::string &ATestID, std::atomic<int> &AStart, TStudentLog &ALog,
              std::atomic<int> &AAcknowledged, bool APause)
{
    // Reading a question: 0.5 to 1.5 s.
    const auto read = [APause] {
        if (APause)
            std::this_thread::sleep_for(std::chrono::milliseconds(500 + QRandomGenerator::global()->bounded(1000)));
    };
    httplib::Client client("127.0.0.1", APort);
    client.set_keep_alive(true);
    client.set_read_timeout(60);
    client.set_write_timeout(60);
    client.set_connection_timeout(60);
    const auto discard = [](const char *, size_t) { return true; };
    const auto timed = [&](auto ARequest) {
        const auto started = TClock::now();
        httplib::Result answer = ARequest();
        // A kept connection the server closed as the request went out: a browser sends the
        // request again on a new connection, and so does the student here.
        if (!answer && answer.error() != httplib::Error::Connection)
            answer = ARequest();
        ALog.Milliseconds.push_back(std::chrono::duration<double, std::milli>(TClock::now() - started).count());
        const bool ok = answer && answer->status == 200;
        ALog.Failed += ok ? 0 : 1;
        return ok;
    };
    while (AStart.load() == 0)
        std::this_thread::yield();

    const std::string base = "/tests/" + ATestID;
    if (!timed([&] { return client.Get(base + ".json?shallow=true", discard); }) ||
        !timed([&] { return client.Get(base + "/test.json?shallow=true", discard); }))
        return;
    for (int i = 0; i < Questions; ++i) {
        if (!timed([&] { return client.Get(base + "/test/" + std::to_string(i) + ".json", discard); }))
            return;
        read();
    }
    std::string attempt;
    if (!timed([&] {
            auto answer = client.Post("/attempts/" + ATestID + ".json", R"({"surname":"Ученик","name":"Пётр","group":"7Б"})",
                                      "application/json");
            if (answer)
                attempt = answer->body;
            return answer;
        }))
        return;
    ALog.Key = QJsonDocument::fromJson(QByteArray::fromStdString(attempt)).object().value(QStringLiteral("key")).toString();
    const QByteArray result = SampleResultBody(QString::fromStdString(ATestID), ALog.Key, Questions, 15,
                                               QStringLiteral("Ученик"));
    ALog.Acknowledged = timed([&] {
        return client.Put("/results/" + ATestID + "/" + ALog.Key.toStdString() + ".json", result.toStdString(),
                          "application/json");
    });
    if (ALog.Acknowledged)
        ++AAcknowledged;
}

// Runs a class; with AKillAfter > 0 the server is killed once that many results are acknowledged.
std::vector<TStudentLog> RunClass(TServerProcess &AServer, const std::string &ATestID, int AKillAfter, bool APause,
                                  double &ASeconds)
{
    std::vector<TStudentLog> logs(Students);
    std::atomic<int> start = 0;
    std::atomic<int> acknowledged = 0;
    std::vector<std::thread> students;
    for (int i = 0; i < Students; ++i)
        students.emplace_back(TakeTest, AServer.Port(), ATestID, std::ref(start), std::ref(logs[std::size_t(i)]),
                              std::ref(acknowledged), APause);
    const auto started = TClock::now();
    start = 1;
    if (AKillAfter > 0) {
        while (acknowledged.load() < AKillAfter && TClock::now() - started < std::chrono::minutes(2))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        AServer.Kill();
    }
    for (std::thread &student : students)
        student.join();
    ASeconds = std::chrono::duration<double>(TClock::now() - started).count();
    return logs;
}

QJsonObject StoredResults(TServerProcess &AServer, const std::string &ATestID)
{
    const auto answer = AServer.Client()->Get("/results/" + ATestID + ".json?" + AServer.AuthQuery());
    return answer && answer->status == 200 ? QJsonDocument::fromJson(QByteArray::fromStdString(answer->body)).object()
                                           : QJsonObject();
}

double Percentile(std::vector<double> AValues, double AShare)
{
    if (AValues.empty())
        return 0;
    std::sort(AValues.begin(), AValues.end());
    return AValues[std::min(AValues.size() - 1, std::size_t(AShare * double(AValues.size())))];
}

// The CPU seconds the process has used, user and system.
double CpuSeconds(qint64 APid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(APid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? (fields[11].toDouble() + fields[12].toDouble()) / double(sysconf(_SC_CLK_TCK)) : 0;
}

// AConnections students at once, each starting attempts and sending their results as fast as
// the server answers: results per second and the latency of each (its attempt and its result).
void ReportResultRate(TServerProcess &AServer, const std::string &AID, int AConnections)
{
    constexpr int Rounds = 10;
    std::vector<std::vector<double>> times(static_cast<std::size_t>(AConnections));
    std::atomic<int> start = 0;
    std::atomic<int> failed = 0;
    std::vector<std::thread> students;
    for (int i = 0; i < AConnections; ++i) {
        students.emplace_back([&, i] {
            httplib::Client client("127.0.0.1", AServer.Port());
            client.set_keep_alive(true);
            // As browsers do: a request's body is not held back waiting for the head's ACK.
            client.set_tcp_nodelay(true);
            client.set_read_timeout(120);
            client.set_connection_timeout(60);
            while (start.load() == 0)
                std::this_thread::yield();
            for (int round = 0; round < Rounds; ++round) {
                const auto started = TClock::now();
                const auto attempt = client.Post("/attempts/" + AID + ".json", R"({"surname":"Ученик","name":"Пётр"})",
                                                 "application/json");
                const QString key = attempt && attempt->status == 200
                    ? QJsonDocument::fromJson(QByteArray::fromStdString(attempt->body)).object().value(QStringLiteral("key")).toString()
                    : QString();
                const auto put = [&] {
                    return client.Put("/results/" + AID + "/" + key.toStdString() + ".json",
                                      SampleResultBody(QString::fromStdString(AID), key, Questions, 15).toStdString(),
                                      "application/json");
                };
                if (key.isEmpty())
                    ++failed;
                else if (const auto answer = put(); !answer || answer->status != 200)
                    ++failed;
                times[std::size_t(i)].push_back(std::chrono::duration<double, std::milli>(TClock::now() - started).count());
            }
        });
    }
    const double cpuBefore = CpuSeconds(AServer.Pid());
    const auto started = TClock::now();
    start = 1;
    for (std::thread &student : students)
        student.join();
    const double seconds = std::chrono::duration<double>(TClock::now() - started).count();
    const double cpu = CpuSeconds(AServer.Pid()) - cpuBefore;
    std::vector<double> all;
    for (const auto &each : times)
        all.insert(all.end(), each.begin(), each.end());
    std::printf("results, %d connections: %.0f results/s (before server-issued attempts: 49/s), %d failed; "
                "ms per attempt and result: p50 %.0f, p95 %.0f, p99 %.0f\n",
                AConnections, double(all.size() - std::size_t(failed.load())) / seconds, failed.load(),
                Percentile(all, 0.5), Percentile(all, 0.95), Percentile(all, 0.99));
    std::printf("  server CPU per attempt and result: %.2f ms\n", cpu * 1000 / double(std::max<std::size_t>(1, all.size())));
}

// A 100 MB test's whole document read by 4 students at once while another reads the 20 MB test's
// questions: the document is made once and shared, and the other reads do not wait for it.
void ReportBigDocument(TServerProcess &AServer, const std::string &AOtherID)
{
    const QByteArray test = SampleTestBody(50, [](int AIndex) { return PhotoLike(1200, 900, quint32(100 + AIndex)); });
    const auto upload = AServer.Client()->Post("/tests.json?" + AServer.AuthQuery(), test.toStdString(), "application/json");
    const std::string id = upload && upload->status == 200
        ? QJsonDocument::fromJson(QByteArray::fromStdString(upload->body)).object().value(QStringLiteral("name")).toString().toStdString()
        : std::string();
    if (id.empty())
        return;
    std::atomic<bool> reading = true;
    std::vector<double> questions;
    std::thread other([&] {
        httplib::Client client("127.0.0.1", AServer.Port());
        client.set_read_timeout(120);
        for (int i = 0; reading; ++i) {
            const auto started = TClock::now();
            client.Get("/tests/" + AOtherID + "/test/" + std::to_string(i % Questions) + ".json", [](const char *, size_t) { return true; });
            questions.push_back(std::chrono::duration<double, std::milli>(TClock::now() - started).count());
        }
    });
    const auto started = TClock::now();
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i)
        readers.emplace_back([&] {
            httplib::Client client("127.0.0.1", AServer.Port());
            client.set_read_timeout(300);
            client.Get("/tests/" + id + ".json", [](const char *, size_t) { return true; });
        });
    for (std::thread &reader : readers)
        reader.join();
    const double seconds = std::chrono::duration<double>(TClock::now() - started).count();
    reading = false;
    other.join();
    std::printf("a %.0f MB test read whole by 4 at once: %.1f s; meanwhile %zu question reads of another test, "
                "p50 %.0f ms, max %.0f ms; server peak memory %.0f MB\n",
                double(test.size()) / 1e6, seconds, questions.size(), Percentile(questions, 0.5),
                Percentile(questions, 1.0), PeakMiB(AServer.Pid()));
}

// Runs one class and prints its figures; the number of results stored after it.
qsizetype ReportClass(TServerProcess &AServer, const std::string &AID, bool APause, qsizetype AStoredBefore)
{
    double seconds = 0;
    const std::vector<TStudentLog> logs = RunClass(AServer, AID, 0, APause, seconds);
    std::vector<double> latencies;
    int failed = 0;
    int acknowledged = 0;
    for (const TStudentLog &log : logs) {
        latencies.insert(latencies.end(), log.Milliseconds.begin(), log.Milliseconds.end());
        failed += log.Failed;
        acknowledged += log.Acknowledged ? 1 : 0;
    }
    const double peak = PeakMiB(AServer.Pid());
    const QJsonObject stored = StoredResults(AServer, AID);
    std::printf("%s, class of %d: %zu requests in %.1f s, %.0f requests/s, %d failed\n",
                APause ? "reading each question" : "no pauses (saturated)", Students, latencies.size(), seconds,
                double(latencies.size()) / seconds, failed);
    std::printf("  latency ms: p50 %.0f, p95 %.0f, p99 %.0f, max %.0f\n", Percentile(latencies, 0.5),
                Percentile(latencies, 0.95), Percentile(latencies, 0.99), Percentile(latencies, 1.0));
    // Students who never pause are always waiting for an answer: by Little's law the mean latency
    // is the number waiting over the throughput, whatever the server does.
    double total = 0;
    for (const double milliseconds : latencies)
        total += milliseconds;
    std::printf("  mean latency %.0f ms; on average %.0f students waiting for an answer at once\n",
                total / double(std::max<std::size_t>(1, latencies.size())), total / 1000.0 / seconds);
    std::printf("  server peak memory so far (VmHWM): %.0f MB\n", peak);
    std::printf("  results acknowledged %d, stored %lld\n", acknowledged,
                static_cast<long long>(stored.size() - AStoredBefore));
    return stored.size();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QTemporaryDir data;
    const QString folder = data.path() + QStringLiteral("/server");
    TServerProcess server(QStringLiteral(EXAMORA_SERVER), folder);
    // EXAMORA_BENCH_SERVER_ARGS: more options for the server, to compare its settings. The whole
    // class comes from 127.0.0.1: attempts are not bounded.
    const QStringList serverOptions = QStringList{QStringLiteral("--attempts"), QStringLiteral("0")} +
        qEnvironmentVariable("EXAMORA_BENCH_SERVER_ARGS").split(u' ', Qt::SkipEmptyParts);
    if (!server.Start(serverOptions)) {
        std::fprintf(stderr, "the server did not start:\n%s\n", server.Log().constData());
        return 1;
    }

    const QByteArray test = SampleTestBody(Questions, [](int AIndex) {
        return AIndex % 2 == 0 ? PhotoLike(1200, 900, quint32(AIndex)) : QImage();
    });
    const auto upload = server.Client()->Post("/tests.json?" + server.AuthQuery(), test.toStdString(), "application/json");
    const std::string id = upload && upload->status == 200
        ? QJsonDocument::fromJson(QByteArray::fromStdString(upload->body)).object().value(QStringLiteral("name")).toString().toStdString()
        : std::string();
    if (id.empty()) {
        std::fprintf(stderr, "the test was not uploaded: %s\n", upload ? upload->body.c_str() : httplib::to_string(upload.error()).c_str());
        return 1;
    }
    std::printf("test: %d questions, %.1f MB uploaded; server peak memory so far %.0f MB\n", Questions,
                double(test.size()) / 1e6, PeakMiB(server.Pid()));

    for (const int connections : {50, 200})
        ReportResultRate(server, id, connections);
    if (!qEnvironmentVariableIsSet("EXAMORA_BENCH_SMALL"))
        ReportBigDocument(server, id);
    qsizetype storedCount = StoredResults(server, id).size();
    storedCount = ReportClass(server, id, true, storedCount);
    storedCount = ReportClass(server, id, false, storedCount);
    if (qEnvironmentVariableIsSet("EXAMORA_BENCH_LOG"))
        std::fprintf(stderr, "%s", server.Log().constData());

    // The third class: the server dies by SIGKILL when half the results are in.
    double seconds = 0;
    const std::vector<TStudentLog> killed = RunClass(server, id, Students / 2, false, seconds);
    server.Start(serverOptions, true);
    const QJsonObject afterKill = StoredResults(server, id);
    int acknowledgedBeforeKill = 0;
    int storedOfThem = 0;
    for (const TStudentLog &log : killed) {
        if (!log.Acknowledged)
            continue;
        ++acknowledgedBeforeKill;
        storedOfThem += afterKill.contains(log.Key) ? 1 : 0;
    }
    const qsizetype storedOfKilled = afterKill.size() - storedCount;
    server.Terminate();
    if (qEnvironmentVariableIsSet("EXAMORA_BENCH_LOG"))
        std::fprintf(stderr, "%s", server.Log().constData());
    std::printf("kill -9 in the middle: acknowledged %d, of them stored %d (stored of that class %lld)\n",
                acknowledgedBeforeKill, storedOfThem, static_cast<long long>(storedOfKilled));
    std::printf("integrity_check: %s\n", qPrintable(TServerProcess::IntegrityCheck(ClassroomPlace::DatabaseFileName(folder))));
    RunAttackBenchmarks(QStringLiteral(EXAMORA_SERVER));
    return 0;
}
