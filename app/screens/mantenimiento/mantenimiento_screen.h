#pragma once

#include <QWidget>

class QPropertyAnimation;
class QVariantAnimation;
class QPushButton;

// The page shown while the backend is in scheduled maintenance. Leaves
// only through "Intentar Nuevamente" (a new login attempt).
class MantenimientoScreen : public QWidget {
    Q_OBJECT
public:
    explicit MantenimientoScreen(QWidget* parent = nullptr);
    ~MantenimientoScreen() override;

    QPushButton* reintentarButton() const { return m_reintentar; }
    void intentarNuevamente();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void placeContent();

    QWidget* m_content = nullptr;
    class Badge;
    Badge* m_badge = nullptr;
    QPushButton* m_reintentar = nullptr;
    QVariantAnimation* m_entry = nullptr;
    QVariantAnimation* m_pulse = nullptr;
    qreal m_entryValue = 0;  // 0 .. 1 of the entry clock
    bool m_entryStarted = false;
};
