#pragma once

// Where the classroom server keeps its data and its secret. The server makes the secret at its
// first start; the editor and examora-cli read it from the same folder to speak as the teacher.

#include <QString>

namespace ClassroomPlace {

constexpr quint16 DefaultPort = 8737;

// The application data folder's "examora/server".
QString DefaultDataFolder();
QString SecretFileName(const QString &AFolder);
QString DatabaseFileName(const QString &AFolder);

// The folder made readable by its owner only; false with the reason in Russian.
bool PrepareFolder(const QString &AFolder, QString *AReason = nullptr);
// The secret kept in AFolder; empty when there is none, it cannot be read, or it is no secret of
// ours (empty or cut short).
QString ReadSecret(const QString &AFolder);
// The kept secret, or a new random one written (owner-only from its creation, atomically) when
// there is none; empty with the reason in Russian when it can be neither read nor made.
QString EnsureSecret(const QString &AFolder, QString *AReason = nullptr);

} // namespace ClassroomPlace
