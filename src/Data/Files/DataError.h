#pragma once

#include <QString>
#include <stdexcept>

// An expected failure of reading or writing data (bad JSON, a picture that is no image,
// an unreadable file). The message is a Russian text fit to show to the user.
class EDataError : public std::runtime_error
{
public:
    explicit EDataError(const QString &AMessage)
        : std::runtime_error(AMessage.toStdString()), FMessage(AMessage)
    {
    }
    QString Message() const { return FMessage; }

private:
    QString FMessage;
};
