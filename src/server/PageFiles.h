#pragma once

// The takers' page as the server hands it out: its four files, read once from the program's
// resources and then shared by every answer. The page finds no config.json here and so takes
// its own origin for the database.

#include <QByteArray>

#include <memory>
#include <string>

struct TPageFile
{
    QByteArray ContentType;
    std::shared_ptr<const QByteArray> Body;
};

class TPageFiles
{
public:
    // Reads the files from the resources; false when one is missing.
    bool Load();

    // The file a GET of APath (without the query) asks for, or nullptr: "/", "/index.html" and
    // every "/t/..." link are the page itself.
    const TPageFile *Find(const std::string &APath) const;

private:
    TPageFile FIndex;
    TPageFile FApp;
    TPageFile FScoring;
    TPageFile FStyle;
};
