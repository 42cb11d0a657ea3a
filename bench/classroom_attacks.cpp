// The classroom server under a hostile student at a second address (a network namespace made
// here, or 127.0.0.2): the server's peak memory under each attack, and how long another student
// waits for a question meanwhile. Prints figures; fails on nothing.

#include "BigTest.h"
#include "server/AttackSite.h"
#include "server/ClassroomSample.h"
#include "server/ServerProcess.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using TClock = Attack::TClock;
const std::string Loopback = "127.0.0.1";

// Takes the values by copy, sorts them and returns the one at index share × size, capped at the
// last. With 10 values, 0.95 gives index 9, the largest; 1.0 gives 10, capped to 9, so it returns
// the maximum. An empty list gives 0.
double Percentile(std::vector<double> AValues, double AShare)
{
    if (AValues.empty())
        return 0;
    std::sort(AValues.begin(), AValues.end());
    return AValues[std::min(AValues.size() - 1, std::size_t(AShare * double(AValues.size())))];
}

// A student at 127.0.0.1 reads questions one after another until AStop; the milliseconds each took
// (a failed read counts as a minute).
std::vector<double> ReadQuestions(quint16 APort, const QByteArray &AId, int AQuestions, const std::atomic<bool> &AStop)
{
    std::vector<double> times;
    // Runs until the caller sets AStop. i % AQuestions cycles over the question indices, so with 4
    // questions the reads go 0, 1, 2, 3, 0, and so on.
    for (int i = 0; !AStop; ++i) {
        const auto started = TClock::now();
        const QByteArray answer = Attack::Exchange(Loopback, Loopback, APort,
                                                   "GET /tests/" + AId + "/test/" + QByteArray::number(i % AQuestions) +
                                                       ".json HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
                                                   60000);
        const double spent = std::chrono::duration<double, std::milli>(TClock::now() - started).count();
        // A read not answered with 200 is recorded as 60000 ms. Failures are not dropped: they
        // push p95 and max up to a minute.
        times.push_back(Attack::Status(answer) == 200 ? spent : 60000);
        // The pause limits the student to about ten reads a second.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return times;
}

// Slow headers from the attacker for ASeconds while a student reads questions.
void SlowHeaders(const Attack::TSite &ASite, TServerProcess &AServer, const QByteArray &AId, int AConnections)
{
    // Resets the peak first, so the peak printed at the end covers this run only.
    Attack::ResetPeak(AServer.Pid());
    std::atomic<bool> stop = false;
    std::vector<double> times;
    int opened = 0;
    {
        // The slow connections exist only inside this block. Its end destroys them, after Opened()
        // has been read.
        const Attack::TSlowClients attack(ASite, AServer.Port(), AConnections, 2000);
        // The second of waiting lets the slow connections open before the student starts timing
        // reads.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        std::thread student([&] { times = ReadQuestions(AServer.Port(), AId, 4, stop); });
        // Five seconds of reads with 100 ms pauses gives at most about fifty samples.
        std::this_thread::sleep_for(std::chrono::seconds(5));
        stop = true;
        student.join();
        opened = attack.Opened();
    }
    std::printf("  %d slow-header connections (%d opened in all): peak %.0f MB; a student's question p95 %.0f ms, "
                "max %.0f ms\n",
                AConnections, opened, Attack::PeakMiB(AServer.Pid()), Percentile(times, 0.95), Percentile(times, 1.0));
}

// ACount requests sent at once from the attacker (or 127.0.0.1) and their answers read.
int Burst(const Attack::TSite &ASite, quint16 APort, const QByteArray &ARequest, int ACount, bool AFromAttacker)
{
    int answered = 0;
    std::thread client([&] {
        // When sending from the second address, the work runs on its own thread, which enters the
        // site first. If entering fails, nothing is sent and 0 is returned.
        if (AFromAttacker && !ASite.Enter())
            return;
        std::vector<int> sockets;
        for (int i = 0; i < ACount; ++i) {
            // Every request is sent before any answer is read, so up to ACount are open at once. A
            // failed connect (negative) stays in the list and is skipped below.
            const int socket = AFromAttacker ? ASite.Connect(APort) : Attack::Connect({}, Loopback, APort);
            if (socket >= 0)
                Attack::Send(socket, ARequest);
            sockets.push_back(socket);
        }
        for (const int socket : sockets) {
            if (socket < 0)
                continue;
            // A socket counts as answered when any bytes come back within 20000 ms, whatever their
            // status.
            answered += Attack::ReadAll(socket, 20000).isEmpty() ? 0 : 1;
            ::close(socket);
        }
    });
    // answered is written only by this thread and is read after the join.
    client.join();
    return answered;
}

// Reads an answer away until the server closes; its size.
qint64 ReadAway(int ASocket)
{
    qint64 total = 0;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t count = ::recv(ASocket, buffer, sizeof(buffer), 0);
        // recv gives 0 when the server closes and a negative value on error or when the caller's
        // receive timeout runs out. Either way the loop ends with the bytes counted so far.
        if (count <= 0)
            return total;
        total += count;
    }
}

