#pragma once

#include <QString>
#include <QWidget>

class QPushButton;
class QStackedLayout;
class Spinner;

// A full-width button that shows a spinner while busy.
class BusyButton : public QWidget {
    Q_OBJECT
public:
    // SpinnerOnButton: a small spinner before the label of the disabled
    // button, at least 44 px tall. SpinnerInPlace: a large spinner instead of the
    // button, 50 px tall.
    enum class Look { SpinnerOnButton, SpinnerInPlace };

    explicit BusyButton(const QString& text, const QString& variant = QStringLiteral("filled"),
                        QWidget* parent = nullptr);
    BusyButton(Look look, const QString& text, const QString& variant = QStringLiteral("filled"),
               QWidget* parent = nullptr);

    QPushButton* button() const { return m_button; }
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    void setMinimumButtonHeight(int h);

Q_SIGNALS:
    void clicked();

private:
    QPushButton* m_button;
    Spinner* m_spinner;
    QStackedLayout* m_stack = nullptr;
    QString m_text;
    bool m_busy = false;
};
