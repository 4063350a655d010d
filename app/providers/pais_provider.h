#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

// The signed-in consultant's country for the whole process: currency,
// price column, phone prefix and document types follow it.
class PaisProvider : public QObject {
    Q_OBJECT
public:
    static PaisProvider& instance();

    QString pais() const { return m_pais; }
    bool isLoaded() const { return m_loaded; }

    QCoro::Task<> initialize();
    QCoro::Task<> setPais(QString code, bool persist = true);

    static QString _normalize(const QString& code);

    // Back to the state of a new process (tests only).
    void resetForTesting();

Q_SIGNALS:
    void changed();

private:
    PaisProvider() = default;
    QString m_pais = QStringLiteral("CO");
    bool m_loaded = false;
};