// The attacker reads the whole big test four at a time while a student reads its questions.
void WholeTestReads(const Attack::TSite &ASite, TServerProcess &AServer)
{
    TTest big;
    // 100 questions, every second one with a 1600 × 1200 picture.
    FillBigTest(big, true);
    const QByteArray body = big.ToString().toUtf8();
    const auto upload = AServer.Client()->Post("/tests.json?" + AServer.AuthQuery(), body.toStdString(), "application/json");
    const QByteArray id = upload && upload->status == 200
        ? QJsonDocument::fromJson(QByteArray::fromStdString(upload->body)).object().value(QStringLiteral("name")).toString().toUtf8()
        : QByteArray();
    if (id.isEmpty()) {
        std::printf("  the big test was not uploaded: %s\n",
                    upload ? upload->body.substr(0, 200).c_str() : httplib::to_string(upload.error()).c_str());
        return;
    }
    Attack::ResetPeak(AServer.Pid());
    std::atomic<bool> stop = false;
    std::atomic<int> wholeReads = 0;
    std::atomic<qint64> wholeBytes = 0;
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i)
        readers.emplace_back([&] {
            // Each reader enters the site itself, so the whole-test reads come from the second
            // address while the student stays at 127.0.0.1.
            if (!ASite.Enter())
                return;
            while (!stop) {
                // A failed connect ends this reader for the rest of the run.
                const int socket = ASite.Connect(AServer.Port());
                if (socket < 0)
                    return;
                // A 20-second receive timeout keeps ReadAway from blocking past stop when the
                // server stalls.
                timeval wait{20, 0};
                setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
                Attack::Send(socket, "GET /tests/" + id + ".json HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
                wholeBytes += ReadAway(socket);
                ++wholeReads;
                ::close(socket);
            }
        });
    // Two seconds let the four readers get going before the student's reads are timed.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    std::vector<double> times;
    // 100 matches FillBigTest's question count, so the student cycles over every question.
    std::thread student([&] { times = ReadQuestions(AServer.Port(), id, 100, stop); });
    std::this_thread::sleep_for(std::chrono::seconds(10));
    stop = true;
    student.join();
    // A reader sees stop only between reads, so this join can last until its current whole-test
    // read ends.
    for (std::thread &reader : readers)
        reader.join();
    std::printf("  whole %.0f MB test read four at a time (%d reads, %.0f MB sent): a student's question p95 %.0f ms, "
                "max %.0f ms (goal under 300 ms); peak %.0f MB\n",
                double(body.size()) / 1e6, wholeReads.load(), double(wholeBytes.load()) / 1e6, Percentile(times, 0.95),
                Percentile(times, 1.0), Attack::PeakMiB(AServer.Pid()));
}

} // namespace

// Builds its own data folder and server, listening at the site's address. It then runs each
// measurement in turn, resetting the server's peak before each, and stops the server at the end.
void RunAttackBenchmarks(const QString &AProgram)
{
    std::printf("attacks from a second address (goal: server peak under 300 MB):\n");
    Attack::TSite site;
    site.Open();
    std::printf("  %s\n", qPrintable(site.Description()));
    const QTemporaryDir data;
    TServerProcess server(AProgram, data.path() + QStringLiteral("/server"));
    if (!server.Start({QStringLiteral("--listen"), site.Listen()})) {
        std::printf("  the server did not start:\n%s\n", server.Log().constData());
        return;
    }
    // A four-question test for the student's reads. If the upload fails, the id is empty; every
    // read then fails and counts as a minute.
    const auto upload = server.Client()->Post("/tests.json?" + server.AuthQuery(), SampleTestBody(4).toStdString(),
                                              "application/json");
    const QByteArray id = upload && upload->status == 200
        ? QJsonDocument::fromJson(QByteArray::fromStdString(upload->body)).object().value(QStringLiteral("name")).toString().toUtf8()
        : QByteArray();
    std::printf("  server at rest: peak %.0f MB\n", Attack::PeakMiB(server.Pid()));

    // The same measurement at two sizes: 48 connections, then 500.
    SlowHeaders(site, server, id, 48);
    SlowHeaders(site, server, id, 500);

    Attack::ResetPeak(server.Pid());
    int answered = Burst(site, server.Port(), Attack::MultiRangeRequest("/app.js", 2700), 48, true);
    std::printf("  48 requests for app.js in 2,700 ranges each (%d answered, the rest closed past the address's "
                "bound): peak %.0f MB\n",
                answered, Attack::PeakMiB(server.Pid()));

    Attack::ResetPeak(server.Pid());
    answered = Burst(site, server.Port(),
                     "POST /tests.json?auth=wrong HTTP/1.1\r\nHost: x\r\nContent-Length: 536870912\r\n\r\n{", 4, false);
    std::printf("  4 wrong secrets with 512 MB bodies (%d answered): peak %.0f MB\n", answered,
                Attack::PeakMiB(server.Pid()));

    WholeTestReads(site, server);
    server.Terminate();
    if (qEnvironmentVariableIsSet("EXAMORA_BENCH_LOG"))
        std::fprintf(stderr, "%s", server.Log().constData());
}
