#pragma once

#include <QString>
#include <QWidget>
#include <optional>
#include <utility>

#include <exception>

// Full-page notice shown in place of a list that failed to load.
class QLabel;
class QPushButton;

class NoConnectionWidget : public QWidget {
    Q_OBJECT
public:
    // What she is told to look at: her connection, or an answer that
    // arrived but could not be read (her connection works).
    enum class Fallo { Conexion, DatosIlegibles };

    explicit NoConnectionWidget(QWidget* parent = nullptr);

    void setFallo(Fallo fallo);
    void setFallo(const std::exception& e) { setFallo(falloDe(e)); }
    // For a failure known only by whether its answer was unreadable.
    void setIlegible(bool ilegible) { setFallo(ilegible ? Fallo::DatosIlegibles : Fallo::Conexion); }
    Fallo fallo() const { return m_fallo; }
    static Fallo falloDe(const std::exception& e);
    QString texto() const;

    // Shows "Reintentar", which emits retryRequested: a page that failed to
    // load is never a dead end.
    void offerRetry(bool offer = true);
    QPushButton* retryButton() const { return m_retry; }

Q_SIGNALS:
    void retryRequested();

private:
    Fallo m_fallo = Fallo::Conexion;
    QLabel* m_label = nullptr;
    QPushButton* m_retry = nullptr;
};

// One-line error notice, the content of error snack bars.
class NoConnectionLiteWidget : public QWidget {
    Q_OBJECT
public:
    // How much of a long message shows: two lines then an ellipsis, or all
    // of it (a text saying that a try may be stored and a retry is safe).
    enum class Largo { DosLineas, Entero };
    explicit NoConnectionLiteWidget(std::optional<QString> message = std::nullopt, QWidget* parent = nullptr)
        : NoConnectionLiteWidget(std::move(message), Largo::DosLineas, parent) {}
    NoConnectionLiteWidget(std::optional<QString> message, Largo largo, QWidget* parent = nullptr);
    // Whole for a failure whose try may be stored: its text says a retry looks first.
    static Largo largoDe(const std::exception& e);
    QString text() const { return m_text; }

private:
    QString m_text;
};
