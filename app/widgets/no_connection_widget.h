#pragma once

#include <QWidget>
#include <optional>

// Full-page notice shown in place of a list that failed to load.
class QPushButton;

class NoConnectionWidget : public QWidget {
    Q_OBJECT
public:
    explicit NoConnectionWidget(QWidget* parent = nullptr);

    // Shows "Reintentar", which emits retryRequested: a page that failed to
    // load is never a dead end.
    void offerRetry(bool offer = true);
    QPushButton* retryButton() const { return m_retry; }

Q_SIGNALS:
    void retryRequested();

private:
    QPushButton* m_retry = nullptr;
};

// One-line error notice, the content of error snack bars.
class NoConnectionLiteWidget : public QWidget {
    Q_OBJECT
public:
    explicit NoConnectionLiteWidget(std::optional<QString> message = std::nullopt, QWidget* parent = nullptr);
    QString text() const { return m_text; }

private:
    QString m_text;
};
