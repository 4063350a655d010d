#pragma once

#include <QCoroTask>
#include <QString>
#include <stdexcept>

struct FirebaseOptions {
    QString apiKey;
    QString appId;
    QString messagingSenderId;
    QString projectId;
    QString authDomain;
    QString storageBucket;
};

class FirebaseException : public std::runtime_error {
public:
    FirebaseException(QString code, QString message)
        : std::runtime_error((code + ": " + message).toStdString()),
          code(std::move(code)),
          message(std::move(message)) {}
    QString code;
    QString message;
};

// The Firebase core facility. On the desktop there is no Firebase kit: the
// default app is a record of its options, and messaging stays inactive.
class FirebaseCore {
public:
    virtual ~FirebaseCore() = default;
    virtual bool hasDefaultApp() const { return m_initialised; }
    virtual QCoro::Task<> initializeDefaultApp(FirebaseOptions options);

private:
    bool m_initialised = false;
    FirebaseOptions m_options;
};
